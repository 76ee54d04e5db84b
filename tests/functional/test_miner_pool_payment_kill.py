"""A pool node killed with SIGKILL right after a payment round, before any block carried the payment,
pays the same transaction after the restart: once it is mined the worker's coins on the chain equal its
stored paid total, and nothing is paid twice."""

import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from framework import chain, poolnodes, testcase, workers  # noqa: E402

BASE = 48  # blocks of another miner first, so that confirmation may start 24 blocks above the first find
ROUND = 77  # the first multiple of 11 at which the first finds can be confirmed and paid


class PoolPaymentKillTest(testcase.NodeTestCase):
    def test_a_stored_payment_reaches_the_chain_once_after_a_kill(self):
        node = poolnodes.start(self, base_blocks=BASE)
        address = poolnodes.worker_address("payment-kill")
        credit = poolnodes.LONE_FINDER_CREDIT
        with workers.PoolMiner(node.pool_port, address) as miner:
            # Three finds, then blocks up to the height where the first can be confirmed while the three
            # wait 33 s for their settlement. No credit is confirmed before the work for BASE + 25, so
            # the rounds at 55 and 66 pay nothing.
            miner.mine_to(BASE + 3)
            miner.mine_to(ROUND - 5)
            poolnodes.wait_console(node, address, lambda r: r["find_blocks"] >= 3, timeout=90,
                                   what="three finds settled")
            # Each new block confirms one credit: with the work for ROUND - 1 the three are confirmed.
            miner.mine_to(ROUND - 2)
            poolnodes.wait_console(node, address,
                                   lambda r: poolnodes.units(r["deserved_rewards"]) >= 3 * credit, timeout=60,
                                   what="three credits confirmed")
            mark = len(node.lines)
            miner.mine_to(ROUND - 1)  # the work for ROUND is not solved: no block after the payment
            _, paid = node.wait_for_line(poolnodes.TRANSFER_LINE, start=mark, timeout=30)
            node.kill()
            miner.close()
        self.assertEqual(paid.group(1), "1")
        amount = poolnodes.units(paid.group(2))
        self.assertGreaterEqual(amount, 3 * credit)

        poolnodes.start(self, node=node)
        self.assertEqual(chain.status(node)[0], ROUND - 1)
        self.assertEqual(poolnodes.coins(node, address), 0)
        with workers.PoolMiner(node.pool_port, address) as miner:
            for top in range(ROUND, ROUND + 3):
                miner.mine_to(top)
                if poolnodes.coins(node, address):
                    break
            self.assertEqual(poolnodes.coins(node, address), amount)
            miner.mine_to(ROUND + 3)
            self.assertEqual(poolnodes.coins(node, address), amount)
            row = poolnodes.wait_console(node, address, lambda r: True, timeout=30, what="the address listed")
        self.assertEqual(poolnodes.units(row["complete_rewards"]), amount)
        self.assertEqual(node.count_lines(r"Miner Pool Transfer Error"), 0)
        self.assertEqual(node.interrupt(), 0)


if __name__ == "__main__":
    testcase.main()
