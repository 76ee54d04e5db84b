"""A pool node killed with SIGKILL right after its pool found a block, long before the block's 33-second
settlement, settles that block after the restart: the finder's address is credited once."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from framework import chain, poolnodes, testcase, workers  # noqa: E402


class PoolFindKillTest(testcase.NodeTestCase):
    def test_a_find_pending_settlement_is_settled_after_a_kill(self):
        node = poolnodes.start(self)
        address = poolnodes.worker_address("find-kill")
        with workers.PoolMiner(node.pool_port, address) as miner:
            miner.mine_to(1)
            self.assertEqual(chain.status(node)[0], 1)
            node.kill()  # SIGKILL, well within the 33 seconds
            miner.close()

            poolnodes.start(self, node=node)
            self.assertEqual(chain.status(node)[0], 1)
            self.assertEqual(miner.height(), 2)  # registered again, so that the console lists the address
            row = poolnodes.wait_console(node, address, lambda r: r["find_blocks"] == 1, timeout=90,
                                         what="the find settled after the restart")
        self.assertEqual(poolnodes.units(row["unconfirmed_rewards"]), poolnodes.LONE_FINDER_CREDIT)
        self.assertEqual(poolnodes.units(row["deserved_rewards"]), 0)
        self.assertEqual(row["find_coins"], 1)
        self.assertEqual(node.interrupt(), 0)


if __name__ == "__main__":
    testcase.main()
