"""The older interface's caps under clients that hold connections open: WebSocket feeds fill a cap of
their own (each address at most its share of it) and "/query" is still answered; one address holding its
share of idle HTTP connections is turned away on the next one while every other address is served."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from framework import http, rpcnodes, testcase  # noqa: E402
from framework.websocket import WebSocket  # noqa: E402

WEBSOCKET_CAP = 64  # open feeds
WEBSOCKETS_PER_ADDRESS = 8  # the share of one remote address
HTTP_PER_ADDRESS = 32  # idle HTTP connections one remote address may hold


def query_from(port, address):
    return http.get(port, "/query", {"action": "lastblock"}, source=address)


class DeprecatedFeedCapsTest(testcase.NodeTestCase):
    def test_feeds_and_idle_connections_leave_queries_answered(self):
        node = rpcnodes.start_deprecated(self, name="caps", mine=False)
        port = node.deprecated_port
        held = []
        try:
            # Feeds from eight addresses, each up to its share, fill the WebSocket cap.
            def open_feeds(address):
                for _ in range(WEBSOCKETS_PER_ADDRESS):
                    ws = WebSocket(port, source=address)
                    self.assertEqual(ws.status, 101, ws.head)
                    held.append(ws)
            open_feeds("127.0.1.1")
            over_share = WebSocket(port, source="127.0.1.1")
            self.assertEqual(over_share.status, 503)
            self.assertIn(b"too many open websocket connections from 127.0.1.1 (at most 8)", over_share.head)
            over_share.close()
            for i in range(2, WEBSOCKET_CAP // WEBSOCKETS_PER_ADDRESS + 1):
                open_feeds(f"127.0.1.{i}")
            over_cap = WebSocket(port, source="127.0.2.1")
            self.assertEqual(over_cap.status, 503)
            self.assertIn(b"too many open websocket connections (at most 64)", over_cap.head)
            over_cap.close()
            # Queries are not held back by the feeds, also not from an address that holds feeds.
            for address in ("127.0.0.1", "127.0.1.1"):
                reply = query_from(port, address)
                self.assertEqual(reply.status, 200, reply.body)
                self.assertEqual(reply.json()["height"], 0)
            for ws in held:  # every feed still served
                ws.ping()

            # One address holds its share of idle HTTP connections: its next one is turned away.
            for _ in range(HTTP_PER_ADDRESS):
                held.append(http.served_once(port, source="127.0.3.1"))
            turned = query_from(port, "127.0.3.1")
            self.assertEqual(turned.status, 503)
            self.assertEqual(turned.body, b"too many open connections from 127.0.3.1 (at most 32)")
            reply = query_from(port, "127.0.0.1")
            self.assertEqual(reply.status, 200, reply.body)
            self.assertEqual(http.get(port, "/").status, 200)
        finally:
            for conn in held:
                conn.close()
        self.assertEqual(node.interrupt(), 0)


if __name__ == "__main__":
    testcase.main()
