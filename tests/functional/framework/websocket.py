"""Just enough of a WebSocket client for the older interface's block feed on loopback: the handshake
(optionally from a chosen loopback source address), masked frames out, whole messages in, pings. Every
read is bounded by the socket's time-out."""

import base64
import os
import socket
import struct

TEXT, BINARY, CLOSE, PING, PONG = 0x1, 0x2, 0x8, 0x9, 0xA


class WebSocket:
    def __init__(self, port, timeout=30, source=None):
        """Connects to /websocket; `status` is the handshake's status (101 when upgraded) and `head` the
        whole reply head (with the body of a refusal, when it came in one piece)."""
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=timeout,
                                             source_address=(source, 0) if source else None)
        key = base64.b64encode(os.urandom(16)).decode()
        self.sock.sendall((f"GET /websocket HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\nUpgrade: websocket\r\n"
                           f"Connection: Upgrade\r\nSec-WebSocket-Key: {key}\r\nSec-WebSocket-Version: 13\r\n"
                           f"Origin: http://127.0.0.1/\r\n\r\n").encode())
        head = b""
        while b"\r\n\r\n" not in head:
            chunk = self.sock.recv(1)
            if not chunk:
                raise AssertionError(f"handshake cut short: {head!r}")
            head += chunk
        self.status = int(head.split(b" ", 2)[1])
        self.head = head
        if self.status != 101:
            self.head += self._rest()

    def _rest(self):
        out = b""
        try:
            while True:
                chunk = self.sock.recv(65536)
                if not chunk:
                    return out
                out += chunk
        except (socket.timeout, ConnectionResetError):
            return out

    def _exact(self, n):
        out = b""
        while len(out) < n:
            chunk = self.sock.recv(n - len(out))
            if not chunk:
                raise EOFError("closed")
            out += chunk
        return out

    def send_frame(self, opcode, data, zero_mask=False):
        """One final frame. A zero mask leaves the payload as it is, which spares masking large ones."""
        header = bytes([0x80 | opcode])
        if len(data) < 126:
            header += bytes([0x80 | len(data)])
        elif len(data) < 65536:
            header += bytes([0x80 | 126]) + struct.pack(">H", len(data))
        else:
            header += bytes([0x80 | 127]) + struct.pack(">Q", len(data))
        if zero_mask:
            self.sock.sendall(header + bytes(4))
            self.sock.sendall(data)
            return
        mask = os.urandom(4)
        self.sock.sendall(header + mask + bytes(b ^ mask[i % 4] for i, b in enumerate(data)))

    def send_text(self, text):
        self.send_frame(TEXT, text.encode())

    def receive(self):
        """(opcode, payload) of the next whole message; opcode CLOSE for a close."""
        opcode, payload = None, b""
        while True:
            b0, b1 = self._exact(2)
            n = b1 & 0x7F
            if n == 126:
                n = struct.unpack(">H", self._exact(2))[0]
            elif n == 127:
                n = struct.unpack(">Q", self._exact(8))[0]
            data = self._exact(n)
            if b0 & 0x0F:
                opcode = b0 & 0x0F
            payload += data
            if b0 & 0x80:
                return opcode, payload

    def ping(self, data=b"p"):
        """Sends a ping and waits for its pong: the node has then read everything sent before it."""
        self.send_frame(PING, data)
        opcode, payload = self.receive()
        if (opcode, payload) != (PONG, data):
            raise AssertionError(f"ping answered with {opcode} {payload[:100]!r}")

    def close(self):
        try:
            self.sock.close()
        except OSError:
            pass
