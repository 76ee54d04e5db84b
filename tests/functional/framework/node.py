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


PORT_LOCK_DIR = os.path.join(tempfile.gettempdir(), "tevrin-test-ports")
LOWEST_TEST_PORT = 20000  # below the ports the system hands out to outgoing connections (see below)
_held_ports = []  # lock files of the ports this process took, held until it ends
_port_random = random.Random()  # seeded from the system's entropy


def _outgoing_port_range():
    try:
        with open("/proc/sys/net/ipv4/ip_local_port_range", encoding="ascii") as f:
            low, high = map(int, f.read().split())
        return low, high
    except (OSError, ValueError):
        return 32768, 60999


def _bindable(port):
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        try:
            s.bind(("0.0.0.0", port))
        except OSError:
            return False
    return True


def free_port():
    """A TCP port that nothing listens on and that no other test process takes before a node listens on
    it: chosen below the range of the system's outgoing connections (a port from that range can be taken
    by any connection's local end meanwhile), and reserved with a lock file that this process holds until
    it ends, so that tests running beside it pick other ports."""
    low, _ = _outgoing_port_range()
    first, last = (LOWEST_TEST_PORT, low - 1) if low - 1 > LOWEST_TEST_PORT + 1000 else (10000, 19999)
    os.makedirs(PORT_LOCK_DIR, exist_ok=True)
    for _ in range(2000):
        port = _port_random.randint(first, last)
        fd = os.open(os.path.join(PORT_LOCK_DIR, f"{port}.lock"), os.O_CREAT | os.O_RDWR, 0o666)
        try:
            fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
        except OSError:
            os.close(fd)
            continue
        if _bindable(port):
            _held_ports.append(fd)
            return port
        os.close(fd)
    raise AssertionError(f"no free port between {first} and {last}")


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
