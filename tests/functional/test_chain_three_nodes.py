"""Three full nodes: A mines at the lowest difficulty, B starts empty with A as its boot node and reaches
A's tip, C joins through B; while A keeps mining, all three agree to within two blocks."""

import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from framework import chain, testcase  # noqa: E402


class ThreeNodesChainTest(testcase.NodeTestCase):
    def test_sync_and_relay_through_a_chain_of_peers(self):
        a = chain.start(self, "node-a", miner=True)
        a.wait_for_line(chain.MINED_LINE)
        height, tip = chain.wait_height(a, 3)

        b = chain.start(self, "node-b", boot=[a])
        chain.wait_same_block(b, height, tip)
        c = chain.start(self, "node-c", boot=[b])
        height, tip = chain.status(b)
        chain.wait_same_block(c, height, tip)

        # A keeps mining (about a block a second); its blocks travel A -> B -> C.
        for _ in range(4):
            time.sleep(1.5)

            def within_two_blocks():
                heights = [chain.status(node)[0] for node in (a, b, c)]
                if max(heights) - min(heights) > 2:
                    return None
                common = min(heights)
                hashes = {chain.hash_at(node, common) for node in (a, b, c)}
                return len(hashes) == 1 and None not in hashes

            chain.wait_until(within_two_blocks, 20, "three nodes within two blocks")
        self.assertGreater(chain.status(c)[0], height)
        for node in (a, b, c):
            self.assertEqual(node.count_lines(r"Genesis block hash is difference"), 0, node.name)
            self.assertEqual(node.count_lines(r"RollbackToBlockHeight error"), 0, node.name)
        # Found wherever they start (a piece of the same thread's may begin the line); an insert that
        # outlasts the output's hold ends on a line of its own ("ok.") when another thread prints meanwhile.
        discovered = r"discover new block height: \d+, .* try to inserting \.\.\. "
        for node in (b, c):
            self.assertGreater(node.count_lines(discovered), 0, node.name)
            self.assertGreater(node.count_lines(discovered + r"ok\.$|^ok\.$"), 0, node.name)
        for node in (a, b, c):
            self.assertEqual(node.interrupt(), 0)


if __name__ == "__main__":
    testcase.main()
