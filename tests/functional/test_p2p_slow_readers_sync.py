"""Two peers that never read flood node A with pings and blocks requests (connecting again whenever A
drops them) while a fresh node C syncs A's 500 blocks and a third client keeps asking A for its status:
the sync completes and every status request is answered within a bounded wait. The test prints the sync
time beside the one of node B, which synced the same chain from A before the flood began."""

import os
import statistics
import struct
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from framework import chain, p2p, testcase  # noqa: E402

BLOCKS = 500
STATUS_WAIT_S = 10  # one status answer at most
FLOOD_BEFORE_SYNC_S = 4


class Flooder(threading.Thread):
    """Says hello, then sends pings and blocks requests from one loopback address without ever reading."""

    def __init__(self, port, source, stop):
        super().__init__(daemon=True)
        self.port, self.source, self.stop = port, source, stop
        self.connections = 0
        self.client = None
        self.lock = threading.Lock()
        self.burst = p2p.frame(p2p.PING) * 20 + chain.data_frame(chain.MSG_BLOCKS_REQUEST, struct.pack(">Q", 1)) * 5

    def run(self):
        while not self.stop.is_set():
            try:
                client = p2p.PeerClient(self.port, source=self.source, timeout=5)
                with self.lock:
                    self.client = client
                client.hello(os.urandom(16), 1, "flooder")
                self.connections += 1
                client.sock.settimeout(None)  # a send waits while the node paces us; a drop ends it
                while not self.stop.is_set():
                    client.send(self.burst)
            except OSError:
                pass
            finally:
                with self.lock:
                    if self.client is not None:
                        self.client.close()
                    self.client = None
            self.stop.wait(0.05)

    def end(self):
        with self.lock:
            if self.client is not None:
                self.client.sock.shutdown(2)
        self.join(timeout=10)


class StatusProber(threading.Thread):
    """Asks for the status over one introduced connection, a few times a second, and times each answer."""

    def __init__(self, port, stop):
        super().__init__(daemon=True)
        self.port, self.stop = port, stop
        self.waits, self.missed = [], 0

    def run(self):
        client = p2p.PeerClient(self.port, source="127.0.0.4")
        client.hello(os.urandom(16), 1, "prober")
        while not self.stop.is_set():
            asked = time.monotonic()
            try:
                client.send(chain.data_frame(chain.MSG_STATUS_REQUEST))
                body = chain.read_data(client, chain.MSG_STATUS, timeout=STATUS_WAIT_S)
            except OSError:
                body = None
            if body is None:
                self.missed += 1
                client.close()
                client = p2p.PeerClient(self.port, source="127.0.0.4")
                client.hello(os.urandom(16), 1, "prober")
            else:
                self.waits.append(time.monotonic() - asked)
            self.stop.wait(0.2)
        client.close()


class SlowReadersSyncTest(testcase.NodeTestCase):
    def test_sync_and_status_beside_peers_that_never_read(self):
        a = self.new_node("node-a")
        a.config(sections={"p2p": {"name": "node-a"}, "miner": {"enable": "false"}})
        top, _ = chain.make_chain(chain.data_dir_of(a), BLOCKS)
        chain.start(self, "node-a", node=a)

        b = chain.start(self, "node-b", boot=[a])
        alone = chain.sync_seconds(b)
        self.assertEqual(chain.status(b), (BLOCKS, top))

        stop = threading.Event()
        flooders = [Flooder(a.p2p_port, source, stop) for source in ("127.0.0.2", "127.0.0.3")]
        prober = StatusProber(a.p2p_port, stop)
        for thread in flooders + [prober]:
            thread.start()
        chain.wait_until(lambda: all(f.connections > 0 for f in flooders), 10, "flooders connected")
        time.sleep(FLOOD_BEFORE_SYNC_S)  # past the flooders' saved-up budget: they are paced by now
        c = chain.start(self, "node-c", boot=[a])
        flooded = chain.sync_seconds(c)
        time.sleep(1)
        stop.set()
        for flooder in flooders:
            flooder.end()
        prober.join(timeout=STATUS_WAIT_S + 5)

        self.assertEqual(chain.status(c), (BLOCKS, top))
        self.assertEqual(prober.missed, 0, "status requests went unanswered")
        self.assertGreater(len(prober.waits), 3)
        print(f"\n[figures] sync of {BLOCKS} blocks: {alone:.2f} s alone, {flooded:.2f} s beside 2 non-reading "
              f"flooders ({flooded / alone:.1f}x); status answers: {len(prober.waits)}, median "
              f"{statistics.median(prober.waits) * 1000:.1f} ms, slowest {max(prober.waits) * 1000:.1f} ms; "
              f"flooder connections: {[f.connections for f in flooders]}", flush=True)
        self.assertTrue(a.alive())
        for node in (a, b, c):
            self.assertEqual(node.interrupt(), 0)


if __name__ == "__main__":
    testcase.main()
