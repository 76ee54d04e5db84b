"""A peer that says hello with a name that looks like HTML: the older interface's home page lists the
peer with its name escaped, so that the name shows as text and adds no markup."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from framework import http, p2p, rpcnodes, testcase  # noqa: E402

NAME = "<img src=x.y>"
ESCAPED = "&lt;img src=x.y&gt;"


class DeprecatedHomeEscapingTest(testcase.NodeTestCase):
    def test_peer_name_is_escaped_on_the_home_page(self):
        node = rpcnodes.start_deprecated(self, name="home", mine=False)
        port = node.deprecated_port
        with p2p.PeerClient(node.p2p_port) as peer:
            peer.hello(bytes(range(16)), 1, NAME)

            def listed():
                page = http.get(port, "/").body.decode()
                return "p2p connected: 1" in page and page
            page = http.wait_for(listed, timeout=30, what="the peer on the home page")
        self.assertIn(f"p2p connected: 1, peers: {ESCAPED}\n\n<br><br> </html>", page)
        self.assertNotIn("<img", page)
        self.assertEqual(node.interrupt(), 0)


if __name__ == "__main__":
    testcase.main()
