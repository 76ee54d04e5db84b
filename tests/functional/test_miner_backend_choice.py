"""With `miner`, `minerserver` and `minerpool` all on, the worker server is the miner's back end and the
mining pool is not built: no pool listener, console or store, and workers are served framed work."""

import os
import re
import socket
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from framework import chain, rpcnodes, testcase, workers  # noqa: E402
from framework.node import free_port  # noqa: E402


class MinerBackendChoiceTest(testcase.NodeTestCase):
    def test_worker_server_wins_over_the_pool(self):
        node = self.new_node("both")
        server_port, pool_port, console_port = free_port(), free_port(), free_port()
        pool_dir = os.path.join(node.dir, "pooldata")
        node.config(sections={
            "miner": {"enable": "true", "rewards": rpcnodes.MINER_ADDRESS},
            "minerserver": {"enable": "true", "listen_port": server_port},
            "minerpool": {"enable": "true", "rewards_password": "tevrin-test-1", "listen_port": pool_port,
                          "console_http_port": console_port, "data_dir": pool_dir}})
        node.start()
        node.wait_for_line(re.escape(f"[Miner Server] Start server and listen on port {server_port}.") + "$")
        node.wait_for_line(r"^do mining\.\.\. block height: 1, ")

        with workers.ServerWorker(server_port) as worker:
            self.assertEqual(worker.register(workers.base58check_decode(rpcnodes.MINER_ADDRESS)), (0, 0))
            (height, prev, _, _, _), _, _ = worker.read_work()
            self.assertEqual((height, prev), (1, chain.GENESIS_HASH))

        self.assertEqual(node.count_lines(r"Miner Pool|Tevrin Node Run Failed"), 0)
        for port in (pool_port, console_port):
            with self.assertRaises(ConnectionRefusedError):
                socket.create_connection(("127.0.0.1", port), timeout=2).close()
        self.assertFalse(os.path.exists(pool_dir))
        self.assertEqual(node.interrupt(), 0)


if __name__ == "__main__":
    testcase.main()
