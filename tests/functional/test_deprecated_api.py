"""A node mining at the lowest difficulty with the older HTTP interface on: the home page on "/" (and on
other paths), the hash-rate queries, a transfer taken on "/operatehex", mined and then seen by the balance
and last-block queries, and the WebSocket block feed serving the stored blocks from height 1 in batches
until "endblocks"."""

import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from framework import http, rpcnodes, testcase  # noqa: E402
from framework.websocket import WebSocket  # noqa: E402

FEED_LINE = r"^send block data by websocket, size: (\d+) blocknum (\d+) ~ (\d+)$"
FEE = "ㄜ1:244"
HEAD_SIZE = 79  # bytes of a block head, version byte first


class DeprecatedApiTest(testcase.NodeTestCase):
    def test_home_queries_operate_and_block_feed(self):
        node = rpcnodes.start_deprecated(self, name="old")
        port = node.deprecated_port
        top = rpcnodes.wait_height(node, 3)

        # The home page, also on a path no route takes.
        home = http.get(port, "/")
        self.assertEqual(home.status, 200)
        page = home.body.decode()
        self.assertRegex(page, r"^<html>height: \d+, tx: \d+, hash: [0-9a-f]{64}, difficulty: \d+, create_time: "
                               r"\d{4}/\d\d/\d\d \d\d:\d\d:\d\d, diamond number: 0\n\n<br><br> ")
        self.assertIn("block average time, last year: 00:00 ( 0s/300s = 0.00)", page)
        self.assertRegex(page, r"\n\n<br><br> txpool length: \d+, size: [0-9.]+kb, diamond: \n\n<br><br> ")
        self.assertTrue(page.endswith("\n\n<br><br> </html>"))
        self.assertTrue(http.get(port, "/nosuch").body.decode().startswith("<html>height: "))

        # Queries: dispatch errors as plain text, figures as JSON.
        self.assertEqual(http.get(port, "/query").body, b"must action")
        self.assertEqual(http.get(port, "/query", {"action": "nosuch"}).body, b"not find action")
        rate = http.get(port, "/query", {"action": "hashrate"})
        self.assertEqual(rate.header("content-type"), "text/json;charset=utf-8")
        self.assertEqual(rate.header("access-control-allow-origin"), "*")
        rate = rate.json()
        self.assertRegex(rate["target_hashrate"], r"^\d+$")
        self.assertRegex(rate["target_show"], r"H/s$")
        power = http.get(port, "/query", {"action": "powpower"}).json()
        if rpcnodes.height(node) < 72:  # the power needs a quarter period behind the tip
            self.assertEqual(set(power), {"err"})
        else:
            self.assertEqual(set(power), {"power", "show"})
        charts = http.get(port, "/query", {"action": "hashrate_charts"}).json()
        self.assertEqual(charts, {"historys": [], "days30": []})
        v3 = http.get(port, "/query", {"action": "hashrate_charts_v3"}).json()
        self.assertEqual(v3["days30"], [])
        self.assertEqual(v3["ret"], 0)

        # A transfer built by the newer interface, submitted on "/operatehex" with extra bytes behind it.
        fresh = http.get_json(node.rpc_port, "/create", {"action": "accounts"})["list"][0]
        built = http.get_json(node.rpc_port, "/create", {
            "action": "value_transfer_tx", "main_prikey": rpcnodes.MINER_PRIKEY, "fee": FEE,
            "transfer_kind": "tevrin", "amount": "ㄜ1:248", "to_address": fresh["address"]})
        self.assertEqual(built["ret"], 0, built)
        self.assertEqual(http.post(port, "/operatehex", "000000").body, b"body length less than 4")
        added = http.post(port, "/operatehex", "00000001" + built["body"] + "00ff")
        self.assertEqual(added.json(), {"success": "Transaction add to MemTxPool successfully !",
                                        "txhash": built["hash"]})
        again = http.post(port, "/operatehex", "00000001" + built["body"]).body.decode()
        self.assertTrue(again.startswith("Transaction Add to MemTxPool error: \n"), again)

        def received():
            got = rpcnodes.query(node, "balances", address_list=fresh["address"])["list"][0]
            return got["tevrin"] == "ㄜ1:248" and got
        http.wait_for(received, timeout=60, what="the transfer in a block")

        # The ledger and block queries read the same chain as the newer interface.
        balance = http.get(port, "/query", {"action": "balance", "address": fresh["address"]}).json()
        self.assertEqual(balance, {"amounts": "ㄜ1:248", "satoshis": "0", "diamonds": "0", "total": "ㄜ1:248",
                                   "satoshi": "0", "diamond": "0"})

        def last_heights():
            return http.get(port, "/query", {"action": "lastblock"}).json()["height"]
        h, old_height = rpcnodes.steady(node, last_heights)
        self.assertEqual(old_height, h)

        # The block feed: batches from height 1 on, each followed by a request for the next height.
        ws = WebSocket(port)
        self.assertEqual(ws.status, 101)
        ws.send_text("getblocks")  # ignored
        start, batches, line_from = 1, 0, 0
        while True:
            ws.send_text(f"getblocks {start}")
            opcode, payload = ws.receive()
            self.assertEqual(opcode, 2)
            if payload == b"endblocks":
                break
            index, m = node.wait_for_line(FEED_LINE, start=line_from)
            line_from = index + 1
            size, first, after = (int(g) for g in m.groups())
            self.assertEqual((first, len(payload)), (start, 4 + size))
            self.assertEqual(struct.unpack(">I", payload[:4])[0], size)
            # Block `start` leads the batch: version 1, then its 5-byte height.
            self.assertEqual(payload[4], 1)
            self.assertEqual(int.from_bytes(payload[5:10], "big"), start)
            self.assertGreaterEqual(size, HEAD_SIZE * (after - first))
            if batches == 0:  # the chain is far below one batch's size
                self.assertGreater(after, top)
            start, batches = after, batches + 1
            self.assertLess(batches, 50)
        self.assertGreaterEqual(batches, 1)
        self.assertGreaterEqual(start, top + 1)
        opcode, _ = ws.receive()
        self.assertEqual(opcode, 8)  # closed after "endblocks"
        ws.close()
        self.assertEqual(node.interrupt(), 0)


if __name__ == "__main__":
    testcase.main()
