"""Start and stop a tevrin-node process with a generated config on a temporary folder and free ports."""

import fcntl
import os
import queue
import random
import re
import shutil
import signal
import socket
import subprocess
import tempfile
import threading
import time


# Ports handed out by this process, each with its claim: a lock on a file named after it, which other
# test processes respect and the system drops when this process ends.
_PORT_CLAIMS_DIR = os.path.join(tempfile.gettempdir(), "tevrin-test-ports")
_claimed = {}
PORT_SPAN = 20000  # ports below the outgoing connections' range to choose from


def _outgoing_ports_start():
    """The first port of the range the system gives outgoing connections."""
    try:
        with open("/proc/sys/net/ipv4/ip_local_port_range", encoding="ascii") as f:
            return int(f.read().split()[0])
    except (OSError, ValueError, IndexError):
        return 32768


def free_port():
    """A TCP port that nothing listens on right now, for a node to listen on later. It lies below the
    range of outgoing connections, which could otherwise take it before the node binds it, and is claimed
    for this process, so that no other test process on the machine is given it meanwhile."""
    high = _outgoing_ports_start()
    low = max(1024, high - PORT_SPAN)
    os.makedirs(_PORT_CLAIMS_DIR, exist_ok=True)
    for _ in range(1000):
        port = random.randrange(low, high)
        if port in _claimed:
            continue
        claim = open(os.path.join(_PORT_CLAIMS_DIR, f"{port}.lock"), "a")  # held until the process ends
        try:
            fcntl.flock(claim, fcntl.LOCK_EX | fcntl.LOCK_NB)
            with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
                s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
                s.bind(("", port))
        except OSError:
            claim.close()
            continue
        _claimed[port] = claim
        return port
    raise AssertionError(f"no free port between {low} and {high}")


def wait_accepting(port, timeout=10):
    """Waits until something accepts connections on 127.0.0.1:port: a service may print its listen line
    before it binds."""
    deadline = time.monotonic() + timeout
    while True:
        try:
            socket.create_connection(("127.0.0.1", port), timeout=1).close()
            return
        except OSError:
            if time.monotonic() >= deadline:
                raise AssertionError(f"nothing accepts connections on port {port} within {timeout}s")
            time.sleep(0.05)


def write_ini(path, root=None, sections=None):
    """Writes an INI file: root keys first, then each section's keys."""
    lines = []
    for key, value in (root or {}).items():
        lines.append(f"{key} = {value}")
    for name, keys in (sections or {}).items():
        lines.append(f"[{name}]")
        for key, value in keys.items():
            lines.append(f"{key} = {value}")
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")


class Node:
    """One node process. Output lines are collected by a reader thread; every wait is bounded."""

    def __init__(self, binary, workdir=None, name="node"):
        self.binary = binary
        self.name = name
        self.own_dir = workdir is None
        self.dir = workdir or tempfile.mkdtemp(prefix=f"tevrin-{name}-")
        self.proc = None
        self.lines = []
        self.times = []  # time.monotonic() at which each line arrived
        self._lines_lock = threading.Lock()
        self._new_line = threading.Condition(self._lines_lock)
        self._reader = None
        self.config_path = os.path.join(self.dir, "tevrin.config.ini")
        self.p2p_port = free_port()

    def config(self, root=None, sections=None):
        """Writes this node's config; data_dir and the p2p port are set unless given."""
        root = dict(root or {})
        root.setdefault("data_dir", os.path.join(self.dir, "data"))
        sections = {k: dict(v) for k, v in (sections or {}).items()}
        sections.setdefault("p2p", {}).setdefault("listen_port", self.p2p_port)
        write_ini(self.config_path, root, sections)
        return self.config_path

    def start(self, args=None, cwd=None, env=None, binary=None, commands=False):
        """Starts the process; with commands=True its standard input is kept open for send_line."""
        cmd = [binary or self.binary] + (args if args is not None else [self.config_path])
        self.proc = subprocess.Popen(
            cmd,
            cwd=cwd or self.dir,
            env=env,
            stdin=subprocess.PIPE if commands else subprocess.DEVNULL,
            stdout=subprocess.PIPE,
            stderr=subprocess.STDOUT,
        )
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()
        return self

    def _read(self):
        for raw in iter(self.proc.stdout.readline, b""):
            line = raw.decode("utf-8", errors="replace").rstrip("\n")
            with self._new_line:
                self.lines.append(line)
                self.times.append(time.monotonic())
                self._new_line.notify_all()
        self.proc.stdout.close()
        with self._new_line:
            self._new_line.notify_all()

    def output(self):
        with self._lines_lock:
            return "\n".join(self.lines) + ("\n" if self.lines else "")

    def wait_for_line(self, pattern, timeout=30, start=0):
        """Waits for an output line matching the regular expression; gives (index, match)."""
        regex = re.compile(pattern)
        deadline = time.monotonic() + timeout
        index = start
        with self._new_line:
            while True:
                while index < len(self.lines):
                    m = regex.search(self.lines[index])
                    if m:
                        return index, m
                    index += 1
                remaining = deadline - time.monotonic()
                if remaining <= 0 or (self.proc.poll() is not None and not self._reader.is_alive()):
                    raise AssertionError(
                        f"{self.name}: no line matching {pattern!r} within {timeout}s; output:\n"
                        + "\n".join(self.lines[-60:]))
                self._new_line.wait(min(remaining, 0.2))

    def send_line(self, text):
        """Writes one command line to the process's standard input."""
        self.proc.stdin.write((text + "\n").encode())
        self.proc.stdin.flush()

    def count_lines(self, pattern, start=0):
        regex = re.compile(pattern)
        with self._lines_lock:
            return sum(1 for line in self.lines[start:] if regex.search(line))

    def proc_status(self, field):
        """A number from /proc/<pid>/status, e.g. "Threads" or "VmRSS" (kB)."""
        with open(f"/proc/{self.proc.pid}/status", encoding="ascii") as f:
            for line in f:
                if line.startswith(field + ":"):
                    return int(line.split()[1])
        raise AssertionError(f"{field} not in /proc/{self.proc.pid}/status")

    def alive(self):
        return self.proc is not None and self.proc.poll() is None

    def interrupt(self, timeout=20):
        """Sends SIGINT and waits for the exit; gives the exit status."""
        self.proc.send_signal(signal.SIGINT)
        return self.wait_exit(timeout)

    def _close_stdin(self):
        if self.proc is not None and self.proc.stdin is not None and not self.proc.stdin.closed:
            try:
                self.proc.stdin.close()
            except OSError:
                pass

    def wait_exit(self, timeout=20):
        try:
            code = self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.kill()
            raise AssertionError(f"{self.name}: did not exit within {timeout}s")
        if self._reader:
            self._reader.join(timeout=5)
        self._close_stdin()
        return code

    def pause(self):
        """Freezes the process (SIGSTOP): its connections stay open but it answers nothing."""
        self.proc.send_signal(signal.SIGSTOP)

    def kill(self):
        if self.proc is not None and self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait(timeout=10)
        if self._reader:
            self._reader.join(timeout=5)
        self._close_stdin()

    def cleanup(self):
        self.kill()
        if self.own_dir:
            shutil.rmtree(self.dir, ignore_errors=True)
