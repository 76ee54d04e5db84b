"""Base test case: finds the node binary from --node, and stops every node a test started."""

import argparse
import os
import sys
import unittest

from framework.node import Node

NODE_BINARY = None
P2P_NODE_BINARY = None
CHAIN_MAKER = None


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

    def new_p2p_node(self, name="node", workdir=None):
        """A process of the peer-network program (runs only the network, prints what reaches it)."""
        if P2P_NODE_BINARY is None:
            self.skipTest("no --p2p-node program given")
        node = Node(P2P_NODE_BINARY, workdir=workdir, name=name)
        self.nodes.append(node)
        return node


def main():
    global NODE_BINARY, P2P_NODE_BINARY, CHAIN_MAKER
    parser = argparse.ArgumentParser()
    parser.add_argument("--node", default=os.environ.get("TEVRIN_NODE", "build/bin/tevrin-node"))
    parser.add_argument("--p2p-node", default=os.environ.get("TEVRIN_P2P_NODE"))
    parser.add_argument("--chain-maker", default=os.environ.get("TEVRIN_CHAIN_MAKER"))
    args, rest = parser.parse_known_args()
    NODE_BINARY = os.path.abspath(args.node)
    if args.chain_maker:
        CHAIN_MAKER = os.path.abspath(args.chain_maker)
    if args.p2p_node:
        P2P_NODE_BINARY = os.path.abspath(args.p2p_node)
        if not os.path.exists(P2P_NODE_BINARY):
            print(f"peer-network program not found: {P2P_NODE_BINARY}", file=sys.stderr)
            sys.exit(2)
    if not os.path.exists(NODE_BINARY):
        print(f"node binary not found: {NODE_BINARY}", file=sys.stderr)
        sys.exit(2)
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
