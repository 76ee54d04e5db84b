"""Full nodes in tests: start one with boot nodes and a miner switch, read its chain over the peer
protocol (status and hash-list requests from a raw connection), wait for heights and tips with a
bound, and build a long chain into a data folder with the chain maker."""

import os
import struct
import subprocess
import time

from framework import p2p, testcase

GENESIS_HASH = bytes.fromhex("e1784091a67e23c20b759cf6398d5b7639f0061265d0f01dc7b81316aa05dc01")
MSG_STATUS_REQUEST, MSG_STATUS, MSG_HASH_LIST_REQUEST, MSG_HASH_LIST, MSG_BLOCKS_REQUEST = 1, 2, 3, 4, 5
START_LINE = r"^\[P2P\] Start node \S+ id:[0-9a-f]{32} listen port \d+\.$"
CONNECT_LINE = r"^\[Peer\] .* connect\.$"
SYNC_DONE_LINE = r"^all block sync successfully\.$"
MINED_LINE = r"^\[⬤◆◆\] Successfully mined a block height: (\d+), .* hash: ([0-9a-f]{64}),"


def data_frame(msg_type, body=b""):
    return p2p.frame(p2p.DATA, struct.pack(">H", msg_type) + body)


def status_body(height, tip=bytes(32), genesis=GENESIS_HASH, compat=(1, 2, 12, 1)):
    """A status message: genesis hash, compatibility tuple, height, latest hash."""
    return genesis + struct.pack(">BBHHQ", *compat, height) + tip


def read_data(client, msg_type, timeout=10):
    """The body of the next data message of the type, or None when none comes in time."""
    deadline = time.monotonic() + timeout
    while True:
        remaining = deadline - time.monotonic()
        if remaining <= 0:
            return None
        got = client.read_frame(timeout=remaining)
        if got is None:
            return None
        kind, payload = got
        if kind == p2p.DATA and len(payload) >= 2 and struct.unpack(">H", payload[:2])[0] == msg_type:
            return payload[2:]


def status(node, timeout=10):
    """(height, latest hash hex) of a node, asked over a fresh raw connection."""
    with p2p.PeerClient(node.p2p_port, timeout=timeout) as client:
        client.send(data_frame(MSG_STATUS_REQUEST))
        body = read_data(client, MSG_STATUS, timeout)
    if body is None or len(body) != 78:
        raise AssertionError(f"{node.name}: no status answer")
    return struct.unpack(">Q", body[38:46])[0], body[46:78].hex()


def hash_at(node, height, timeout=10):
    """The hash a node stores at a height (hex), or None when it has no such height."""
    with p2p.PeerClient(node.p2p_port, timeout=timeout) as client:
        client.send(data_frame(MSG_HASH_LIST_REQUEST, struct.pack(">BQ", 0, height)))
        body = read_data(client, MSG_HASH_LIST, timeout=2)
    if body is None or len(body) < 40:
        return None
    return body[8:40].hex()


def wait_until(condition, timeout, what):
    """Polls the condition until it gives a true value, which is returned; fails after the timeout."""
    deadline = time.monotonic() + timeout
    last = None
    while time.monotonic() < deadline:
        try:
            last = condition()
        except (OSError, AssertionError) as err:
            last = err
        if last and not isinstance(last, Exception):
            return last
        time.sleep(0.2)
    raise AssertionError(f"{what} not reached within {timeout}s (last: {last!r})")


def wait_height(node, height, timeout=60):
    """Waits until the node is at least at the height; gives its status then."""
    return wait_until(lambda: (lambda s: s if s[0] >= height else None)(status(node)), timeout,
                      f"{node.name} at height {height}")


def wait_same_block(node, height, expected_hash, timeout=60):
    """Waits until the node stores the expected hash at the height."""
    wait_until(lambda: hash_at(node, height) == expected_hash, timeout,
               f"{node.name} holding {expected_hash[:16]}... at height {height}")


def start(test, name, boot=(), miner=False, root=None, workdir=None, node=None):
    """Starts a full node (or restarts `node` on its folder) and waits for its network to start."""
    if node is None:
        node = test.new_node(name, workdir=workdir)
        p2p_section = {"name": name}
        if boot:
            p2p_section["boot_nodes"] = ", ".join(f"127.0.0.1:{other.p2p_port}" for other in boot)
        node.config(root=root, sections={"p2p": p2p_section, "miner": {"enable": "true" if miner else "false"}})
    mark = len(node.lines)
    node.start()
    node.wait_for_line(START_LINE, start=mark)
    return node


def make_chain(data_dir, blocks, replay_dir=None, timeout=120):
    """Builds `blocks` blocks into the data folder; gives (top hash, seconds the replay's inserts took)."""
    if testcase.CHAIN_MAKER is None:
        raise AssertionError("no --chain-maker program given")
    args = [testcase.CHAIN_MAKER, data_dir, str(blocks)] + ([replay_dir] if replay_dir else [])
    done = subprocess.run(args, capture_output=True, text=True, timeout=timeout, check=True)
    top = insert_seconds = None
    for line in done.stdout.splitlines():
        if line.startswith("made "):
            top = line.split()[-1]
        elif line.startswith("inserted "):
            insert_seconds = float(line.split()[-2])
    if top is None:
        raise AssertionError("chain maker gave no top hash:\n" + done.stdout + done.stderr)
    return top, insert_seconds


def data_dir_of(node):
    return os.path.join(node.dir, "data")


def sync_seconds(node, timeout=120):
    """Seconds from the node's first peer connection to the end of its sync. The "sync blocks from peer"
    text is no mark for the start: its rest comes from the thread that takes the answer, so the piece is
    written on its own only after a bound, which may be after the whole sync."""
    first, _ = node.wait_for_line(CONNECT_LINE, timeout=30)
    done, _ = node.wait_for_line(SYNC_DONE_LINE, start=first, timeout=timeout)
    return node.times[done] - node.times[first]
