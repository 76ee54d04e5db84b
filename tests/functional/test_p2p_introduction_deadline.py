"""64 connections from eight loopback addresses exchange the signal and keep sending pings, but never say
hello: each is closed once the introduction deadline has passed, while a peer that introduced itself
stays."""

import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from framework import p2p, p2pnodes, testcase  # noqa: E402

DEADLINE_S = 3
SOURCES = [f"127.0.0.{n}" for n in range(2, 10)]
PER_SOURCE = 8  # the node's cap per address


class IntroductionDeadlineTest(testcase.NodeTestCase):
    def test_connections_that_never_say_hello_are_closed(self):
        a = p2pnodes.start(self, "node-a", test_settings={"introduction_timeout_ms": DEADLINE_S * 1000})
        begun = time.monotonic()
        silent = [p2p.PeerClient(a.p2p_port, source=source) for source in SOURCES for _ in range(PER_SOURCE)]
        kept = p2p.PeerClient(a.p2p_port)
        kept.hello(os.urandom(16), 1, "kept")
        self.assertEqual(kept.read_frame()[0], p2p.HELLO_REPLY)
        # The node answers the signal a moment before it lists the connection.
        p2pnodes.wait_tables(a, lambda t: t["conns"] == len(silent) + 1, timeout=DEADLINE_S - 1)

        # Whatever they send meanwhile, none of them is introduced.
        open_ones = list(silent)
        closed_at = {}
        while open_ones and time.monotonic() - begun < DEADLINE_S + 20:
            for client in list(open_ones):
                try:
                    client.send_frame(p2p.PING)
                    gone = client.closed_within(0.01)
                except OSError:
                    gone = True
                if gone:
                    closed_at[client] = time.monotonic() - begun
                    open_ones.remove(client)
            time.sleep(0.2)
        self.assertEqual(open_ones, [], f"{len(open_ones)} connections outlived the deadline")
        self.assertGreaterEqual(min(closed_at.values()), DEADLINE_S - 0.5)
        self.assertFalse(kept.closed_within(0.5))
        kept.send_frame(p2p.PING)
        self.assertEqual(kept.read_frame()[0], p2p.PONG)
        self.assertEqual(p2pnodes.wait_tables(a, lambda t: t["conns"] == 1)["nodes"], 1)
        for client in silent + [kept]:
            client.close()
        self.assertTrue(a.alive())


if __name__ == "__main__":
    testcase.main()
