"""A node with `miner` and `minerserver` on hands its block work to remote workers instead of mining
itself: a raw worker registers, receives the work for the next block, reports a solution that the node
inserts, and then receives the work for the block after; a worker that registers later gets the
current work at once."""

import os
import re
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from framework import chain, rpcnodes, testcase, workers  # noqa: E402
from framework.node import free_port  # noqa: E402


class WorkerServerTest(testcase.NodeTestCase):
    def test_workers_get_work_and_their_solution_is_mined(self):
        node = self.new_node("server")
        port = free_port()
        node.config(sections={"miner": {"enable": "true", "rewards": rpcnodes.MINER_ADDRESS},
                              "minerserver": {"enable": "true", "listen_port": port}})
        node.start()
        node.wait_for_line(re.escape(f"[Miner Server] Start server and listen on port {port}.") + "$")
        node.wait_for_line(r"^do mining\.\.\. block height: 1, txs: 0, ")
        address = workers.base58check_decode(rpcnodes.MINER_ADDRESS)

        with workers.ServerWorker(port) as worker:
            self.assertEqual(worker.register(address), (0, 0))
            (height, prev, _, _, _), rest, _ = worker.read_work()
            self.assertEqual((height, prev), (1, chain.GENESIS_HASH))
            self.assertEqual(rest[0], 0)  # the coinbase comes first
            self.assertEqual(rest[-2:], b"\x00\x00")  # no other transaction: an empty merkle branch

            # At the lowest difficulty a local search would have found a block long before this.
            time.sleep(3)
            self.assertEqual(node.count_lines(workers.MINED_LINE), 0)
            self.assertEqual(chain.status(node)[0], 0)

            # At the lowest difficulty almost every nonce is a solution.
            worker.report(1, nonce=7)
            _, mined = node.wait_for_line(workers.MINED_LINE, timeout=10)
            self.assertEqual((mined.group(1), mined.group(3)), ("1", rpcnodes.MINER_ADDRESS))
            self.assertEqual(chain.status(node), (1, mined.group(2)))

            (height, prev, _, _, _), _, body = worker.read_work()
            self.assertEqual((height, prev.hex()), (2, mined.group(2)))

        with workers.ServerWorker(port) as late:
            self.assertEqual(late.register(address), (0, 0))
            self.assertEqual(late.read_work()[2], body)
        self.assertEqual(node.interrupt(), 0)


if __name__ == "__main__":
    testcase.main()
