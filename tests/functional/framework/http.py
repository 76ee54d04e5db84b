"""An HTTP client for the node's HTTP interfaces on loopback: plain requests, JSON replies and raw
bytes for broken requests. Every call has its own connection and a bounded time-out."""

import json
import socket
import time
import urllib.parse

DEFAULT_TIMEOUT = 10  # seconds


class Reply:
    def __init__(self, status, headers, body):
        self.status = status
        self.headers = headers  # names in lower case
        self.body = body        # bytes

    def json(self):
        return json.loads(self.body.decode("utf-8"))

    def header(self, name):
        return self.headers.get(name.lower())


def _read_reply(sock, deadline):
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = _recv(sock, deadline)
        if not chunk:
            raise AssertionError(f"connection closed before a whole reply head: {data[:200]!r}")
        data += chunk
    head, _, rest = data.partition(b"\r\n\r\n")
    lines = head.decode("latin-1").split("\r\n")
    status = int(lines[0].split(" ")[1])
    headers = {}
    for line in lines[1:]:
        name, _, value = line.partition(":")
        headers[name.strip().lower()] = value.strip()
    length = headers.get("content-length")
    if length is None:
        while True:
            chunk = _recv(sock, deadline)
            if not chunk:
                break
            rest += chunk
        return Reply(status, headers, rest)
    length = int(length)
    while len(rest) < length:
        chunk = _recv(sock, deadline)
        if not chunk:
            raise AssertionError(f"connection closed after {len(rest)} of {length} body bytes")
        rest += chunk
    return Reply(status, headers, rest[:length])


def _recv(sock, deadline):
    remaining = deadline - time.monotonic()
    if remaining <= 0:
        raise AssertionError("no whole reply within the time-out")
    sock.settimeout(remaining)
    try:
        return sock.recv(65536)
    except socket.timeout:
        raise AssertionError("no whole reply within the time-out")
    except ConnectionResetError:
        return b""


def exchange(port, raw, timeout=DEFAULT_TIMEOUT):
    """Sends raw request bytes and reads one reply."""
    deadline = time.monotonic() + timeout
    with socket.create_connection(("127.0.0.1", port), timeout=timeout) as sock:
        try:
            sock.sendall(raw)
        except (BrokenPipeError, ConnectionResetError):
            pass  # refused before it was all read; the reply still counts
        return _read_reply(sock, deadline)


def query_string(params):
    return urllib.parse.urlencode(params or {}, quote_via=urllib.parse.quote)


def get(port, path, params=None, timeout=DEFAULT_TIMEOUT):
    target = path + ("?" + query_string(params) if params else "")
    raw = f"GET {target} HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n".encode()
    return exchange(port, raw, timeout)


def post(port, path, body, params=None, content_type=None, timeout=DEFAULT_TIMEOUT):
    if isinstance(body, str):
        body = body.encode()
    target = path + ("?" + query_string(params) if params else "")
    head = f"POST {target} HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\nContent-Length: {len(body)}\r\n"
    if content_type:
        head += f"Content-Type: {content_type}\r\n"
    return exchange(port, (head + "\r\n").encode() + body, timeout)


def get_json(port, path, params=None, timeout=DEFAULT_TIMEOUT):
    reply = get(port, path, params, timeout)
    if reply.status != 200:
        raise AssertionError(f"GET {path} {params}: status {reply.status}: {reply.body[:300]!r}")
    return reply.json()


def wait_for(condition, timeout=60, interval=0.2, what="condition"):
    """Polls until condition() gives a true value, which is returned. A refused connection (the server
    is not listening yet, or no longer) counts as not yet, until the bound."""
    deadline = time.monotonic() + timeout
    last = None
    while True:
        try:
            value = condition()
        except ConnectionRefusedError as err:
            value, last = None, err
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"{what} not reached within {timeout}s" + (f" (last: {last!r})" if last else ""))
        time.sleep(interval)
