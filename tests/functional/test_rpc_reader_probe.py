"""Node A mines at the lowest difficulty on top of a long chain; node B syncs that chain from A and
then follows A's new blocks. Beside each, a reader thread polls `last_block` of the newer HTTP
interface and reads `block_intro` of every height it reports: each one is stored already."""

import os
import sys
import threading

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from framework import chain, http, rpcnodes, testcase  # noqa: E402
from framework.node import free_port  # noqa: E402

BLOCKS = 600  # of A's chain before it starts, for B to sync
MINED = 3  # blocks A mines on top while both are probed


class Probe:
    """A reader thread of one node: last_block, then block_intro of the height it gave, until stopped."""

    def __init__(self, node):
        self.node = node
        self.stop = threading.Event()
        self.heights = set()
        self.faults = []
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()

    def _run(self):
        while not self.stop.is_set():
            try:
                height = rpcnodes.query(self.node, "last_block")["height"]
                intro = rpcnodes.query(self.node, "block_intro", height=height)
            except (OSError, AssertionError) as err:
                self.faults.append(f"{self.node.name}: {err!r}")
                return
            self.heights.add(height)
            if height > 0 and (intro.get("ret") != 0 or intro.get("height") != height):
                self.faults.append(f"{self.node.name}: reported height {height}, block_intro gave {intro}")
                return

    def finish(self):
        self.stop.set()
        self.thread.join(timeout=30)
        return self.faults


def rpc_node(test, name, boot=(), mine=False):
    node = test.new_node(name)
    node.rpc_port = free_port()
    sections = {"p2p": {"name": name}, "service": {"enable": "true", "rpc_listen_port": node.rpc_port},
                "miner": {"enable": "true" if mine else "false", "rewards": rpcnodes.MINER_ADDRESS}}
    if boot:
        sections["p2p"]["boot_nodes"] = ", ".join(f"127.0.0.1:{other.p2p_port}" for other in boot)
    node.config(sections=sections)
    return node


class ReaderProbeTest(testcase.NodeTestCase):
    def test_every_reported_height_can_be_read(self):
        a = rpc_node(self, "node-a", mine=True)
        chain.make_chain(chain.data_dir_of(a), BLOCKS)
        a.start()
        a.wait_for_line(rpcnodes.LISTEN_LINE)
        probes = [Probe(a)]

        b = rpc_node(self, "node-b", boot=[a])
        b.start()
        b.wait_for_line(rpcnodes.LISTEN_LINE)
        probes.append(Probe(b))

        target = rpcnodes.wait_height(a, BLOCKS + MINED, timeout=120)
        http.wait_for(lambda: rpcnodes.height(b) >= target, timeout=180, what=f"node-b at height {target}")
        faults = [fault for probe in probes for fault in probe.finish()]
        self.assertEqual(faults, [])
        # B was read after its sync and at each block it then took from A (a synced batch is shown at
        # once, so the sync itself shows few heights).
        self.assertGreaterEqual(len([h for h in probes[1].heights if h >= BLOCKS]), MINED,
                                sorted(probes[1].heights))
        self.assertGreater(len(probes[0].heights), MINED)
        for node in (a, b):
            self.assertEqual(node.interrupt(), 0)


if __name__ == "__main__":
    testcase.main()
