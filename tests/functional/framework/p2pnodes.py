"""Helpers for tests with processes of the peer-network program: start one with a name and boot
nodes, read its ID, match its connect lines, and read its tables (all waits bounded)."""

import re
import time

NO_BOOT_NODES = ("[P2P] !!!Warning!!! Not configurate or find any boot nodes! "
                 "p2p may cannot synchronize data.")
START_LINE = r"^\[P2P\] Start node (\S+) id:([0-9a-f]{32}) listen port (\d+)\.$"
TABLES_LINE = (r"^\[Test\] tables backbone=(\S*) ordinary=(\S*) unfamiliar=(\S*) nodes=(\d+) conns=(\d+) "
               r"public=(\d)$")


def start(test, name, boot=(), test_settings=None, workdir=None):
    """Starts a peer-network process; its node_id is read from the start line."""
    node = test.new_p2p_node(name, workdir=workdir)
    p2p = {"name": name}
    if boot:
        p2p["boot_nodes"] = ", ".join(f"127.0.0.1:{other.p2p_port}" for other in boot)
    sections = {"p2p": p2p}
    if test_settings:
        sections["p2ptest"] = test_settings
    node.config(sections=sections)
    node.start(commands=True)
    _, m = node.wait_for_line(START_LINE)
    node.node_id = m.group(2)
    if int(m.group(3)) != node.p2p_port:
        raise AssertionError(f"{name} listens on {m.group(3)}, not {node.p2p_port}")
    return node


def connect_line(other):
    """The plain connect line another node prints for this one after a successful dial-back test."""
    return (rf"^\[Peer\] {re.escape(other.name)} \(127\.0\.0\.1:{other.p2p_port}\) "
            rf"id:{other.node_id} connect\.$")


def tables(node):
    start = len(node.lines)
    node.send_line("tables")
    _, m = node.wait_for_line(TABLES_LINE, start=start)
    ids = lambda text: set(filter(None, text.split(",")))  # noqa: E731
    return {"backbone": ids(m.group(1)), "ordinary": ids(m.group(2)), "unfamiliar": ids(m.group(3)),
            "nodes": int(m.group(4)), "conns": int(m.group(5)), "public": int(m.group(6))}


def wait_tables(node, condition, timeout=20):
    """Polls the tables until the condition holds; gives the last tables seen."""
    deadline = time.monotonic() + timeout
    while True:
        seen = tables(node)
        if condition(seen):
            return seen
        if time.monotonic() > deadline:
            raise AssertionError(f"{node.name}: tables never matched: {seen}")
        time.sleep(0.2)
