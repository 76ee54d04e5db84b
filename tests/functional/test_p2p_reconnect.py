"""A node that comes back with the same ID while its old connection is still open replaces the old
peer once: an update line, no second connection for the backend, and no line for the old one."""

import os
import re
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from framework import p2p, p2pnodes, testcase  # noqa: E402


class ReconnectTest(testcase.NodeTestCase):
    def test_same_id_from_a_new_process_replaces_the_frozen_one(self):
        a = p2pnodes.start(self, "node-a")
        b = p2pnodes.start(self, "node-b", boot=[a])
        a.wait_for_line(p2pnodes.connect_line(b))
        b.wait_for_line(r"^\[P2P\] connected peers: ")

        # The old process stops answering but keeps its connection; a new one starts on the same data
        # folder (so with the same ID) and another port.
        b.pause()
        mark = len(a.lines)
        b2 = p2pnodes.start(self, "node-b", boot=[a], workdir=b.dir)
        self.assertEqual(b2.node_id, b.node_id)
        a.wait_for_line(rf"^\[Peer\] node-b \(127\.0\.0\.1:{b2.p2p_port}\) connect update\.$", start=mark)
        b2.wait_for_line(p2pnodes.connect_line(a))
        tables = p2pnodes.wait_tables(a, lambda t: t["backbone"] == {b.node_id})
        self.assertEqual(tables["nodes"], 1)
        b.kill()
        time.sleep(1)
        self.assertEqual(a.count_lines(r"connect update\.$"), 1)
        self.assertEqual(a.count_lines(r"^\[Stub\] connected "), 1)
        self.assertEqual(a.count_lines(r"disconnect"), 0)
        self.assertEqual(p2pnodes.tables(a)["nodes"], 1)

    def test_raw_client_reconnect(self):
        a = p2pnodes.start(self, "node-a")
        node_id = bytes(range(16))
        first = p2p.PeerClient(a.p2p_port)
        first.hello(node_id, 1, "raw")
        self.assertEqual(first.read_frame()[0], p2p.HELLO_REPLY)
        a.wait_for_line(rf"^\[Peer\] raw id:{node_id.hex()} connect\.$")
        second = p2p.PeerClient(a.p2p_port)
        second.hello(node_id, 1, "raw")
        self.assertEqual(second.read_frame()[0], p2p.HELLO_REPLY)
        self.assertTrue(first.closed_within(5))
        a.wait_for_line(r"^\[Peer\] raw connect update\.$")
        second.close()
        a.wait_for_line(r"^\[Peer\] raw disconnect\.$")
        first.close()
        time.sleep(0.5)
        self.assertEqual(a.count_lines(r"^\[Stub\] connected "), 1)
        self.assertEqual(a.count_lines(r"^\[Stub\] disconnected "), 1)
        self.assertEqual(a.count_lines(re.escape("connect update.")), 1)


if __name__ == "__main__":
    testcase.main()
