"""Node A's accepted-connection table (cut to 16 by the test hook) is full of idle inbound peers from two
loopback addresses that said hello and then nothing; an honest node B that names A as its boot node is
still taken, in place of one of the newer idle ones, and syncs A's chain."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from framework import chain, p2p, testcase  # noqa: E402

CAP = 16
BLOCKS = 60
SOURCES = ["127.0.0.2", "127.0.0.3"]
PROTECTED = 8  # the longest-serving introduced peers, which no newcomer evicts


class FullTableHonestSyncTest(testcase.NodeTestCase):
    def test_an_honest_peer_gets_in_and_syncs(self):
        a = self.new_node("node-a")
        a.config(sections={"p2p": {"name": "node-a"}, "miner": {"enable": "false"}})
        top, _ = chain.make_chain(chain.data_dir_of(a), BLOCKS)
        mark = len(a.lines)
        a.start(env=dict(os.environ, TEVRIN_TEST_P2P_MAX_ACCEPTED_CONNS=str(CAP)))
        a.wait_for_line(chain.START_LINE, start=mark)

        idle = []
        for n in range(CAP):
            client = p2p.PeerClient(a.p2p_port, source=SOURCES[n % len(SOURCES)])
            client.hello(os.urandom(16), 1, f"idle-{n}")
            self.assertEqual(client.read_frame()[0], p2p.HELLO_REPLY, f"idle-{n} was not taken")
            idle.append(client)
        # Every idle peer is announced once its dial-back test has failed (nothing listens on port 1).
        for n in range(CAP):
            a.wait_for_line(rf"^\[Peer\] idle-{n} id:[0-9a-f]{{32}} connect\.$")

        b = chain.start(self, "node-b", boot=[a])
        a.wait_for_line(rf"^\[Peer\] node-b \(127\.0\.0\.1:{b.p2p_port}\) id:[0-9a-f]{{32}} connect\.$")
        chain.wait_same_block(b, BLOCKS, top, timeout=60)

        evicted = [n for n, client in enumerate(idle) if client.closed_within(0.05)]
        self.assertGreaterEqual(len(evicted), 1)
        self.assertTrue(all(n >= PROTECTED for n in evicted), f"evicted {evicted}")
        for client in idle:
            client.close()
        for node in (a, b):
            self.assertEqual(node.interrupt(), 0)


if __name__ == "__main__":
    testcase.main()
