"""A node with `diamondminer` on (and `miner` off) starts up without error and its diamond miner,
after its first-run pause, starts its workers on diamond number 1; no block is mined."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from framework import chain, rpcnodes, testcase, workers  # noqa: E402

START = r"do diamond mining\.\.\. number: 1, supervene: 2, start worker:"


class DiamondMinerStartTest(testcase.NodeTestCase):
    def test_diamond_miner_starts_its_workers(self):
        node = workers.new_stream_node(self, testcase.NODE_BINARY, "diamond")
        node.config(sections={"diamondminer": {"enable": "true", "supervene": 2,
                                               "fee_password": "tevrin-test-1",
                                               "rewards": rpcnodes.MINER_ADDRESS}})
        node.start()
        node.wait_for_line(chain.START_LINE)
        # The start text ends no line; each of the two workers adds " #<its counter>" as it begins.
        for counter in (1, 2):
            node.wait_for_text(START + rf"[\s\S]* #{counter}\b", timeout=10)
        self.assertEqual(node.count_lines(r"Tevrin Node Run Failed|do mining\.\.\. block"), 0)
        self.assertTrue(node.alive())
        self.assertEqual(chain.status(node)[0], 0)
        self.assertEqual(node.interrupt(), 0)


if __name__ == "__main__":
    testcase.main()
