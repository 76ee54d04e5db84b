"""Raw clients that flood or stall a node leave its memory and thread count bounded, and a flood is answered
at a bounded rate, then dropped."""

import os
import struct
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from framework import p2p, p2pnodes, testcase  # noqa: E402

FIRST_FRAME_MS = 4000
STALLERS = 10
BURST, PER_SECOND, STRIKES = 1000, 500, 1000  # frame budget units (a ping is one)


class LimitsTest(testcase.NodeTestCase):
    def test_flood_and_stalled_large_frames(self):
        a = p2pnodes.start(self, "node-a", test_settings={
            "first_frame_timeout_ms": FIRST_FRAME_MS, "max_conns_per_ip": 64, "frame_budget_burst": BURST,
            "frame_budget_per_second": PER_SECOND, "flood_strikes_max": STRIKES})
        a.wait_for_line(r"^\[P2P\] !!!Warning!!!")
        time.sleep(0.5)
        threads0 = a.proc_status("Threads")

        # 10,000 pings in one stream: what the saved-up budget pays for is answered at once, the rest at
        # the bounded rate until the flood is dropped; no thread is made per frame.
        flood = p2p.PeerClient(a.p2p_port)
        pongs = []
        peak = [threads0]
        closed = [False]

        def read_pongs():
            while True:
                got = flood.read_frame(timeout=10)
                if got is None:
                    closed[0] = flood.closed_within(0.5)
                    return
                if got[0] == p2p.PONG:
                    pongs.append(got)
                peak[0] = max(peak[0], a.proc_status("Threads"))

        reader = threading.Thread(target=read_pongs)
        reader.start()
        begun = time.monotonic()
        flood.send(p2p.frame(p2p.PING) * 10000)
        reader.join(timeout=60)
        elapsed = time.monotonic() - begun
        self.assertFalse(reader.is_alive())
        self.assertTrue(closed[0], "the flood was not dropped")
        self.assertGreaterEqual(len(pongs), BURST)
        self.assertLessEqual(len(pongs), BURST + STRIKES + PER_SECOND * elapsed + 10)
        self.assertLessEqual(peak[0], threads0 + 2)  # the connection's reader and its writer
        flood.close()

        # Each staller announces the largest frame, sends a little of it and stops.
        time.sleep(0.5)
        rss0 = a.proc_status("VmRSS")
        stallers = []
        for _ in range(STALLERS):
            c = p2p.PeerClient(a.p2p_port)
            c.send(struct.pack(">IB", p2p.FRAME_LENGTH_MAX, 9) + b"x" * 1000)
            stallers.append(c)
        time.sleep(1)
        grown_kb = a.proc_status("VmRSS") - rss0
        # Buffers sized from the announced length would take 100 MiB here.
        self.assertLess(grown_kb, 20 * 1024, f"resident memory grew by {grown_kb} kB")
        self.assertLessEqual(a.proc_status("Threads"), threads0 + STALLERS + 2)
        # None of them completes a first frame in time, so each is closed.
        for c in stallers:
            self.assertTrue(c.closed_within(FIRST_FRAME_MS / 1000 + 5))
            c.close()
        deadline = time.monotonic() + 10
        while a.proc_status("Threads") > threads0 and time.monotonic() < deadline:
            time.sleep(0.1)
        self.assertLessEqual(a.proc_status("Threads"), threads0)
        self.assertTrue(a.alive())
        self.assertEqual(p2pnodes.tables(a)["conns"], 0)


if __name__ == "__main__":
    testcase.main()
