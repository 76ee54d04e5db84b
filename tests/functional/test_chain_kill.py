"""A node killed with SIGKILL in the middle of a long sync restarts without losing a block it had
inserted and finishes the sync. Its first batches reach it through the test, which takes them from
node A and kills the node at a random moment after one of them: while the batch is checked and
committed, or between two batches."""

import os
import random
import re
import struct
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from framework import chain, p2p, testcase  # noqa: E402

BLOCKS = 5000
MSG_BLOCKS_REQUEST, MSG_BLOCKS = 5, 6
MAX_BATCHES_BEFORE_KILL = 3  # the sync has 5 batches: it never ends before the kill
MAX_KILL_DELAY = 0.03  # seconds after a batch is handed over
# Found wherever it starts: the same thread's sync request may begin its line.
BATCH_OK = r"got blocks: (\d+) ~ (\d+), inserting\.\.\. OK$"
SYNC_FROM = r"sync blocks from peer \S+: (\d+)\.\.\. "


def data_message(payload):
    """(type, body) of a data frame's payload."""
    return struct.unpack(">H", payload[:2])[0], payload[2:]


def blocks_answer(upstream, start):
    """A's answer (message 6) to a blocks request from `start`."""
    upstream.send(chain.data_frame(MSG_BLOCKS_REQUEST, struct.pack(">Q", start)))
    body = chain.read_data(upstream, MSG_BLOCKS, timeout=30)
    if body is None:
        raise AssertionError(f"node-a sent no blocks from {start}")
    return body


class KillDuringSyncTest(testcase.NodeTestCase):
    def test_sigkill_mid_sync_loses_no_inserted_block(self):
        seed = random.randrange(1 << 32)
        rng = random.Random(seed)
        batches_before_kill = rng.randint(1, MAX_BATCHES_BEFORE_KILL)
        delay = rng.uniform(0, MAX_KILL_DELAY)
        print(f"\n[kill test] seed {seed}: kill {delay * 1000:.1f} ms after batch {batches_before_kill}",
              flush=True)

        a = self.new_node("node-a")
        a.config()
        top, _ = chain.make_chain(chain.data_dir_of(a), BLOCKS)
        chain.start(self, "node-a", node=a)
        self.assertEqual(chain.status(a), (BLOCKS, top))

        # B knows no peer but the test, which says it has A's chain and hands over A's batches.
        b = chain.start(self, "node-b")
        handed = 0
        with p2p.PeerClient(a.p2p_port) as upstream, p2p.PeerClient(b.p2p_port) as downstream:
            upstream.hello(bytes(range(16)), 1, "relay-up")
            downstream.hello(bytes(range(1, 17)), 1, "relay-down")
            deadline = time.monotonic() + 60
            while handed < batches_before_kill:
                self.assertLess(time.monotonic(), deadline, "node-b stopped asking for blocks")
                got = downstream.read_frame(timeout=10)
                self.assertIsNotNone(got, "node-b went quiet")
                kind, payload = got
                if kind != p2p.DATA or len(payload) < 2:
                    continue
                msg, body = data_message(payload)
                if msg == chain.MSG_STATUS_REQUEST:
                    status = chain.status_body(BLOCKS, bytes.fromhex(top))
                    downstream.send(chain.data_frame(chain.MSG_STATUS, status))
                elif msg == MSG_BLOCKS_REQUEST and len(body) == 8:
                    answer = blocks_answer(upstream, struct.unpack(">Q", body)[0])
                    downstream.send(chain.data_frame(MSG_BLOCKS, answer))
                    handed += 1
            time.sleep(delay)
            b.kill()  # SIGKILL

        # Whatever it said it inserted stays.
        inserted = [int(m.group(2)) for m in map(re.compile(BATCH_OK).search, b.lines) if m]
        confirmed = max([0] + inserted)
        self.assertLess(confirmed, BLOCKS)

        mark = len(b.lines)
        b.config(sections={"p2p": {"name": "node-b", "boot_nodes": f"127.0.0.1:{a.p2p_port}"},
                           "miner": {"enable": "false"}})
        chain.start(self, "node-b", node=b)
        restarted = chain.status(b)[0]
        repaired = b.count_lines(r"applying the stored blocks above it", start=mark) > 0
        print(f"[kill test] node-b had said it inserted up to {confirmed}, restarted at {restarted}"
              + (" after applying the blocks its store held beyond its state" if repaired else ""), flush=True)
        self.assertGreaterEqual(restarted, confirmed)
        if confirmed > 0:
            self.assertEqual(chain.hash_at(b, confirmed), chain.hash_at(a, confirmed))
        _, m = b.wait_for_line(SYNC_FROM, start=mark, timeout=30)
        self.assertGreaterEqual(int(m.group(1)), confirmed + 1)
        chain.wait_same_block(b, BLOCKS, top, timeout=90)
        self.assertEqual(b.count_lines(r"\[Error\]|Tevrin Node Run Failed", start=mark), 0, b.output())
        for node in (a, b):
            self.assertEqual(node.interrupt(), 0)


if __name__ == "__main__":
    testcase.main()
