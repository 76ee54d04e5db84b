"""A node killed with SIGKILL in the middle of a long sync restarts without losing a block it had
inserted and finishes the sync."""

import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from framework import chain, testcase  # noqa: E402

BLOCKS = 5000
BATCH_OK = r"^got blocks: (\d+) ~ (\d+), inserting\.\.\. OK$"
SYNC_FROM = r"sync blocks from peer \S+: (\d+)\.\.\. "


class KillDuringSyncTest(testcase.NodeTestCase):
    def test_sigkill_mid_sync_loses_no_inserted_block(self):
        a = self.new_node("node-a")
        a.config()
        top, _ = chain.make_chain(chain.data_dir_of(a), BLOCKS)
        chain.start(self, "node-a", node=a)
        self.assertEqual(chain.status(a), (BLOCKS, top))

        b = chain.start(self, "node-b", boot=[a])
        b.wait_for_line(BATCH_OK, timeout=60)
        b.kill()  # SIGKILL
        confirmed = max(int(m.group(2)) for m in map(re.compile(BATCH_OK).match, b.lines) if m)
        self.assertLess(confirmed, BLOCKS, "the sync ended before the kill")

        mark = len(b.lines)
        chain.start(self, "node-b", node=b)
        _, m = b.wait_for_line(SYNC_FROM, start=mark, timeout=30)
        self.assertGreaterEqual(int(m.group(1)), confirmed + 1)
        chain.wait_same_block(b, BLOCKS, top, timeout=90)
        self.assertEqual(b.count_lines(r"^\[Error\]", start=mark), 0)
        for node in (a, b):
            self.assertEqual(node.interrupt(), 0)


if __name__ == "__main__":
    testcase.main()
