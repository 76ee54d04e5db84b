"""WebSocket clients of the older interface's block feed that each send one large message the feed
ignores and then idle: the node's resident memory grows by no more than a small amount per connection,
since a receive buffer that grew is released after its message, and queries are answered all along."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from framework import http, rpcnodes, testcase  # noqa: E402
from framework.websocket import BINARY, WebSocket  # noqa: E402

CLIENTS = 16
MESSAGE_SIZE = 24 * 1024 * 1024  # bytes of each ignored message, below the 32 MiB message cap
GROWTH_PER_CLIENT_MAX = 3 * 1024  # kB of resident memory a connection may keep after its message
CLIENTS_PER_ADDRESS = 4  # below the per-address share of WebSocket connections


def source(i):
    return f"127.0.0.{10 + i // CLIENTS_PER_ADDRESS}"


class DeprecatedFeedMemoryTest(testcase.NodeTestCase):
    def test_ignored_large_messages_leave_little_behind(self):
        node = rpcnodes.start_deprecated(self, name="feedmem", mine=False)
        port = node.deprecated_port

        def query_answered():
            reply = http.get(port, "/query", {"action": "lastblock"})
            self.assertEqual(reply.status, 200)
            self.assertEqual(reply.json()["height"], 0)

        # Warm the serving threads and the feed's path once, so that what is measured is the clients'.
        for _ in range(4):
            query_answered()
        warm = WebSocket(port)
        self.assertEqual(warm.status, 101)
        warm.send_text("hello")
        warm.ping()
        warm.close()
        before = node.proc_status("VmRSS")

        message = b"x" * MESSAGE_SIZE  # not "getblocks": ignored
        clients = []
        try:
            for i in range(CLIENTS):
                ws = WebSocket(port, timeout=60, source=source(i))
                self.assertEqual(ws.status, 101)
                clients.append(ws)
                ws.send_frame(BINARY, message, zero_mask=True)
                ws.ping()  # answered only once the node has read the whole message
                query_answered()
            after = node.proc_status("VmRSS")
            # Every client is still connected, its message ignored without an answer.
            for ws in clients:
                ws.ping()
            query_answered()
        finally:
            for ws in clients:
                ws.close()

        growth = after - before
        print(f"VmRSS before {before} kB, after {CLIENTS} clients of one {MESSAGE_SIZE}-byte message each "
              f"{after} kB: {growth / CLIENTS:.0f} kB per connection", flush=True)
        self.assertLessEqual(growth, CLIENTS * GROWTH_PER_CLIENT_MAX)
        self.assertEqual(node.interrupt(), 0)


if __name__ == "__main__":
    testcase.main()
