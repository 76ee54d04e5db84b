"""Components that this version does not build (worker server, mining pool, HTTP interfaces, diamond
miner) are reported at their start-up step between the failure banners; the node's core, already
started, keeps answering its peers, and the miner is not started in place of a missing back end."""

import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from framework import chain, testcase  # noqa: E402

FAILED_TAIL = "-------- Tevrin Node Run Failed end.   --------"
NOT_BUILT = "not built in this version of the node"


class UnbuiltComponentsTest(testcase.NodeTestCase):
    def test_switches_of_missing_components(self):
        cases = [
            ({"miner": {"enable": "true"}, "minerserver": {"enable": "true"}}, "miner_server.Start() Error: "),
            ({"miner": {"enable": "true"}, "minerpool": {"enable": "true"}}, "miner_pool.Start() Error: "),
            ({"service": {"enable": "true"}}, "[Config] [service] is on, "),
            ({"diamondminer": {"enable": "true"}}, "diamondMiner.Start() Error: "),
        ]
        for sections, start in cases:
            with self.subTest(message=start):
                node = self.new_node("node")
                node.config(sections=sections)
                node.start()
                index, _ = node.wait_for_line(re.escape(FAILED_TAIL), timeout=30)
                self.assertTrue(node.lines[index - 2].startswith(start), node.lines[index - 2])
                self.assertTrue(node.lines[index - 2].endswith(NOT_BUILT))
                self.assertEqual(chain.status(node)[0], 0)
                self.assertEqual(node.count_lines(r"^do mining\.\.\."), 0)
                self.assertEqual(node.interrupt(), 1)


if __name__ == "__main__":
    testcase.main()
