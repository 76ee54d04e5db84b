"""A node mining at the lowest difficulty is killed with SIGKILL right after the newer HTTP interface
reports a new height; after the restart that height is stored with the same block, several times over."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from framework import http, rpcnodes, testcase  # noqa: E402

ROUNDS = 3


def last_block(node):
    reply = rpcnodes.query(node, "last_block", info=1)
    return reply["height"], reply["hash"]


class KillAfterReportTest(testcase.NodeTestCase):
    def test_a_reported_height_survives_sigkill(self):
        node = rpcnodes.start(self, "killed")
        reported = (0, None)
        for _ in range(ROUNDS):
            # Polled until the height moves on, then killed at once.
            before = reported[0]
            reported = http.wait_for(lambda: (lambda got: got if got[0] > before else None)(last_block(node)),
                                     timeout=60, what=f"a height above {before}")
            node.kill()  # SIGKILL
            mark = len(node.lines)
            node.start()
            node.wait_for_line(rpcnodes.LISTEN_LINE, start=mark)
            self.assertGreaterEqual(last_block(node)[0], reported[0])
            intro = rpcnodes.query(node, "block_intro", height=reported[0])
            self.assertEqual((intro.get("ret"), intro.get("hash")), (0, reported[1]), intro)
        self.assertEqual(node.interrupt(), 0)


if __name__ == "__main__":
    testcase.main()
