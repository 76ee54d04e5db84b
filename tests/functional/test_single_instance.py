"""A second node on the same configuration finds the peer-to-peer port taken, reports it between the
failure banners and keeps waiting for an interrupt; the first node runs on undisturbed."""

import os
import re
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from framework import chain, testcase  # noqa: E402

FAILED_HEAD = "-------- Tevrin Node Run Failed Error: --------"
FAILED_TAIL = "-------- Tevrin Node Run Failed end.   --------"


class SingleInstanceTest(testcase.NodeTestCase):
    def test_second_instance_on_the_same_config(self):
        first = chain.start(self, "node-a")
        second = self.new_node("node-a-again", workdir=first.dir)
        second.config_path = first.config_path
        second.start()
        index, _ = second.wait_for_line(re.escape(FAILED_TAIL), timeout=30)
        message = (f"Tevrin P2P listen port {first.p2p_port} already be occupied, "
                   "is the node instance already started?")
        self.assertEqual(second.lines[index - 5:index + 1], ["", FAILED_HEAD, "", message, "", FAILED_TAIL])
        # Nothing of the node was started: no store opened, no network.
        self.assertEqual(second.count_lines(r"^\[BlockChain\]|^\[P2P\]"), 0)
        time.sleep(1)
        self.assertTrue(second.alive())
        self.assertEqual(chain.status(first)[0], 0)
        self.assertEqual(second.interrupt(), 1)
        self.assertEqual(second.count_lines(r"Got signal: SIGINT$"), 1)
        self.assertEqual(first.interrupt(), 0)


if __name__ == "__main__":
    testcase.main()
