"""A peer-protocol client over loopback: handshake signal, frames, introductions, bounded reads."""

import socket
import struct
import time

SIGNAL = bytes([0xCB, 0xC3, 0xD6, 0x69])
HELLO, HELLO_REPLY, PING, PONG, YOU_ARE_PUBLIC, PROBE, FIND_NODES, DATA = 1, 2, 3, 4, 151, 201, 202, 255
FRAME_LENGTH_MAX = 10485760


def frame(kind, payload=b""):
    """One frame: 4-byte big-endian length (type byte included), the type, the payload."""
    return struct.pack(">IB", len(payload) + 1, kind) + payload


def hello_payload(node_id, listen_port, name):
    return struct.pack(">I", listen_port) + node_id + name.encode()[:16].ljust(16, b" ")


class PeerClient:
    """One raw connection to a node on 127.0.0.1. Every read is bounded by a time-out."""

    def __init__(self, port, handshake=True, timeout=10, source=None):
        """source: a loopback address to connect from, e.g. "127.0.0.2" (the node's per-address cap
        counts each one apart)."""
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=timeout,
                                             source_address=(source, 0) if source else None)
        if handshake:
            self.sock.sendall(SIGNAL)
            got = self.read_exact(4)
            if got != SIGNAL:
                raise AssertionError(f"handshake answered with {got!r}")

    def close(self):
        try:
            self.sock.close()
        except OSError:
            pass

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def send(self, data):
        self.sock.sendall(data)

    def send_frame(self, kind, payload=b""):
        self.sock.sendall(frame(kind, payload))

    def hello(self, node_id, listen_port, name):
        self.send_frame(HELLO, hello_payload(node_id, listen_port, name))

    def read_exact(self, n, timeout=10):
        """Exactly n bytes; fewer when the node closes the connection first."""
        deadline = time.monotonic() + timeout
        out = b""
        while len(out) < n:
            self.sock.settimeout(max(0.01, deadline - time.monotonic()))
            try:
                chunk = self.sock.recv(n - len(out))
            except socket.timeout:
                break
            if not chunk:
                break
            out += chunk
        return out

    def read_frame(self, timeout=10):
        """(type, payload) of the next frame, or None when none arrives in time."""
        head = self.read_exact(4, timeout)
        if len(head) < 4:
            return None
        (length,) = struct.unpack(">I", head)
        body = self.read_exact(length, timeout)
        if len(body) < length:
            return None
        return body[0], body[1:]

    def closed_within(self, timeout):
        """True when the node closes the connection within the time-out (data before it is skipped)."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            self.sock.settimeout(max(0.01, deadline - time.monotonic()))
            try:
                if not self.sock.recv(65536):
                    return True
            except socket.timeout:
                return False
            except OSError:
                return True
        return False
