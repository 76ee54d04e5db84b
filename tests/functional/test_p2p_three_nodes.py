"""Three peer-network processes on loopback: boot-node dial, dial-back test, node finding, one connect
line per peer, and a broadcast that reaches each peer once."""

import os
import re
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from framework import p2pnodes, testcase  # noqa: E402


class ThreeNodesTest(testcase.NodeTestCase):
    def test_three_nodes_find_each_other_and_relay_once(self):
        a = p2pnodes.start(self, "node-a")
        a.wait_for_line(re.escape(p2pnodes.NO_BOOT_NODES))
        b = p2pnodes.start(self, "node-b", boot=[a])
        # B dialled A; A dialled B back on its announced port, so each holds the other as public.
        a.wait_for_line(p2pnodes.connect_line(b))
        b.wait_for_line(p2pnodes.connect_line(a))
        b.wait_for_line(r"^\[P2P\] connected peers: 1 public, 0 private, total: 1 nodes, \d+ conns\.$")

        c = p2pnodes.start(self, "node-c", boot=[a])
        # C's first backbone peer starts node finding: A names B, and C dials it.
        c.wait_for_line(r"^\[P2P\] find 1 nearest public nodes to update topology table, $")
        for node, others in ((a, (b, c)), (b, (a, c)), (c, (a, b))):
            for other in others:
                node.wait_for_line(p2pnodes.connect_line(other))
        c.wait_for_line(r"^\[P2P\] connected peers: 2 public, 0 private, total: 2 nodes, \d+ conns\.$")

        for node, others in ((a, (b, c)), (b, (a, c)), (c, (a, b))):
            tables = p2pnodes.wait_tables(node, lambda t, o=others: t["backbone"] == {x.node_id for x in o})
            self.assertEqual(tables["nodes"], 2, node.name)
            self.assertEqual(tables["unfamiliar"], set(), node.name)
            self.assertEqual(tables["public"], 1, node.name)
            self.assertEqual(node.count_lines(r"^\[Peer\] .* connect\.$"), 2, node.name)
            for other in others:
                self.assertEqual(node.count_lines(rf" id:{other.node_id} connect\.$"), 1, node.name)
            self.assertEqual(node.count_lines(r"^\[Stub\] connected "), 2, node.name)
            self.assertEqual(node.count_lines(r"disconnect"), 0, node.name)

        # The same key twice: each peer gets it once, the sender never.
        for _ in range(2):
            start = len(a.lines)
            a.send_line("broadcast 7 tx 00112233 cafe01")
            a.wait_for_line(r"^\[Test\] broadcast done$", start=start)
        sender = re.escape(f"node-a(127.0.0.1:{a.p2p_port})")
        for node in (b, c):
            node.wait_for_line(rf"^\[Stub\] data type=7 body=cafe01 from={sender}$")
        time.sleep(1)
        for node in (b, c):
            self.assertEqual(node.count_lines(r"^\[Stub\] data "), 1, node.name)
        self.assertEqual(a.count_lines(r"^\[Stub\] data "), 0)

        for node in (a, b, c):
            self.assertEqual(node.interrupt(), 0)


if __name__ == "__main__":
    testcase.main()
