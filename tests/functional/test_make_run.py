"""`make run` starts one node from the shipped example configuration, which mines on the local
processor into the folder run-data of the checkout. The node runs here from a copy of the checkout's
layout (build/bin and config) in a temporary folder, with only the peer port moved to a free one."""

import os
import re
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from framework import chain, testcase  # noqa: E402

CHECKOUT = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
SHIPPED_CONFIG = os.path.join(CHECKOUT, "config", "tevrin.config.ini")


class MakeRunTest(testcase.NodeTestCase):
    def test_the_make_run_command_and_the_shipped_config(self):
        dry = subprocess.run(["make", "-n", "run", "BUILD=build"], cwd=CHECKOUT, capture_output=True, text=True,
                             timeout=60)
        self.assertEqual(dry.returncode, 0, dry.stderr)
        self.assertIn(f"build/bin/tevrin-node {SHIPPED_CONFIG}", dry.stdout.splitlines())
        # `make run` builds the node alone; `make test` builds everything.
        builds = [line for line in dry.stdout.splitlines() if line.startswith("cmake --build")]
        self.assertEqual(len(builds), 1, dry.stdout)
        self.assertTrue(builds[0].endswith(" --target tevrin-node"), builds[0])
        dry_test = subprocess.run(["make", "-n", "test", "BUILD=build"], cwd=CHECKOUT, capture_output=True,
                                  text=True, timeout=60)
        self.assertEqual(dry_test.returncode, 0, dry_test.stderr)
        builds = [line for line in dry_test.stdout.splitlines() if line.startswith("cmake --build")]
        self.assertEqual(len(builds), 1, dry_test.stdout)
        self.assertNotIn("--target", builds[0])

        node = self.new_node("make-run")
        os.makedirs(os.path.join(node.dir, "build", "bin"))
        os.makedirs(os.path.join(node.dir, "config"))
        shutil.copy2(testcase.NODE_BINARY, os.path.join(node.dir, "build", "bin", "tevrin-node"))
        with open(SHIPPED_CONFIG, encoding="utf-8") as f:
            text = f.read()
        text, moved = re.subn(r"(?m)^listen_port = \d+$", f"listen_port = {node.p2p_port}", text)
        self.assertEqual(moved, 1)
        with open(os.path.join(node.dir, "config", "tevrin.config.ini"), "w", encoding="utf-8") as f:
            f.write(text)

        # HOME in the test's folder: were the config missed, the default data folder stays in there too.
        node.start(args=[os.path.join(node.dir, "config", "tevrin.config.ini")],
                   binary=os.path.join(node.dir, "build", "bin", "tevrin-node"),
                   env=dict(os.environ, HOME=node.dir))
        node.wait_for_line(chain.MINED_LINE, timeout=60)
        _, m = node.wait_for_line(r'^\[BlockChain\] Block chain state data dir: "(.*)"$')
        self.assertEqual(m.group(1), os.path.join(node.dir, "run-data", "v7"))
        self.assertTrue(os.path.isdir(os.path.join(node.dir, "run-data", "v7")))
        self.assertEqual(node.interrupt(), 0)


if __name__ == "__main__":
    testcase.main()
