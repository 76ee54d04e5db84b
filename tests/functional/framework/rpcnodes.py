"""Helpers for tests of the newer HTTP interface: start a node that mines at the lowest difficulty with
the interface on a free port, and read its chain through the interface (all waits bounded)."""

import hashlib

from framework import http
from framework.node import free_port, wait_accepting

LISTEN_LINE = r"^\[RPC Service\] Http listen on port: (\d+)$"
DEPRECATED_LISTEN_LINE = r"^\[Deprecated Api Service\] Http listen on port: (\d+)$"

# A fixed key pair for rewards and transfers: the private key is SHA-256 of the password, as the node
# makes accounts from passwords, and this is its address.
MINER_PRIKEY = hashlib.sha256(b"tevrin-test-1").hexdigest()
MINER_ADDRESS = "1HvjXz4bZi53YvhvYpt5prkNuWEbmW8t3M"


def start(test, name="rpc", mine=True, rpc_port=None, sections=None):
    """Starts a node with the interface on (and mining to MINER_ADDRESS when `mine`); waits for the
    interface's listen line and for its port to accept, and gives the node with its `rpc_port`."""
    node = test.new_node(name)
    node.rpc_port = rpc_port or free_port()
    config = {"service": {"enable": "true", "rpc_listen_port": node.rpc_port}}
    if mine:
        config["miner"] = {"enable": "true", "rewards": MINER_ADDRESS}
    for section, keys in (sections or {}).items():
        config.setdefault(section, {}).update(keys)
    node.config(sections=config)
    node.start()
    node.wait_for_line(LISTEN_LINE)
    wait_accepting(node.rpc_port)
    return node


def start_deprecated(test, name, mine=True):
    """start(), with the older interface on a free port too; waits for that interface's listen line,
    checks that it names the port, and gives the node with its `deprecated_port`."""
    port = free_port()
    node = start(test, name=name, mine=mine, sections={"service": {"deprecated_http_port": port}})
    test.assertEqual(int(node.wait_for_line(DEPRECATED_LISTEN_LINE)[1].group(1)), port)
    node.deprecated_port = port
    return node


def height(node):
    return http.get_json(node.rpc_port, "/query", {"action": "last_block"})["height"]


def wait_height(node, at_least, timeout=120):
    return http.wait_for(lambda: height(node) >= at_least and height(node), timeout=timeout,
                         what=f"height {at_least} on {node.name}")


def query(node, action, **params):
    return http.get_json(node.rpc_port, "/query", dict(action=action, **params))


def steady(node, read, attempts=50):
    """read() taken between two equal heights, so that no block was inserted in between; gives
    (height, value)."""
    for _ in range(attempts):
        before = height(node)
        value = read()
        if height(node) == before:
            return before, value
    raise AssertionError(f"{node.name}: the chain never held still for one read")
