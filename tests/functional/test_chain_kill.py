"""A node killed with SIGKILL in the middle of a long sync restarts without losing a block it had
inserted and finishes the sync."""

import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from framework import chain, testcase  # noqa: E402

BLOCKS = 5000
# Found wherever it starts: the same thread's sync request may begin its line.
BATCH_OK = r"got blocks: (\d+) ~ (\d+), inserting\.\.\. OK$"
SYNC_FROM = r"sync blocks from peer \S+: (\d+)\.\.\. "


class KillDuringSyncTest(testcase.NodeTestCase):
    def test_sigkill_mid_sync_loses_no_inserted_block(self):
        a = self.new_node("node-a")
        a.config()
        top, _ = chain.make_chain(chain.data_dir_of(a), BLOCKS)
        chain.start(self, "node-a", node=a)
        self.assertEqual(chain.status(a), (BLOCKS, top))

        b = chain.start(self, "node-b", boot=[a])
        # Killed right after it reports a height: whatever it reported, or said it inserted, stays.
        reported, _ = chain.wait_height(b, 1, timeout=60)
        b.kill()  # SIGKILL
        inserted = [int(m.group(2)) for m in map(re.compile(BATCH_OK).search, b.lines) if m]
        confirmed = max([reported] + inserted)
        self.assertLess(confirmed, BLOCKS, "the sync ended before the kill")

        mark = len(b.lines)
        chain.start(self, "node-b", node=b)
        self.assertGreaterEqual(chain.status(b)[0], confirmed)
        self.assertEqual(chain.hash_at(b, confirmed), chain.hash_at(a, confirmed))
        _, m = b.wait_for_line(SYNC_FROM, start=mark, timeout=30)
        self.assertGreaterEqual(int(m.group(1)), confirmed + 1)
        chain.wait_same_block(b, BLOCKS, top, timeout=90)
        self.assertEqual(b.count_lines(r"\[Error\]", start=mark), 0)
        for node in (a, b):
            self.assertEqual(node.interrupt(), 0)


if __name__ == "__main__":
    testcase.main()
