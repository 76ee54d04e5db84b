"""A node acts on a hash list only as the answer to its own request, so a raw client's unsolicited list
that disagrees with its chain rolls nothing back; a status naming another genesis block is dropped."""

import os
import re
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from framework import chain, p2p, testcase  # noqa: E402


class ChainGuardsTest(testcase.NodeTestCase):
    def test_unsolicited_hash_list_and_foreign_genesis(self):
        a = self.new_node("node-a")
        a.config()
        top, _ = chain.make_chain(chain.data_dir_of(a), 30)
        chain.start(self, "node-a", node=a)
        self.assertEqual(chain.status(a), (30, top))

        # The list for heights 30 down to 25: the top disagrees, the rest is A's own chain, so a node
        # taking it would roll back to 25.
        hashes = [bytes(32)] + [bytes.fromhex(chain.hash_at(a, h)) for h in range(29, 24, -1)]
        with p2p.PeerClient(a.p2p_port) as client:
            client.hello(bytes(range(16)), 1, "raw")
            client.send(chain.data_frame(chain.MSG_HASH_LIST, (30).to_bytes(8, "big") + b"".join(hashes)))
            time.sleep(1)
        self.assertEqual(chain.status(a), (30, top))
        # Wherever they would start: a piece of the same thread's may begin the line.
        self.assertEqual(a.count_lines(r"sync blocks from peer|RollbackToBlockHeight"), 0)

        other = bytes(31) + b"\x01"
        with p2p.PeerClient(a.p2p_port) as client:
            client.hello(bytes(range(1, 17)), 1, "stranger")
            client.send(chain.data_frame(chain.MSG_STATUS, chain.status_body(100, genesis=other)))
            self.assertTrue(client.closed_within(10))
        a.wait_for_line(r"Disconnect peer stranger, Genesis block hash is difference\.$")
        self.assertEqual(chain.status(a), (30, top))
        self.assertEqual(a.interrupt(), 0)


if __name__ == "__main__":
    testcase.main()
