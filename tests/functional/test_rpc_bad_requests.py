"""Every parameter error of the newer HTTP interface over a table of bad requests, and oversized and
malformed requests answered with errors while the node keeps serving and mining."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from framework import http, rpcnodes, testcase  # noqa: E402

KEY = rpcnodes.MINER_PRIKEY
ADDR = rpcnodes.MINER_ADDRESS
HASH = "00" * 32

# (route, parameters, errmsg)
BAD_REQUESTS = [
    ("/query", {}, "param 'action' must give."),
    ("/query", {"action": "Balances"}, "not find action <Balances>."),
    ("/submit", {"action": "accounts"}, "not find action <accounts>."),
    ("/create", {"action": "value_transfer_tx"}, "param main_prikey must give"),
    ("/create", {"action": "value_transfer_tx", "main_prikey": KEY[1:]}, "param main_prikey length error"),
    ("/create", {"action": "value_transfer_tx", "main_prikey": "0x" + "x" * 64}, "param main_prikey format error"),
    ("/create", {"action": "value_transfer_tx", "main_prikey": KEY}, "param fee must give"),
    ("/create", {"action": "value_transfer_tx", "main_prikey": KEY, "fee": "x"}, "param fee format error"),
    ("/create", {"action": "value_transfer_tx", "main_prikey": KEY, "fee": "ㄜ1:244", "timestamp": "9999999999"},
     "param timestamp cant not over now"),
    ("/create", {"action": "value_transfer_tx", "main_prikey": KEY, "fee": "ㄜ1:244", "transfer_kind": "TEVRIN"},
     "not find transfer_kind <TEVRIN>"),
    ("/create", {"action": "value_transfer_tx", "main_prikey": KEY, "fee": "ㄜ1:244", "transfer_kind": "tevrin"},
     "param amount must give"),
    ("/create", {"action": "value_transfer_tx", "main_prikey": KEY, "fee": "ㄜ1:244", "transfer_kind": "tevrin",
                 "amount": "one"}, "param amount format error"),
    ("/create", {"action": "value_transfer_tx", "main_prikey": KEY, "fee": "ㄜ1:244", "transfer_kind": "tevrin",
                 "amount": "ㄜ1:248"}, "param to_address must give"),
    ("/create", {"action": "value_transfer_tx", "main_prikey": KEY, "fee": "ㄜ1:244", "transfer_kind": "satoshi",
                 "amount": "-5"}, "param amount error"),
    ("/create", {"action": "value_transfer_tx", "main_prikey": KEY, "fee": "ㄜ1:244", "transfer_kind": "diamond"},
     "param diamonds must give"),
    ("/create", {"action": "value_transfer_tx", "main_prikey": KEY, "fee": "ㄜ1:244", "transfer_kind": "diamond",
                 "diamonds": "WTYUIA", "diamond_owner_prikey": "0x12"}, "param main_prikey length error"),
    ("/operate", {"action": "raise_tx_fee"}, "param fee_prikey must give"),
    ("/operate", {"action": "raise_tx_fee", "fee_prikey": KEY + "0"}, "param fee_prikey length error"),
    ("/operate", {"action": "raise_tx_fee", "fee_prikey": "z" * 64}, "param fee_prikey format error"),
    ("/operate", {"action": "raise_tx_fee", "fee_prikey": KEY}, "param fee must give"),
    ("/operate", {"action": "raise_tx_fee", "fee_prikey": KEY, "fee": "1"}, "param fee format error"),
    ("/operate", {"action": "raise_tx_fee", "fee_prikey": KEY, "fee": "ㄜ2:244", "txhash": HASH[2:]},
     "param 'txhash' error"),
    ("/operate", {"action": "raise_tx_fee", "fee_prikey": KEY, "fee": "ㄜ2:244", "txhash": HASH},
     "Not find transaction in txpool."),
    ("/query", {"action": "balances"}, "param address_list must give"),
    ("/query", {"action": "balances", "address_list": "," + ADDR}, "Address format error"),
    ("/query", {"action": "balances", "address_list": ",".join([ADDR] * 201)}, "address number cannot over 200"),
    ("/query", {"action": "diamond", "name": "abc"}, "param diamond format error"),
    ("/query", {"action": "diamond", "name": "ABCDEF"}, "param diamond <ABCDEF> is not diamond name"),
    ("/query", {"action": "diamond"}, "param name or number must give"),
    ("/query", {"action": "diamond", "name": "WTYUIA"}, "diamond not find"),
    ("/query", {"action": "channel", "id": "00" * 15}, "channel id format error"),
    ("/query", {"action": "channel", "id": "00" * 16}, "channel not find"),
    ("/query", {"action": "block_intro", "hash": "00" * 31}, "param <hash> format error"),
    ("/query", {"action": "block_intro", "height": "99999999"}, "block is not find"),
    ("/query", {"action": "vdns"}, "param diamond must give"),
    ("/query", {"action": "vdns", "diamond": "16777216"}, "diamond <16777216> not find."),
]


class BadRequestsTest(testcase.NodeTestCase):
    def test_parameter_errors_and_oversized_or_malformed_requests(self):
        node = rpcnodes.start(self)
        rpcnodes.wait_height(node, 1)
        port = node.rpc_port

        for route, params, errmsg in BAD_REQUESTS:
            with self.subTest(route=route, params=params):
                reply = http.get(port, route, params)
                self.assertEqual(reply.status, 200)
                self.assertEqual(reply.json(), {"ret": 1, "errmsg": errmsg})
        submitted = http.post(port, "/submit", "zz", {"action": "transaction", "hexbody": "1"}).json()
        self.assertEqual(submitted, {"ret": 1, "errmsg": "hex text has an invalid character at 0"})

        start_height = rpcnodes.height(node)
        broken = [
            (b"GET /query?action=last_block&pad=" + b"a" * 70000 + b" HTTP/1.1\r\nHost: a\r\n\r\n", 431),
            (b"POST /submit?action=transaction HTTP/1.1\r\nHost: a\r\nContent-Length: 5000000\r\n\r\n"
             + b"\0" * 5000000, 413),
            (b"NOT HTTP AT ALL\r\n\r\n", 400),
            (b"GET / HTTP/1.1\r\nBroken header line\r\n\r\n", 400),
        ]
        for raw, status in broken:
            with self.subTest(status=status, start=raw[:40]):
                reply = http.exchange(port, raw)
                self.assertEqual(reply.status, status)
                self.assertEqual(reply.json()["ret"], 1)
                self.assertEqual(http.get_json(port, "/"), {"ret": 0, "service": "tevrin node rpc"})
        # Still mining and serving.
        rpcnodes.wait_height(node, start_height + 1)
        self.assertTrue(node.alive())
        self.assertEqual(node.interrupt(), 0)


if __name__ == "__main__":
    testcase.main()
