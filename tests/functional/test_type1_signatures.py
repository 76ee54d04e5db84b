"""A withdrawn type-1 coin transfer from a funded address without any signature is refused by the newer
interface's "/submit", by the older interface's "/operatehex" and inside a block a peer offers, and no
balance moves; one signed by its main address is taken, mined, and applied from a peer's block too."""

import hashlib
import hmac
import os
import struct
import subprocess
import sys
import time
from decimal import Decimal

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from framework import chain, http, p2p, rpcnodes, testcase  # noqa: E402
from framework.node import wait_accepting  # noqa: E402
from framework.workers import base58check_decode  # noqa: E402

MSG_BLOCK_DISCOVER = 8
FEE = bytes([0xF4, 0x01, 0x01])  # ㄜ1:244


def coins(n):
    """n whole coins (n < 256) as an Amount: unit 248, one numeral byte."""
    return bytes([0xF8, 0x01, n])


# secp256k1, enough to sign: affine points, RFC 6979 nonces, low s.
P = 2**256 - 2**32 - 977
N = 0xFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFEBAAEDCE6AF48A03BBFD25E8CD0364141
G = (0x79BE667EF9DCBBAC55A06295CE870B07029BFCDB2DCE28D959F2815B16F81798,
     0x483ADA7726A3C4655DA4FBFC0E1108A8FD17B448A68554199C47D08FFB10D4B8)


def point_add(a, b):
    if a is None:
        return b
    if b is None:
        return a
    if a[0] == b[0] and (a[1] + b[1]) % P == 0:
        return None
    if a == b:
        slope = 3 * a[0] * a[0] * pow(2 * a[1], -1, P) % P
    else:
        slope = (b[1] - a[1]) * pow(b[0] - a[0], -1, P) % P
    x = (slope * slope - a[0] - b[0]) % P
    return x, (slope * (a[0] - x) - a[1]) % P


def point_mul(k, point=G):
    out = None
    while k:
        if k & 1:
            out = point_add(out, point)
        point = point_add(point, point)
        k >>= 1
    return out


def public_key(secret):
    x, y = point_mul(secret)
    return bytes([2 + (y & 1)]) + x.to_bytes(32, "big")


def nonce(secret, digest):
    key, v = b"\x00" * 32, b"\x01" * 32
    seed = secret.to_bytes(32, "big") + (int.from_bytes(digest, "big") % N).to_bytes(32, "big")
    key = hmac.new(key, v + b"\x00" + seed, hashlib.sha256).digest()
    v = hmac.new(key, v, hashlib.sha256).digest()
    key = hmac.new(key, v + b"\x01" + seed, hashlib.sha256).digest()
    v = hmac.new(key, v, hashlib.sha256).digest()
    while True:
        v = hmac.new(key, v, hashlib.sha256).digest()
        k = int.from_bytes(v, "big")
        if 1 <= k < N:
            return k
        key = hmac.new(key, v + b"\x00", hashlib.sha256).digest()
        v = hmac.new(key, v, hashlib.sha256).digest()


def sign(secret, digest):
    """The 64-byte signature r then s over a 32-byte hash, s in its low form."""
    k = nonce(secret, digest)
    r = point_mul(k)[0] % N
    s = pow(k, -1, N) * (int.from_bytes(digest, "big") + r * secret) % N
    s = min(s, N - s)
    return r.to_bytes(32, "big") + s.to_bytes(32, "big")


def type1_transfer(main, to, amount, timestamp, secret=None):
    """A type-1 transaction of `main` with one kind-1 coin transfer, signed over its hash without the fee
    when a secret key is given; gives (wire bytes, hash hex)."""
    action = struct.pack(">H", 1) + to + amount
    head = bytes([1]) + timestamp.to_bytes(5, "big") + main
    digest = hashlib.sha3_256(head + struct.pack(">H", 1) + action).digest()
    signs = b"" if secret is None else public_key(secret) + sign(secret, digest)
    raw = (head + FEE + struct.pack(">H", 1) + action + struct.pack(">H", 0 if secret is None else 1) + signs
           + struct.pack(">H", 0))
    return raw, digest.hex()


def next_block(data_dir, transactions):
    """The mined block after the folder's top carrying the transactions unchecked: (height, bytes)."""
    args = [testcase.CHAIN_MAKER, "--next", data_dir] + [t.hex() for t in transactions]
    done = subprocess.run(args, capture_output=True, text=True, timeout=120, check=True)
    for line in done.stdout.splitlines():
        if line.startswith("next "):
            _, height, body = line.split()
            return int(height), bytes.fromhex(body)
    raise AssertionError("chain maker gave no block:\n" + done.stdout + done.stderr)


class Type1SignaturesTest(testcase.NodeTestCase):
    def balances(self, node, *addresses):
        got = rpcnodes.query(node, "balances", address_list=",".join(addresses), unitmei=1)["list"]
        return [Decimal(b["tevrin"]) for b in got]

    def test_unsigned_type1_transfer_refused_everywhere(self):
        node = rpcnodes.start_deprecated(self, "type1")
        old_port = node.deprecated_port
        rpcnodes.wait_height(node, 3)
        miner = rpcnodes.MINER_ADDRESS
        main = base58check_decode(miner)
        secret = int(rpcnodes.MINER_PRIKEY, 16)
        fresh = http.get_json(node.rpc_port, "/create", {"action": "accounts"})["list"][0]["address"]
        to = base58check_decode(fresh)
        now = int(time.time())

        # Unsigned, from the funded miner: refused by both interfaces.
        unsigned, unsigned_hash = type1_transfer(main, to, coins(1), now - 40)
        refused = http.post(node.rpc_port, "/submit", unsigned.hex(), {"action": "transaction", "hexbody": "1"})
        self.assertEqual(refused.json(), {"ret": 1, "errmsg": f"tx {unsigned_hash} verify signature error"})
        old = http.post(old_port, "/operatehex", "00000001" + unsigned.hex()).body.decode()
        self.assertEqual(old, f"Transaction Add to MemTxPool error: \ntx {unsigned_hash} verify signature error")

        # Signed by the main address over the hash without fee: taken and mined.
        signed, _ = type1_transfer(main, to, coins(2), now - 30, secret)
        taken = http.post(node.rpc_port, "/submit", signed.hex(), {"action": "transaction", "hexbody": "1"})
        self.assertEqual(taken.json(), {"ret": 0, "status": "success"})
        http.wait_for(lambda: self.balances(node, fresh) == [2], timeout=60, what="the signed transfer mined")
        self.assertEqual(node.interrupt(), 0)

        # Two candidates for the next block, made while the node is down: one carrying an unsigned
        # transfer, one a signed transfer.
        data_dir = chain.data_dir_of(node)
        bad_height, bad = next_block(data_dir, [type1_transfer(main, to, coins(1), now - 20)[0]])
        good_height, good = next_block(data_dir, [type1_transfer(main, to, coins(1), now - 10, secret)[0]])
        self.assertEqual(bad_height, good_height)

        # The node again, not mining, offered both by a peer.
        node.config(sections={"service": {"enable": "true", "rpc_listen_port": node.rpc_port,
                                          "deprecated_http_port": old_port},
                              "miner": {"enable": "false"}})
        mark = len(node.lines)
        node.start()
        node.wait_for_line(rpcnodes.LISTEN_LINE, start=mark)
        node.wait_for_line(chain.START_LINE, start=mark)
        wait_accepting(node.rpc_port, timeout=30)
        top = rpcnodes.height(node)
        self.assertEqual(top + 1, bad_height)
        before = self.balances(node, miner, fresh)
        self.assertEqual(before[1], 2)

        with p2p.PeerClient(node.p2p_port) as client:
            client.hello(bytes(range(16)), 1, "raw")
            client.send(chain.data_frame(MSG_BLOCK_DISCOVER, bad))
            node.wait_for_line(rf"address {miner} signature not find!", start=mark)
            self.assertEqual(rpcnodes.height(node), top)
            self.assertEqual(self.balances(node, miner, fresh), before)

            client.send(chain.data_frame(MSG_BLOCK_DISCOVER, good))
            rpcnodes.wait_height(node, good_height, timeout=30)
        # The signed transfer applied: one coin and the fee out of the miner, one coin in.
        after = self.balances(node, miner, fresh)
        self.assertEqual(after, [before[0] - Decimal("1.0001"), before[1] + 1])
        self.assertEqual(node.interrupt(), 0)


if __name__ == "__main__":
    testcase.main()
