"""A newer HTTP interface port that cannot be bound ends start-up with the logger's fatal line and exit
status 1 before the node reports that it has started, and without a listen line."""

import os
import re
import socket
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from framework import rpcnodes, testcase  # noqa: E402


class PortTakenTest(testcase.NodeTestCase):
    def test_port_in_use(self):
        with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as holder:
            holder.bind(("0.0.0.0", 0))
            holder.listen(1)
            port = holder.getsockname()[1]
            node = self.new_node("taken")
            node.config(sections={"service": {"enable": "true", "rpc_listen_port": port}})
            node.start()
            self.assertEqual(node.wait_exit(timeout=30), 1)
        output = node.output()
        self.assertNotIn("Http listen on port", output)  # it never listened
        self.assertRegex(output, r"\d{4}/\d\d/\d\d \d\d:\d\d:\d\d ListenAndServe Error: listen tcp :%d: bind: "
                                 r"address already in use\n" % port)
        self.assertNotIn("Tevrin Node Run Failed", output)


if __name__ == "__main__":
    testcase.main()
