"""A pool worker that is handed new work for every block of a peer and never answers does not make the
pool keep all that work: once newer work was sent, a report of an older piece counts nothing, while a
report of the newest counts."""

import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from framework import chain, poolnodes, testcase, workers  # noqa: E402

NEW_WORKS = 12  # pieces of work the silent worker leaves unanswered


class PoolWorkItemsTest(testcase.NodeTestCase):
    def test_work_older_than_the_latest_is_dropped(self):
        peer = chain.start(self, "peer", miner=True)
        node = poolnodes.start(self, boot=[peer])
        address = poolnodes.worker_address("silent")
        with workers.PoolMiner(node.pool_port, address) as silent:
            # Each block of the peer gives the pool a new template and the worker new work, in one period.
            works = [silent.next_work(timeout=60)]
            connection = silent.worker
            while len(works) <= NEW_WORKS:
                works.append(silent.next_work())
            self.assertIs(silent.worker, connection, "the pool closed the silent worker's connection")
            heights = [workers.head_fields(work[3])[0] for work in works]
            self.assertEqual(heights, sorted(set(heights)))

            for work in works[:-1]:
                silent.report(0, work)
            silent.ping()
            self.assertIs(silent.worker, connection)
            # The first request of the list builds it afresh.
            self.assertEqual(int(poolnodes.console_row(node, address)["realtime_power"]), 0)

            # The newest work counts; a block of the peer may make it old first, so the latest is reported.
            reported = []
            deadline = time.monotonic() + 60
            while True:
                if silent.work not in reported:
                    silent.report(0, silent.work)
                    reported.append(silent.work)
                silent.ping()
                if int(poolnodes.console_row(node, address)["realtime_power"]) > 0:
                    break
                self.assertLess(time.monotonic(), deadline, "a report of the newest work never counted")
                time.sleep(poolnodes.CONSOLE_POLL)
            self.assertIs(silent.worker, connection)
        for each in (node, peer):
            self.assertEqual(each.interrupt(), 0)


if __name__ == "__main__":
    testcase.main()
