"""A node mining at the lowest difficulty with the newer HTTP interface on: the queries agree with the
mined blocks, and a coin transfer built, submitted and mined moves the balances and is found by the
value-transfer scan; unfunded satoshi and diamond transfers are refused."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from framework import http, rpcnodes, testcase  # noqa: E402

FEE = "ㄜ1:244"


class MiningQueriesTest(testcase.NodeTestCase):
    def test_queries_agree_with_mined_blocks_and_a_transfer_moves_balances(self):
        node = rpcnodes.start(self)
        top = rpcnodes.wait_height(node, 3)

        # Every mined block pays the configured address the reward of its height.
        hashes = {}
        for h in range(1, top + 1):
            intro = rpcnodes.query(node, "block_intro", height=h)
            self.assertEqual(intro["ret"], 0, intro)
            self.assertEqual(intro["height"], h)
            self.assertEqual(intro["coinbase"], {"address": rpcnodes.MINER_ADDRESS, "reward": "ㄜ1:248"})
            self.assertEqual(rpcnodes.query(node, "block_intro", height=h, unitmei=1)["coinbase"]["reward"], "1")
            if h > 1:
                self.assertEqual(intro["prev_hash"], hashes[h - 1])
            hashes[h] = intro["hash"]
            by_hash = rpcnodes.query(node, "block_intro", hash=intro["hash"])
            self.assertEqual(by_hash, intro)

        # last_block, balances and total_supply agree at one height.
        def read_all():
            return (rpcnodes.query(node, "last_block", info=1),
                    rpcnodes.query(node, "balances", address_list=rpcnodes.MINER_ADDRESS, unitmei=1),
                    rpcnodes.query(node, "total_supply"))
        h, (last, balances, supply) = rpcnodes.steady(node, read_all)
        self.assertEqual(last["height"], h)
        self.assertEqual(last["hash"], rpcnodes.query(node, "block_intro", height=h)["hash"])
        self.assertEqual(balances["list"], [{"diamond": 0, "satoshi": 0, "tevrin": str(h)}])
        # Whole coins are JSON integers: 3, never 3.0.
        raw = http.get(node.rpc_port, "/query", {"action": "total_supply"}).body.decode()
        self.assertRegex(raw, r'"block_reward":\d+[,}]')
        self.assertIsInstance(supply["block_reward"], int)
        self.assertGreaterEqual(supply["block_reward"], h)
        self.assertEqual(supply["current_circulation"], supply["block_reward"])

        # A coin transfer to a new account.
        fresh = http.get_json(node.rpc_port, "/create", {"action": "accounts"})["list"][0]
        built = http.get_json(node.rpc_port, "/create", {
            "action": "value_transfer_tx", "main_prikey": rpcnodes.MINER_PRIKEY, "fee": FEE,
            "transfer_kind": "tevrin", "amount": "ㄜ1:248", "to_address": fresh["address"]})
        self.assertEqual(built["ret"], 0, built)
        submitted = http.post(node.rpc_port, "/submit", built["body"],
                              {"action": "transaction", "hexbody": "1"}).json()
        self.assertEqual(submitted, {"ret": 0, "status": "success"})

        def received():
            got = rpcnodes.query(node, "balances", address_list=fresh["address"])["list"][0]
            return got["tevrin"] == "ㄜ1:248" and got
        http.wait_for(received, timeout=60, what="the transfer in a block")
        counts = [rpcnodes.query(node, "block_intro", height=x)["transaction_count"]
                  for x in range(top + 1, rpcnodes.height(node) + 1)]
        self.assertIn(1, counts)

        # The scan finds the transfer by its block position and by its hash.
        at = top + 1 + counts.index(1)
        scanned = rpcnodes.query(node, "scan_value_transfers", height=at, txposi=0)
        self.assertEqual(scanned["effective_actions"], [{"ai": 0, "to": fresh["address"], "tevrin": "ㄜ1:248"}])
        self.assertEqual((scanned["hash"], scanned["address"], scanned["feepay"], scanned["height"]),
                         (built["hash"], rpcnodes.MINER_ADDRESS, FEE, at))
        self.assertEqual(rpcnodes.query(node, "scan_value_transfers", txhash=built["hash"]), scanned)

        # Satoshi and diamonds the miner does not hold are refused at submission.
        for params, errmsg in [
                ({"transfer_kind": "satoshi", "amount": "5"},
                 f"Address {rpcnodes.MINER_ADDRESS} satoshi 0 not enough, need at least 5."),
                ({"transfer_kind": "diamond", "diamonds": "WTYUIA"}, "Diamond <WTYUIA> not exist.")]:
            built = http.get_json(node.rpc_port, "/create", dict(
                action="value_transfer_tx", main_prikey=rpcnodes.MINER_PRIKEY, fee=FEE,
                to_address=fresh["address"], **params))
            self.assertEqual(built["ret"], 0, built)
            refused = http.post(node.rpc_port, "/submit", bytes.fromhex(built["body"]),
                                {"action": "transaction"}).json()
            self.assertEqual(refused, {"ret": 1, "errmsg": errmsg})
        self.assertEqual(node.interrupt(), 0)


if __name__ == "__main__":
    testcase.main()
