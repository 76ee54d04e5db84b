"""Program entry: banner, config line, switch consistency, signal wait and exit status."""

import os
import re
import shutil
import socket
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from framework import testcase  # noqa: E402

BANNER = ("[Version] Tevrin node software: 0.1.7(20211117.2), p2p compatible: block version[1], "
          "transaction type [2], action kind [12], repair num [1]")
FAILED_HEAD = "-------- Tevrin Node Run Failed Error: --------"
FAILED_TAIL = "-------- Tevrin Node Run Failed end.   --------"
MINER_FIRST = "[Error Exit] [Config] open [minerserver] or [minerpool] must open [miner] first."
NOT_BOTH = "[Error Exit] [Config] Both [diamondminer] and [miner] cannot be turned on at the same time."


class EntryTest(testcase.NodeTestCase):
    def test_banner_config_line_and_clean_interrupt(self):
        node = self.new_node()
        path = node.config()
        node.start()
        node.wait_for_line(r"^\[Config\] Load ini config file:")
        self.assertEqual(node.lines[0], BANNER)
        self.assertRegex(node.lines[1], r'^\[Config\] Load ini config file: "' + re.escape(path)
                         + r'" at time:\d\d/\d\d \d\d:\d\d:\d\d$')
        # Start-up goes on to the network; the components' own threads may still print after the signal.
        node.wait_for_line(r"^\[P2P\] Start node ")
        self.assertTrue(node.alive())
        mark = len(node.lines)
        self.assertEqual(node.interrupt(), 0)
        self.assertIn("Got signal: SIGINT", node.lines[mark:])
        self.assertNotIn(FAILED_HEAD, node.output())

    def test_missing_config_file_is_no_error(self):
        node = self.new_node()
        missing = os.path.join(node.dir, "nowhere.ini")
        # Every key takes its default, the peer port 3331 too: looked at before the node takes it.
        default_port_taken = False
        try:
            socket.create_connection(("127.0.0.1", 3331), timeout=1).close()
            default_port_taken = True
        except OSError:
            pass
        # The default data folder goes under HOME, here the test's own folder.
        node.start(args=[missing], env=dict(os.environ, HOME=node.dir))
        node.wait_for_line(re.escape(missing))
        if default_port_taken:
            # Another program holds the default peer port: start-up reports it and stops there.
            node.wait_for_line(r"^Tevrin P2P listen port 3331 already be occupied")
            node.interrupt()
            return
        data = os.path.join(node.dir, ".tevrin_mainnet", "v7")
        node.wait_for_line(r'^\[BlockChain\] Block chain state data dir: "' + re.escape(data) + '"$')
        self.assertEqual(node.interrupt(), 0)
        self.assertNotIn(FAILED_HEAD, node.output())

    def test_switch_errors_between_banners_then_wait_and_exit_1(self):
        cases = [
            ({"minerserver": {"enable": "true"}}, MINER_FIRST),
            ({"minerpool": {"enable": "yes"}, "diamondminer": {"enable": "on"}}, MINER_FIRST),
            ({"miner": {"enable": "1"}, "diamondminer": {"enable": "true"}}, NOT_BOTH),
        ]
        for sections, message in cases:
            with self.subTest(message=message, sections=sections):
                node = self.new_node()
                node.config(sections=sections)
                node.start()
                index, _ = node.wait_for_line(re.escape(FAILED_TAIL))
                expected = ["", FAILED_HEAD, "", message, "", FAILED_TAIL]
                self.assertEqual(node.lines[index - 5:index + 1], expected)
                # The process stays until an interrupt arrives, then reports the failure.
                node.wait_for_line(r"^$", start=index + 1, timeout=5)
                time.sleep(0.5)
                self.assertTrue(node.alive())
                self.assertEqual(node.interrupt(), 1)
                self.assertEqual(node.lines[-1], "Got signal: SIGINT")

    def test_default_config_next_to_the_program(self):
        # A copy of the program in its own folder, started through PATH from elsewhere, reads the
        # tevrin.config.ini beside itself.
        node = self.new_node()
        bindir = os.path.join(node.dir, "bin")
        os.makedirs(bindir)
        binary = os.path.join(bindir, "tevrin-node")
        shutil.copy2(testcase.NODE_BINARY, binary)
        node.config_path = os.path.join(bindir, "tevrin.config.ini")
        node.config(sections={"minerserver": {"enable": "true"}})
        env = dict(os.environ, PATH=bindir + os.pathsep + os.environ.get("PATH", ""))
        node.start(args=[], cwd="/", env=env, binary="tevrin-node")
        node.wait_for_line(r'^\[Config\] Load ini config file: "' + re.escape(node.config_path) + '"')
        node.wait_for_line(re.escape(MINER_FIRST))
        self.assertEqual(node.interrupt(), 1)


if __name__ == "__main__":
    testcase.main()
