"""Program entry: options, the config file's path, banner, config line, warnings of unreadable values,
switch consistency, signal wait and exit status."""

import os
import re
import shutil
import signal
import socket
import subprocess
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

    def test_missing_default_config_file_is_no_error(self):
        # A copy of the program in a folder without tevrin.config.ini, started without an argument.
        node = self.new_node()
        bindir = os.path.join(node.dir, "bin")
        os.makedirs(bindir)
        binary = os.path.join(bindir, "tevrin-node")
        shutil.copy2(testcase.NODE_BINARY, binary)
        # Every key takes its default, the peer port 3331 too: looked at before the node takes it.
        default_port_taken = False
        try:
            socket.create_connection(("127.0.0.1", 3331), timeout=1).close()
            default_port_taken = True
        except OSError:
            pass
        # The default data folder goes under HOME, here the test's own folder.
        node.start(args=[], binary=binary, env=dict(os.environ, HOME=node.dir))
        node.wait_for_line(re.escape(os.path.join(bindir, "tevrin.config.ini")))
        if default_port_taken:
            # Another program holds the default peer port: start-up reports it and stops there.
            node.wait_for_line(r"^Tevrin P2P listen port 3331 already be occupied")
            node.interrupt()
            return
        data = os.path.join(node.dir, ".tevrin_mainnet", "v7")
        node.wait_for_line(r'^\[BlockChain\] Block chain state data dir: "' + re.escape(data) + '"$')
        self.assertEqual(node.interrupt(), 0)
        self.assertNotIn(FAILED_HEAD, node.output())

    def test_named_config_file_that_does_not_exist_exits_1(self):
        node = self.new_node()
        bindir = os.path.dirname(testcase.NODE_BINARY)
        cases = [
            ("nowhere.ini", f'[Config Error] config file "nowhere.ini" not found (looked for '
                            f'{os.path.join(node.dir, "nowhere.ini")} and {os.path.join(bindir, "nowhere.ini")}).'),
            (os.path.join(node.dir, "absent.ini"),
             f'[Config Error] config file "{os.path.join(node.dir, "absent.ini")}" not found.'),
        ]
        for argument, message in cases:
            with self.subTest(argument=argument):
                run = self.run_to_exit([argument], cwd=node.dir, home=node.dir)
                self.assertEqual(run.returncode, 1, run.stdout)
                self.assertEqual(run.stdout.splitlines(), [BANNER, message])
        # Nothing ran on defaults: no data folder was made.
        self.assertFalse(os.path.exists(os.path.join(node.dir, ".tevrin_mainnet")))

    def test_relative_config_path_in_the_current_folder_first(self):
        # The checkout's layout: build/bin/tevrin-node started from the checkout's folder with
        # config/x.ini reads the file of the current folder, not build/bin/config/x.ini.
        node = self.new_node()
        bindir = os.path.join(node.dir, "build", "bin")
        os.makedirs(bindir)
        os.makedirs(os.path.join(node.dir, "config"))
        os.makedirs(os.path.join(bindir, "config"))
        binary = os.path.join(bindir, "tevrin-node")
        shutil.copy2(testcase.NODE_BINARY, binary)
        in_cwd = os.path.join(node.dir, "config", "x.ini")
        beside = os.path.join(bindir, "config", "x.ini")
        only_beside = os.path.join(bindir, "config", "y.ini")
        # Each file gives a different switch error, so the line shows which one was read.
        for path, sections in ((in_cwd, {"minerserver": {"enable": "true"}}),
                               (beside, {"miner": {"enable": "true"}, "diamondminer": {"enable": "true"}}),
                               (only_beside, {"miner": {"enable": "true"}, "diamondminer": {"enable": "true"}})):
            node.config_path = path
            node.config(sections=sections)
        cases = [("config/x.ini", in_cwd, MINER_FIRST), ("config/y.ini", only_beside, NOT_BOTH)]
        for argument, path, message in cases:
            with self.subTest(argument=argument):
                run = self.new_node()
                run.start(args=[argument], cwd=node.dir, binary=binary, env=dict(os.environ, HOME=node.dir))
                run.wait_for_line(r'^\[Config\] Load ini config file: "' + re.escape(path) + '"')
                run.wait_for_line(re.escape(message))
                self.assertEqual(run.interrupt(), 1)

    def test_help_version_and_unknown_option(self):
        node = self.new_node()
        for option in ("-h", "--help"):
            with self.subTest(option=option):
                run = self.run_to_exit([option], cwd=node.dir, home=node.dir)
                self.assertEqual(run.returncode, 0, run.stderr)
                self.assertTrue(run.stdout.startswith("Usage: tevrin-node [CONFIG_FILE]\n"), run.stdout)
                self.assertIn("config/tevrin.config.ini", run.stdout)
                self.assertEqual(run.stderr, "")
        run = self.run_to_exit(["--version"], cwd=node.dir, home=node.dir)
        self.assertEqual((run.returncode, run.stdout, run.stderr), (0, BANNER + "\n", ""))
        for option in ("--verbose", "-x", "-"):
            with self.subTest(option=option):
                run = self.run_to_exit([option], cwd=node.dir, home=node.dir)
                self.assertEqual(run.returncode, 2, run.stdout)
                self.assertEqual(run.stdout, "")
                self.assertTrue(run.stderr.startswith(f'unknown option "{option}"\n\nUsage: tevrin-node'),
                                run.stderr)
        # None of them took the option for a config path and ran on defaults.
        self.assertFalse(os.path.exists(os.path.join(node.dir, ".tevrin_mainnet")))

    def test_unreadable_values_warn_and_take_the_default(self):
        # A misspelled switch stays off: the worker server then needs a miner that is not there.
        node = self.new_node()
        node.config(sections={"miner": {"enable": "ture"}, "minerserver": {"enable": "true"}})
        node.start()
        node.wait_for_line(re.escape(
            '[Config Warning] [miner] enable = "ture" is not a boolean (true, false, yes, no, on, off, 1 or 0); '
            'the default false is taken instead.'))
        node.wait_for_line(re.escape(MINER_FIRST))
        self.assertEqual(node.interrupt(), 1)

        # A peer port that is not a number takes the default 3331, read twice and warned about once.
        node = self.new_node()
        node.config(sections={"p2p": {"listen_port": "abc"}})
        node.start(env=dict(os.environ, HOME=node.dir))
        warning = re.escape('[Config Warning] [p2p] listen_port = "abc" is not a port number (an integer up to '
                            '65535); the default 3331 is taken instead.')
        node.wait_for_line(warning)
        _, m = node.wait_for_line(r"^\[P2P\] Start node .* listen port (\d+)\.$|"
                                  r"^Tevrin P2P listen port (\d+) already be occupied")
        self.assertEqual(m.group(1) or m.group(2), "3331")
        self.assertEqual(node.count_lines(warning), 1)
        node.interrupt()

    def test_sigterm_ends_like_an_interrupt(self):
        node = self.new_node()
        node.config()
        node.start()
        node.wait_for_line(r"^\[P2P\] Start node ")
        node.proc.send_signal(signal.SIGTERM)
        self.assertEqual(node.wait_exit(), 0)
        self.assertEqual(node.count_lines(r"Got signal: SIGTERM$"), 1)

        node = self.new_node()
        node.config(sections={"minerserver": {"enable": "true"}})
        node.start()
        node.wait_for_line(re.escape(FAILED_TAIL))
        node.proc.send_signal(signal.SIGTERM)
        self.assertEqual(node.wait_exit(), 1)
        self.assertEqual(node.count_lines(r"Got signal: SIGTERM$"), 1)

    def run_to_exit(self, args, cwd, home):
        """Runs the node with the arguments to its own end (bounded); gives the completed process."""
        return subprocess.run([testcase.NODE_BINARY] + args, cwd=cwd, env=dict(os.environ, HOME=home),
                              stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=30)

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
                self.assertEqual(node.count_lines(r"Got signal: SIGINT$"), 1)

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
