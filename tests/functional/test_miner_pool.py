"""A node with `miner` and `minerpool` on runs the mining pool as its back end: with the pool's reward
account equal to the miner's reward address, the pool hands work to a raw worker, mines the block the
worker solves and shows the worker on its web console; with another account start-up stops before the
pool starts, printing the mismatch in English and Chinese, while the node's network keeps running."""

import os
import re
import socket
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from framework import chain, http, rpcnodes, testcase, workers  # noqa: E402
from framework.node import free_port, wait_accepting  # noqa: E402

# The miner's built-in reward address when `rewards` is not given.
DEFAULT_REWARDS = "1LMApsRhVRiDrta7wswDXqyLeLcvHk4nuw"
POOL_PASSWORD = "tevrin-test-1"  # the account of rpcnodes.MINER_ADDRESS
MISMATCH = "[Config Error] miner rewards address must equal to miner pool rewards passward address."


class MinerPoolTest(testcase.NodeTestCase):
    def pool_node(self, name, miner):
        node = self.new_node(name)
        node.pool_port, node.console_port = free_port(), free_port()
        node.config(sections={"miner": dict(enable="true", **miner),
                              "minerpool": {"enable": "true", "rewards_password": POOL_PASSWORD,
                                            "listen_port": node.pool_port,
                                            "console_http_port": node.console_port}})
        node.start()
        return node

    def test_pool_mines_for_its_workers_and_shows_them(self):
        node = self.pool_node("pool", {"rewards": rpcnodes.MINER_ADDRESS})
        node.wait_for_line(re.escape(f"[Miner Pool] Start server and listen on port {node.pool_port}.") + "$")
        node.wait_for_line(re.escape(f"[Miner Pool Console] Http service listen on port: {node.console_port}")
                           + "$")
        wait_accepting(node.console_port)  # the line comes before the bind
        address = workers.base58check_decode(rpcnodes.MINER_ADDRESS)

        worker, (status, msg_num, nonce, head_meta) = workers.wait_pool_worker(node.pool_port, address)
        with worker:
            height, prev, _, _, _ = workers.head_fields(head_meta)
            self.assertEqual((status, nonce, height, prev), (0, bytes(4), 1, chain.GENESIS_HASH))

            reply = http.get(node.console_port, "/api/console")
            self.assertEqual(reply.header("content-type"), "text/json;charset=utf-8")
            self.assertEqual(reply.json(), {"fee_ratio": "20.00%", "server_port": node.pool_port,
                                            "total_addresses": 1, "total_clients": 1,
                                            "miner_account": rpcnodes.MINER_ADDRESS})
            rows = http.get_json(node.console_port, "/api/addresses")["datalist"]
            self.assertEqual([(r["address"], r["clients"]) for r in rows], [(rpcnodes.MINER_ADDRESS, 1)])
            home = http.get(node.console_port, "/").body.decode()
            self.assertIn("<title>tevrin miner pool home</title>", home)
            self.assertIn(f"Port: {node.pool_port}", home)

            # At the lowest difficulty almost every nonce is a solution.
            worker.report(1, msg_num, 9, head_meta)
            _, mined = node.wait_for_line(workers.MINED_LINE, timeout=10)
            self.assertEqual((mined.group(1), mined.group(3)), ("1", rpcnodes.MINER_ADDRESS))
            self.assertEqual(chain.status(node), (1, mined.group(2)))
        self.assertEqual(node.count_lines(r"Tevrin Node Run Failed"), 0)
        self.assertEqual(node.interrupt(), 0)

    def test_other_reward_account_stops_start_up_before_the_pool(self):
        node = self.pool_node("pool-mismatch", {})
        index, _ = node.wait_for_line(re.escape(workers.FAILED_TAIL), timeout=20)
        chinese = (f"[配置错误] 矿池自动发送奖励的地址的密码应该是地址 {DEFAULT_REWARDS} "
                   f"而不是地址 {rpcnodes.MINER_ADDRESS} 的密码。")
        self.assertEqual(node.lines[index - 6:index + 1],
                         [MISMATCH + chinese, "", workers.FAILED_HEAD, "", MISMATCH, "", workers.FAILED_TAIL])
        self.assertEqual(node.count_lines(r"^\[Miner Pool|^do mining"), 0)
        for port in (node.pool_port, node.console_port):
            with self.assertRaises(ConnectionRefusedError):
                socket.create_connection(("127.0.0.1", port), timeout=2).close()
        # The network started before the miner and keeps answering.
        self.assertEqual(chain.status(node), (0, chain.GENESIS_HASH.hex()))
        self.assertTrue(node.alive())
        self.assertEqual(node.interrupt(), 1)
        self.assertEqual(node.count_lines(r"Got signal: SIGINT$"), 1)


if __name__ == "__main__":
    testcase.main()
