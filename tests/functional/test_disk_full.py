"""A mining node whose disk fills: it reports the shortage and stops inserting, mines on once space is
back, stops inserting for good after a write fails, and after a kill -9 it starts again holding every
block it had reported mined. On a small tmpfs the test mounts where it may (running as root), and
always through the node's test hook that plays a full disk (TEVRIN_TEST_DISK_FULL)."""

import os
import re
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from framework import chain, testcase  # noqa: E402

HOOK_VARIABLE = "TEVRIN_TEST_DISK_FULL"
MARGIN = 64 << 20  # bytes the node keeps free
SMALL_FS = 96 << 20  # bytes of the tmpfs: room for the margin and a little more
PAUSED = r"\[Miner\] Mining paused: disk space of \S+ is below 64 MiB"
SHORT = r"\[BlockChain\] disk space of \S+ is below 64 MiB plus the \d+ bytes to write \(\d+ bytes free\)"
BACK = r"\[BlockChain\] disk space of \S+ is back above 64 MiB: blocks are written again\."
GOES_ON = r"\[Miner\] Mining goes on"
WRITE_FAILED = (r"\[BlockChain\] Writing to the data folder \".*\" failed: .*No space left on device.*"
                r"then restart the node")
STOPPED = r"\[Miner\] Mining paused: \[BlockChain\] no block is inserted until the node is restarted"
QUIET = 2.5  # seconds a stopped node is watched for blocks it should not add


class DiskFullTest(testcase.NodeTestCase):
    def start_miner(self, node, env=None):
        mark = len(node.lines)
        node.start(env=env)
        node.wait_for_line(chain.START_LINE, start=mark)
        return mark

    def mined_from(self, node, start=0):
        """(height, hash) of every block the node reported mined from line `start` on, in order."""
        found = (re.search(chain.MINED_LINE, line) for line in list(node.lines)[start:])
        return [(int(m.group(1)), m.group(2)) for m in found if m]

    def wait_mined_above(self, node, height, start=0, timeout=60):
        """Waits for a block above the height reported mined from line `start` on; gives its height."""
        deadline = time.monotonic() + timeout
        while True:
            start, m = node.wait_for_line(chain.MINED_LINE, start=start,
                                          timeout=max(0.1, deadline - time.monotonic()))
            if int(m.group(1)) > height:
                return int(m.group(1))
            start += 1

    def assert_quiet(self, node, mark):
        """No block is added for a while after line `mark`: the height stays, and none above it is
        reported mined (one inserted just before may still be reported)."""
        height, _ = chain.status(node)
        time.sleep(QUIET)
        self.assertEqual(chain.status(node)[0], height)
        later = [h for h, _ in self.mined_from(node, mark) if h > height]
        self.assertEqual(later, [], node.output())
        return height

    def assert_restart_keeps_every_mined_block(self, node, env=None):
        reported = self.mined_from(node)
        self.assertTrue(reported)
        node.kill()  # SIGKILL
        mark = self.start_miner(node, env=env)
        for height, block_hash in reported:
            self.assertEqual(chain.hash_at(node, height), block_hash, f"block {height} reported mined is lost")
        self.wait_mined_above(node, reported[-1][0], start=mark)
        self.assertEqual(node.count_lines(r"Tevrin Node Run Failed", start=mark), 0, node.output())

    def test_through_the_hook_space_short_then_a_failed_write(self):
        node = self.new_node("node")
        hook = os.path.join(node.dir, "disk-full")
        env = dict(os.environ, **{HOOK_VARIABLE: hook})
        node.config(sections={"miner": {"enable": "true"}})
        self.start_miner(node, env=env)
        self.wait_mined_above(node, 1)

        with open(hook, "w", encoding="ascii") as f:
            f.write("space\n")
        paused, _ = node.wait_for_line(PAUSED, timeout=30)
        node.wait_for_line(SHORT, timeout=5)
        self.assert_quiet(node, paused)

        os.remove(hook)
        node.wait_for_line(GOES_ON, start=paused, timeout=30)
        node.wait_for_line(BACK, start=paused, timeout=5)
        height = self.wait_mined_above(node, chain.status(node)[0], start=paused)

        # A write that fails is final: nothing more is inserted, even once space is back.
        with open(hook, "w", encoding="ascii") as f:
            f.write("writes\n")
        failed, _ = node.wait_for_line(WRITE_FAILED, timeout=30)
        stopped, _ = node.wait_for_line(STOPPED, start=failed, timeout=30)
        os.remove(hook)
        self.assertGreaterEqual(self.assert_quiet(node, stopped), height)
        self.assertEqual(node.count_lines(WRITE_FAILED), 1, node.output())

        self.assert_restart_keeps_every_mined_block(node, env=env)
        self.assertEqual(node.interrupt(), 0)

    def test_on_a_small_filesystem(self):
        mount = tempfile.mkdtemp(prefix="tevrin-small-fs-")
        self.addCleanup(os.rmdir, mount)
        try:
            subprocess.run(["mount", "-t", "tmpfs", "-o", f"size={SMALL_FS}", "tmpfs", mount],
                           check=True, capture_output=True, timeout=10)
        except (OSError, subprocess.SubprocessError) as err:
            self.skipTest(f"no small filesystem can be mounted here: {err}")
        self.addCleanup(subprocess.run, ["umount", mount], check=False, timeout=30)

        node = self.new_node("node")
        node.config(root={"data_dir": os.path.join(mount, "data")}, sections={"miner": {"enable": "true"}})
        self.start_miner(node)
        self.wait_mined_above(node, 1)

        # Fill the filesystem until less than the margin is left.
        filler = os.path.join(mount, "filler")
        free = os.statvfs(mount).f_bavail * os.statvfs(mount).f_frsize
        with open(filler, "wb") as f:
            os.posix_fallocate(f.fileno(), 0, free - MARGIN // 2)
        paused, _ = node.wait_for_line(PAUSED, timeout=30)
        node.wait_for_line(SHORT, timeout=5)
        self.assert_quiet(node, paused)

        os.remove(filler)
        node.wait_for_line(GOES_ON, start=paused, timeout=30)
        self.wait_mined_above(node, chain.status(node)[0], start=paused)

        self.assert_restart_keeps_every_mined_block(node)
        self.assertEqual(node.interrupt(), 0)


if __name__ == "__main__":
    testcase.main()
