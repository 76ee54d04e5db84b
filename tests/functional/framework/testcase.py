"""Base test case: finds the node binary from --node, and stops every node a test started."""

import argparse
import os
import sys
import unittest

from framework.node import Node

NODE_BINARY = None


class NodeTestCase(unittest.TestCase):
    def setUp(self):
        self.nodes = []

    def tearDown(self):
        for node in self.nodes:
            node.cleanup()

    def new_node(self, name="node", workdir=None):
        node = Node(NODE_BINARY, workdir=workdir, name=name)
        self.nodes.append(node)
        return node


def main():
    global NODE_BINARY
    parser = argparse.ArgumentParser()
    parser.add_argument("--node", default=os.environ.get("TEVRIN_NODE", "build/bin/tevrin-node"))
    args, rest = parser.parse_known_args()
    NODE_BINARY = os.path.abspath(args.node)
    if not os.path.exists(NODE_BINARY):
        print(f"node binary not found: {NODE_BINARY}", file=sys.stderr)
        sys.exit(2)
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
