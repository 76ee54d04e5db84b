"""Mining tests: a node whose output is also watched mid-line (some progress texts end no line), raw
clients of the worker server (framed messages) and of the mining pool (fixed-length messages), a pool
worker that solves blocks on request, and Base58Check addresses. Every read has a bounded time-out."""

import hashlib
import re
import socket
import struct
import time

from framework.node import Node

# A worker server frame: 4-byte length of type and body, 2-byte type, body.
MSG_REGISTRATION, MSG_RESPONSE, MSG_WORK, MSG_RESULT = 1, 2, 3, 4
HEAD_META_SIZE = 89  # bytes of a block's head and meta
POW_MASTER_MSG_SIZE = 98  # bytes: status, coinbase message number, nonce, head and meta
MINED_LINE = r"\[⬤◆◆\] Successfully mined a block height: (\d+), txs: \d+, hash: ([0-9a-f]{64}), coinbase: (\S+) \+"
FAILED_HEAD = "-------- Tevrin Node Run Failed Error: --------"
FAILED_TAIL = "-------- Tevrin Node Run Failed end.   --------"

_B58 = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz"


def base58check_encode(payload):
    """The Base58Check text of an address's 21 bytes."""
    raw = payload + hashlib.sha256(hashlib.sha256(payload).digest()).digest()[:4]
    number, text = int.from_bytes(raw, "big"), ""
    while number:
        number, digit = divmod(number, 58)
        text = _B58[digit] + text
    return "1" * (len(raw) - len(raw.lstrip(b"\x00"))) + text


def base58check_decode(text):
    """The 21 bytes of an address; fails on a bad checksum."""
    number = 0
    for ch in text:
        number = number * 58 + _B58.index(ch)
    raw = number.to_bytes((number.bit_length() + 7) // 8, "big")
    raw = b"\x00" * (len(text) - len(text.lstrip("1"))) + raw
    payload, check = raw[:-4], raw[-4:]
    if hashlib.sha256(hashlib.sha256(payload).digest()).digest()[:4] != check:
        raise ValueError(f"bad checksum in {text}")
    return payload


def head_fields(head_meta):
    """(height, prev hash, merkle root, nonce, difficulty) of 89 bytes of head and meta."""
    assert len(head_meta) == HEAD_META_SIZE and head_meta[0] == 1, head_meta.hex()
    height = int.from_bytes(head_meta[1:6], "big")
    prev, root = head_meta[11:43], head_meta[43:75]
    nonce, difficulty = struct.unpack(">II", head_meta[79:87])
    return height, prev, root, nonce, difficulty


class StreamNode(Node):
    """A node whose unfinished last output line is kept too (`partial`), for texts that end no line."""

    def __init__(self, *args, **kwargs):
        super().__init__(*args, **kwargs)
        self.partial = ""

    def _read(self):
        pending = b""
        while True:
            chunk = self.proc.stdout.read1(65536)
            if not chunk:
                break
            pending += chunk
            *complete, pending = pending.split(b"\n")
            with self._new_line:
                for raw in complete:
                    self.lines.append(raw.decode("utf-8", errors="replace"))
                    self.times.append(time.monotonic())
                self.partial = pending.decode("utf-8", errors="replace")
                self._new_line.notify_all()
        with self._new_line:
            if pending:
                self.lines.append(pending.decode("utf-8", errors="replace"))
                self.times.append(time.monotonic())
            self.partial = ""
            self._new_line.notify_all()
        self.proc.stdout.close()

    def wait_for_text(self, pattern, timeout=20):
        """Waits for the regular expression anywhere in the output, the unfinished line included."""
        regex = re.compile(pattern)
        deadline = time.monotonic() + timeout
        with self._new_line:
            while True:
                text = "\n".join(self.lines) + "\n" + self.partial
                m = regex.search(text)
                if m:
                    return m
                remaining = deadline - time.monotonic()
                if remaining <= 0 or (self.proc.poll() is not None and not self._reader.is_alive()):
                    raise AssertionError(f"{self.name}: no text matching {pattern!r} within {timeout}s; "
                                         f"output:\n{text[-4000:]}")
                self._new_line.wait(min(remaining, 0.2))


def new_stream_node(test, binary, name):
    node = StreamNode(binary, name=name)
    test.nodes.append(node)
    return node


def connect(port, timeout=10):
    """A connection to 127.0.0.1:port, retried until the time-out (the listener may still be starting)."""
    deadline = time.monotonic() + timeout
    while True:
        try:
            return socket.create_connection(("127.0.0.1", port), timeout=2)
        except OSError:
            if time.monotonic() >= deadline:
                raise
            time.sleep(0.1)


def recv_exact(sock, size, timeout=10):
    """Exactly `size` bytes; fails when the peer closes or the time-out passes first."""
    deadline = time.monotonic() + timeout
    data = b""
    while len(data) < size:
        remaining = deadline - time.monotonic()
        if remaining <= 0:
            raise AssertionError(f"only {len(data)} of {size} bytes within {timeout}s: {data[:64].hex()}")
        sock.settimeout(remaining)
        chunk = sock.recv(size - len(data))
        if not chunk:
            raise AssertionError(f"connection closed after {len(data)} of {size} bytes: {data[:64].hex()}")
        data += chunk
    return data


class ServerWorker:
    """A raw worker of the worker server."""

    def __init__(self, port, timeout=10):
        self.sock = connect(port, timeout)

    def close(self):
        self.sock.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def send(self, msg_type, body):
        self.sock.sendall(struct.pack(">IH", len(body) + 2, msg_type) + body)

    def read(self, timeout=10):
        """(type, body) of the next frame."""
        length = struct.unpack(">I", recv_exact(self.sock, 4, timeout))[0]
        payload = recv_exact(self.sock, length, timeout)
        return struct.unpack(">H", payload[:2])[0], payload[2:]

    def register(self, address, version=1, kind=0):
        """Registers; gives the server's (code, value)."""
        self.send(MSG_REGISTRATION, struct.pack(">HB", version, kind) + address)
        msg_type, body = self.read()
        assert msg_type == MSG_RESPONSE and len(body) == 3, (msg_type, body.hex())
        return struct.unpack(">HB", body)

    def read_work(self, timeout=10):
        """The next work: (head fields, coinbase and branch bytes, raw body)."""
        msg_type, body = self.read(timeout)
        assert msg_type == MSG_WORK, (msg_type, body.hex())
        return head_fields(body[:HEAD_META_SIZE]), body[HEAD_META_SIZE:], body

    def report(self, height, nonce, coinbase_nonce=bytes(32), success=True):
        body = struct.pack(">B", 1 if success else 0) + height.to_bytes(5, "big") + struct.pack(">I", nonce)
        self.send(MSG_RESULT, body + coinbase_nonce)


def _tcp_queues(local_port, remote_port):
    """(send queue, receive queue) in bytes of the loopback TCP socket between the two ports, from
    /proc/net/tcp; None when there is no such socket."""
    local, remote = f"0100007F:{local_port:04X}", f"0100007F:{remote_port:04X}"
    with open("/proc/net/tcp", encoding="ascii") as f:
        for line in f:
            fields = line.split()
            if len(fields) > 4 and fields[1] == local and fields[2] == remote:
                tx, rx = fields[4].split(":")
                return int(tx, 16), int(rx, 16)
    return None


def wait_taken(sock, pool_port, timeout=10):
    """Waits until the pool has read every byte sent on the connection (its end's receive queue and this
    end's send queue are empty), so that the next message reaches it in a read of its own: the pool
    knows a message only by the length of what one read gathered."""
    client_port = sock.getsockname()[1]
    deadline = time.monotonic() + timeout
    while True:
        ours, theirs = _tcp_queues(client_port, pool_port), _tcp_queues(pool_port, client_port)
        if ours is not None and theirs is not None and ours[0] == 0 and theirs[1] == 0:
            return
        if time.monotonic() >= deadline:
            raise AssertionError(f"the pool did not read what was sent within {timeout}s: {ours} {theirs}")
        time.sleep(0.01)


class PoolWorker:
    """A raw worker of the mining pool."""

    def __init__(self, port, timeout=10):
        self.sock = connect(port, timeout)

    def close(self):
        self.sock.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def register(self, address):
        self.sock.sendall(address)

    def report(self, status, coinbase_msg_num, nonce, head_meta):
        self.sock.sendall(struct.pack(">BI", status, coinbase_msg_num) + struct.pack(">I", nonce) + head_meta)


def wait_pool_worker(port, address, timeout=15):
    """A registered pool worker and its first work: (status, coinbase message number, nonce bytes, head
    and meta). The pool refuses with "not_ready_yet" until the miner has given it work, so refused
    attempts are retried."""
    deadline = time.monotonic() + timeout
    while True:
        worker = PoolWorker(port, timeout=max(1, deadline - time.monotonic()))
        worker.register(address)
        try:
            first = recv_exact(worker.sock, 13, timeout=max(1, deadline - time.monotonic()))
        except (AssertionError, OSError):  # a refusal may arrive as a reset when the pool closed first
            worker.close()
            if time.monotonic() >= deadline:
                raise
            time.sleep(0.2)
            continue
        if first == b"not_ready_yet":
            worker.close()
            if time.monotonic() >= deadline:
                raise AssertionError("the pool stayed not ready")
            time.sleep(0.2)
            continue
        rest = recv_exact(worker.sock, POW_MASTER_MSG_SIZE - 13, timeout=5)
        raw = first + rest
        return worker, (raw[0], struct.unpack(">I", raw[1:5])[0], raw[5:9], raw[9:])


# The pool's texts to a worker, known by their first byte; work messages start with status 0.
POOL_TEXTS = {ord("p"): b"pong", ord("e"): b"end_current_mining", ord("t"): b"too_many_connect",
              ord("n"): b"not_ready_yet"}


class PoolMiner:
    """A pool worker that solves its work when asked. It keeps one connection, taking a new one when the
    pool closes it (as a period's settlement does), and registers again when told "end_current_mining",
    as a worker must for each new period. At the lowest difficulty almost every nonce is a solution."""

    def __init__(self, port, address):
        self.port, self.address = port, address
        self.worker = None
        self.work = None  # the latest work: (status, coinbase message number, nonce bytes, head and meta)

    def close(self):
        if self.worker is not None:
            self.worker.close()
        self.worker, self.work = None, None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def _next_message(self, deadline):
        """("work", work) or ("text", bytes); None when nothing came before the deadline; raises
        ConnectionError when the pool closed the connection."""
        sock = self.worker.sock
        sock.settimeout(max(0.05, min(1.0, deadline - time.monotonic())))
        try:
            first = sock.recv(1)
        except socket.timeout:
            return None
        if not first:
            raise ConnectionError("closed by the pool")
        if first[0] == 0:
            raw = first + recv_exact(sock, POW_MASTER_MSG_SIZE - 1, timeout=5)
            return "work", (raw[0], struct.unpack(">I", raw[1:5])[0], raw[5:9], raw[9:])
        text = POOL_TEXTS.get(first[0])
        if text is None:
            raise AssertionError(f"unknown message from the pool: {first.hex()}")
        rest = recv_exact(sock, len(text) - 1, timeout=5)
        if first + rest != text:
            raise AssertionError(f"unknown message from the pool: {(first + rest)!r}")
        return "text", text

    def _wait_work(self, deadline):
        """Reads until it holds work, registering again or reconnecting as the pool asks."""
        while self.work is None:
            if time.monotonic() >= deadline:
                raise AssertionError("no pool work in time")
            if self.worker is None:
                self.worker, self.work = wait_pool_worker(self.port, self.address,
                                                          timeout=max(1, deadline - time.monotonic()))
                continue
            try:
                got = self._next_message(deadline)
            except (ConnectionError, OSError, AssertionError):
                self.close()
                continue
            if got is None:
                continue
            kind, value = got
            if kind == "work":
                self.work = value
            elif value == b"end_current_mining":
                self.worker.register(self.address)
            elif value != b"pong":
                self.close()

    def height(self, timeout=30):
        """The height of the work it holds, waited for."""
        self._wait_work(time.monotonic() + timeout)
        return head_fields(self.work[3])[0]

    def next_work(self, timeout=30):
        """Drops the work held and waits for the next."""
        self.work = None
        self._wait_work(time.monotonic() + timeout)
        return self.work

    def report(self, status, work, nonce=1):
        """Reports a nonce for the work (no solution unless status 1), and waits until the pool read it."""
        _, msg_num, _, head_meta = work
        self.worker.report(status, msg_num, nonce, head_meta)
        wait_taken(self.worker.sock, self.port)

    def ping(self, timeout=10):
        """Pings with the height of the work held and gives the reply ("pong" or "end_current_mining"),
        which shows that the pool handled everything sent before; work that comes first is kept."""
        self.worker.sock.sendall(b"ping" + head_fields(self.work[3])[0].to_bytes(5, "big"))
        deadline = time.monotonic() + timeout
        while True:
            got = self._next_message(deadline)
            if got is None:
                if time.monotonic() >= deadline:
                    raise AssertionError(f"no reply to a ping within {timeout}s")
                continue
            kind, value = got
            if kind == "work":
                self.work = value
            else:
                return value

    def mine_to(self, top, timeout=60):
        """Solves every block up to the height `top` and returns once it holds work for the block after.
        A solution lost with a connection the pool closed is reported again on the next one."""
        deadline = time.monotonic() + timeout
        while True:
            self._wait_work(deadline)
            _, msg_num, _, head_meta = self.work
            if head_fields(head_meta)[0] > top:
                return
            self.worker.report(1, msg_num, 9, head_meta)
            self.work = None
