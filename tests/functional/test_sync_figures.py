"""Sync figures: node B syncs a 3,000-block chain from node A; the test prints the time B took, from its
connection to A until its last batch, beside the time this machine takes to insert the same blocks
locally one by one, and B's peak resident memory."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from framework import chain, testcase  # noqa: E402

BLOCKS = 3000


class SyncFiguresTest(testcase.NodeTestCase):
    def test_sync_of_three_thousand_blocks(self):
        a = self.new_node("node-a")
        a.config()
        replay = os.path.join(a.dir, "replay")
        top, insert_seconds = chain.make_chain(chain.data_dir_of(a), BLOCKS, replay_dir=replay)
        self.assertIsNotNone(insert_seconds)
        chain.start(self, "node-a", node=a)

        b = chain.start(self, "node-b", boot=[a])
        sync_seconds = chain.sync_seconds(b)
        peak_kib = b.proc_status("VmHWM")
        self.assertEqual(chain.status(b), (BLOCKS, top))
        print(f"\n[figures] B synced {BLOCKS} blocks from A in {sync_seconds:.2f} s; inserting the same "
              f"blocks locally took {insert_seconds:.2f} s; B's peak resident memory {peak_kib / 1024:.1f} MiB",
              flush=True)
        for node in (a, b):
            self.assertEqual(node.interrupt(), 0)


if __name__ == "__main__":
    testcase.main()
