"""A node stopped while its peer mines on restarts on its own folder and catches up: it keeps what it
had and takes only the blocks it missed."""

import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from framework import chain, testcase  # noqa: E402

SYNC_FROM = r"sync blocks from peer \S+: (\d+)\.\.\. "


class RestartTest(testcase.NodeTestCase):
    def test_a_stopped_node_catches_up_after_a_restart(self):
        a = chain.start(self, "node-a", miner=True)
        height, tip = chain.wait_height(a, 3)
        b = chain.start(self, "node-b", boot=[a])
        chain.wait_same_block(b, height, tip)
        kept, kept_tip = chain.status(b)
        self.assertEqual(b.interrupt(), 0)

        chain.wait_height(a, kept + 10)
        mark = len(b.lines)
        chain.start(self, "node-b", node=b)
        _, m = b.wait_for_line(SYNC_FROM, start=mark, timeout=30)
        # It asks for the blocks after those it kept, not for the chain from the start.
        self.assertGreaterEqual(int(m.group(1)), kept + 1)
        self.assertEqual(chain.hash_at(b, kept), kept_tip)
        height, tip = chain.status(a)
        chain.wait_same_block(b, height, tip, timeout=30)
        for node in (a, b):
            self.assertEqual(node.interrupt(), 0)


if __name__ == "__main__":
    testcase.main()
