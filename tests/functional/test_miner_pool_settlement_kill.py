"""A pool node that dies in the middle of writing a block's settlement (a test hook kills it where the
found block is written) has the credit afterwards either wholly, with its found block, or not at all: after
the restart the find is credited, and the credit is confirmed 24 blocks later, which needs the found
block."""

import os
import signal
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from framework import poolnodes, testcase, workers  # noqa: E402

BASE = 48  # blocks of another miner first, so that confirmation may start 24 blocks above the find
KILL_AT_FOUND_BLOCK = {"TEVRIN_MINERPOOL_KILL_AT": "found_block"}


class PoolSettlementKillTest(testcase.NodeTestCase):
    def test_a_settlement_cut_short_is_whole_after_the_restart(self):
        node = poolnodes.start(self, base_blocks=BASE, env=dict(os.environ, **KILL_AT_FOUND_BLOCK))
        address = poolnodes.worker_address("settlement-kill")
        find = BASE + 1
        with workers.PoolMiner(node.pool_port, address) as miner:
            miner.mine_to(find)
            # The settlement comes 33 s after the find; the hook ends the process there.
            self.assertEqual(node.wait_exit(timeout=90), -signal.SIGKILL)
            miner.close()

            poolnodes.start(self, node=node)
            # The find's credit is confirmed by the work for the height 24 blocks above it.
            miner.mine_to(find + 23)
            row = poolnodes.wait_console(node, address,
                                         lambda r: poolnodes.units(r["deserved_rewards"]) > 0, timeout=60,
                                         what="the find's credit confirmed")
        self.assertEqual(poolnodes.units(row["deserved_rewards"]), poolnodes.LONE_FINDER_CREDIT)
        self.assertGreaterEqual(row["find_blocks"], 1)
        self.assertEqual(node.interrupt(), 0)


if __name__ == "__main__":
    testcase.main()
