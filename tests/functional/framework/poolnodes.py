"""Mining-pool nodes in tests: a node whose miner works through the pool (reward account tevrin-test-1,
the miner's reward address) with its console and the newer HTTP interface on free ports, restarted on
its own folder; reads of an address's row on the console and of its coins on the chain, in 10^-8 coin.
All waits are bounded."""

import hashlib
import re

from framework import chain, http, rpcnodes, workers
from framework.node import free_port, wait_accepting

POOL_PASSWORD = "tevrin-test-1"  # the account of rpcnodes.MINER_ADDRESS
LISTEN_LINE = r"^\[Miner Pool\] Start server and listen on port (\d+)\.$"
# A lone worker's credit for a 1-coin block at the default fee 0.2: its share 53,333,332 plus a third.
LONE_FINDER_CREDIT = 79999998
# The pool's payment line; its amount and fee follow.
TRANSFER_LINE = r" --> --> --> --> miner pool transfer to (\d+) address cost amount: (\S+), fee: (\S+)\."


def worker_address(name):
    """A reward address of a test worker: version 0 and 20 bytes made from the name."""
    return b"\x00" + hashlib.sha256(name.encode()).digest()[:20]


def start(test, name="pool", node=None, env=None, base_blocks=0, boot=()):
    """Starts a pool node (or restarts `node` on its folder and ports) and waits for the pool to listen.
    A new node's chain can first be given `base_blocks` blocks paid to another address; `boot` are the
    nodes it connects to."""
    if node is None:
        node = test.new_node(name)
        node.pool_port, node.console_port, node.rpc_port = free_port(), free_port(), free_port()
        node.config(sections={
            "miner": {"enable": "true", "rewards": rpcnodes.MINER_ADDRESS},
            "minerpool": {"enable": "true", "rewards_password": POOL_PASSWORD, "listen_port": node.pool_port,
                          "console_http_port": node.console_port},
            "service": {"enable": "true", "rpc_listen_port": node.rpc_port},
            "p2p": {"boot_nodes": ", ".join(f"127.0.0.1:{other.p2p_port}" for other in boot)} if boot else {}})
        if base_blocks:
            chain.make_chain(chain.data_dir_of(node), base_blocks)
    mark = len(node.lines)
    node.start(env=env)
    node.wait_for_line(LISTEN_LINE, start=mark)
    node.wait_for_line(rpcnodes.LISTEN_LINE, start=mark)
    for port in (node.rpc_port, node.console_port):
        wait_accepting(port)
    return node


def units(text):
    """An amount's fin text or the console's reward text ("ㄜ1,234:240") in 10^-8 coin."""
    m = re.fullmatch(r"ㄜ([0-9,]+):(\d+)", text)
    if not m:
        raise AssertionError(f"not an amount: {text!r}")
    numeral, unit = int(m.group(1).replace(",", "")), int(m.group(2))
    if unit >= 240:
        return numeral * 10 ** (unit - 240)
    scale = 10 ** (240 - unit)
    if numeral % scale:
        raise AssertionError(f"{text} is finer than 10^-8 coin")
    return numeral // scale


def console_row(node, address):
    """The console's row of the address in the current period, or None when it is not listed there."""
    rows = http.get_json(node.console_port, "/api/addresses",
                         {"address": workers.base58check_encode(address)})["datalist"]
    return rows[0] if rows else None


# The console keeps its list for 10 s: asking more often than this only uses up ports.
CONSOLE_POLL = 1.0  # seconds


def wait_console(node, address, condition, timeout, what):
    """Waits until the address's console row meets the condition; gives the row."""
    return http.wait_for(lambda: (lambda row: row if row and condition(row) else None)(console_row(node, address)),
                         timeout=timeout, interval=CONSOLE_POLL, what=what)


def coins(node, address):
    """The address's coins on the chain, in 10^-8 coin (0 without a balance)."""
    got = rpcnodes.query(node, "balances", address_list=workers.base58check_encode(address))["list"][0]
    return units(got["tevrin"]) if got.get("tevrin") else 0
