// Creation of accounts and transfer transactions, submission and the fee raise, through the routes.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/actions/diamond_actions.hpp"
#include "core/actions/transfer_actions.hpp"
#include "core/sys/clock.hpp"
#include "core/transactions/dispatch.hpp"
#include "core/transactions/transaction_2_simple.hpp"
#include "service/rpc/rpc_fixture.hpp"
#include "support/hex.hpp"

namespace tevrin::service::rpc {
namespace {

using Params = std::vector<std::pair<std::string, std::string>>;
using core::transactions::Transaction_2_Simple;

// Only the values go through Q. The route, the action and the keys are joined as given, so they
// must already be fit for a URL.
std::string Query(const std::string& route, const std::string& action, const Params& params) {
    std::string out = route + "?action=" + action;
    for (const auto& [k, v] : params) out += "&" + k + "=" + Q(v);
    return out;
}

class RpcCreateTest : public RpcTest {
  protected:
    void SetUp() override {
        RpcTest::SetUp();
        // The refused fee raise further down counts from this balance: 100 coins less the one
        // being transferred leaves the 99 in its message.
        Fund(main.Address, 100);
    }
    // Parameters of a coin transfer of one coin from `main` to `to`, with changes.
    Params Coins(Params changes = {}) const {
        // Amounts are written as a number and a power of ten: with "ㄜ1:248" as one coin, the fee
        // "ㄜ1:244" is 0.0001 of a coin.
        Params p = {{"main_prikey", main.PrivateKey.ToHex()},
                    {"fee", "ㄜ1:244"},
                    {"transfer_kind", "tevrin"},
                    {"amount", "ㄜ1:248"},
                    {"to_address", to.AddressReadable}};
        // A change overwrites the value of a key that is already there and keeps its position; an
        // unknown key is appended. The list therefore never gains a second value for a default
        // key, which the route might read differently.
        for (auto& [k, v] : changes) {
            bool replaced = false;
            for (auto& [pk, pv] : p) {
                if (pk == k) {
                    pv = v;
                    replaced = true;
                }
            }
            if (!replaced) p.emplace_back(k, v);
        }
        // Dropping comes after the merge, so "(drop)" works as a value for any default parameter
        // and turns it into a missing one, which is not the same as an empty one.
        std::erase_if(p, [](const auto& kv) { return kv.second == "(drop)"; });
        return p;
    }
    // The transaction that value_transfer_tx built, parsed from its "body".
    std::shared_ptr<Transaction_2_Simple> Built(const nlohmann::json& reply) {
        // The fallback -1 makes a reply without "ret" fail as well, instead of passing for
        // success.
        EXPECT_EQ(reply.value("ret", -1), 0) << reply.dump();
        core::sys::Bytes body;
        EXPECT_TRUE(core::sys::FromHex(reply.value("body", ""), body));
        auto parsed = core::transactions::ParseTransaction(body, 0);
        EXPECT_TRUE(parsed.ok()) << parsed.error().text();
        if (!parsed.ok()) return nullptr;
        auto trs = std::dynamic_pointer_cast<Transaction_2_Simple>(parsed->first);
        EXPECT_NE(trs, nullptr);
        // The reply's hashes and timestamp are compared with values taken from the parsed body, so
        // the fields shown and the bytes to submit must describe the same transaction. The
        // signatures are checked on the parsed copy too.
        if (trs) {
            EXPECT_EQ(reply.value("hash", ""), trs->Hash().ToHex());
            EXPECT_EQ(reply.value("hash_with_fee", ""), trs->HashWithFee().ToHex());
            EXPECT_EQ(reply.value("timestamp", uint64_t{0}), trs->GetTimestamp());
            auto verified = trs->VerifyAllNeedSigns();
            EXPECT_TRUE(verified.ok() && *verified) << verified.error().text();
        }
        // Null when the body does not parse or is another transaction type. The failures above are
        // non-fatal, so callers must assert on the pointer before they use it.
        return trs;
    }
    // Submits a built transaction's body; gives the reply.
    nlohmann::json Submit(const std::string& hex_body) {
        // "hexbody" tells the route to decode the body as hex text; without it the body is taken
        // as raw transaction bytes.
        return Parse(Post("/submit?action=transaction&hexbody=1", hex_body), "submit");
    }

    const core::account::Account main = testing::TestAccount(1);
    const core::account::Account to = testing::TestAccount(2);
    // Neither sender nor receiver. It serves as a diamond owner who has to sign beside the payer,
    // and as the wrong key in the fee raise.
    const core::account::Account owner = testing::TestAccount(3);
};

TEST_F(RpcCreateTest, AccountsAreNewKeyPairsThatNoCacheKeeps) {
    // A missing, zero or unreadable number gives one account, and 200 is the most. The two huge
    // values, 2^64-1 and 2^63, would both be negative as signed 64-bit numbers, and they give one
    // account like zero does, not 200.
    const std::vector<std::pair<std::string, size_t>> cases = {
        {"", 1},
        {"&number=0", 1},
        {"&number=18446744073709551615", 1},
        {"&number=9223372036854775808", 1},
        {"&number=x", 1},
        {"&number=5", 5},
        {"&number=200", 200},
        {"&number=500", 200},
    };
    // Shared by all the cases, so no key may repeat across requests either: 5 single accounts,
    // then 5, 200 and 200, make 410 different keys.
    std::set<std::string> keys;
    for (const auto& [param, count] : cases) {
        const testing::HttpReply reply = Get("/create?action=accounts" + param);
        EXPECT_EQ(reply.Header("cache-control"), "no-store") << param;
        const nlohmann::json body = Parse(reply, param);
        ASSERT_EQ(body.value("ret", -1), 0) << param;
        ASSERT_EQ(body["list"].size(), count) << param;
        for (const nlohmann::json& item : body["list"]) {
            core::sys::Bytes key;
            ASSERT_TRUE(core::sys::FromHex(item.value("prikey", ""), key));
            // The account is derived again from the returned private key, which proves that the
            // three fields of an item belong together.
            auto acc = core::account::GetAccountByPriviteKey(key);
            ASSERT_TRUE(acc.ok());
            EXPECT_EQ(item.value("address", ""), acc->AddressReadable);
            EXPECT_EQ(item.value("pubkey", ""), acc->PublicKey.ToHex());
            EXPECT_TRUE(keys.insert(item.value("prikey", "")).second) << "a key came twice";
        }
    }
    // Other replies are not marked.
    EXPECT_EQ(Get("/query?action=last_block").Header("cache-control"), "");
}

TEST_F(RpcCreateTest, TransferParameterErrors) {
    const std::string key = main.PrivateKey.ToHex();
    // An hour ahead leaves a wide margin, so the time the test itself takes cannot turn this into
    // a past timestamp.
    const std::string future = std::to_string(core::sys::UnixNow() + 3600);
    struct Case {
        Params changes;
        std::string errmsg;
    };
    // Every row alters a request that is otherwise valid, so the message can come only from what
    // was changed. "zz" in front of the shortened key keeps 64 characters and gets past the length
    // check. 64 times "f" is well-formed hex, but it lies above the order of the curve. One bad
    // name refuses a whole diamond list, and a blank list counts as missing.
    const std::vector<Case> cases = {
        {{{"main_prikey", "(drop)"}}, "param main_prikey must give"},
        {{{"main_prikey", "0x"}}, "param main_prikey must give"},
        {{{"main_prikey", key.substr(1)}}, "param main_prikey length error"},
        {{{"main_prikey", "zz" + key.substr(2)}}, "param main_prikey format error"},
        {{{"main_prikey", std::string(64, 'f')}}, "invalid private key, >=N"},
        {{{"fee", "(drop)"}}, "param fee must give"},
        {{{"fee", "1 coin"}}, "param fee format error"},
        {{{"fee", "0.5"}}, "param fee format error"},  // mei text without unitmei
        {{{"timestamp", future}}, "param timestamp cant not over now"},
        {{{"transfer_kind", "Tevrin"}}, "not find transfer_kind <Tevrin>"},
        {{{"transfer_kind", "(drop)"}}, "not find transfer_kind <>"},
        {{{"amount", "(drop)"}}, "param amount must give"},
        {{{"amount", "ㄜ1"}}, "param amount format error"},
        {{{"to_address", "(drop)"}}, "param to_address must give"},
        {{{"to_address", "1NotAnAddress"}}, "Address format error"},
        {{{"transfer_kind", "satoshi"}, {"amount", "-5"}}, "param amount error"},
        {{{"transfer_kind", "satoshi"}, {"amount", "0"}}, "param amount error"},
        {{{"transfer_kind", "diamond"}}, "param diamonds must give"},
        {{{"transfer_kind", "diamond"}, {"diamonds", " "}}, "param diamonds must give"},
        {{{"transfer_kind", "diamond"}, {"diamonds", "WTYUIA,ABCDEF"}}, "<ABCDEF> not a valid diamond name"},
        {{{"transfer_kind", "diamond"}, {"diamonds", "WTYUIA"}, {"diamond_owner_prikey", "abc"}},
         "param main_prikey length error"},
        {{{"transfer_kind", "diamond"},
          {"diamonds", "WTYUIA"},
          {"diamond_owner_prikey", std::string(64, 'x')}},
         "param main_prikey format error"},
    };
    for (const Case& c : cases) {
        const Params p = Coins(c.changes);
        EXPECT_EQ(ErrorOf(Query("/create", "value_transfer_tx", p)), c.errmsg) << c.errmsg;
    }
}

TEST_F(RpcCreateTest, CoinTransferIsSignedAndNotSubmitted) {
    struct Case {
        Params changes;
        const char* amount_fin;  // the action's amount in fin text
        const char* fee_fin;
    };
    // With "unitmei" the texts are plain decimals counted in coins: 2.5 becomes 25 with exponent
    // 247, and 0.0001 becomes 1 with exponent 244.
    const std::vector<Case> cases = {
        {{}, "ㄜ1:248", "ㄜ1:244"},
        {{{"unitmei", "1"}, {"amount", "2.5"}, {"fee", "0.0001"}}, "ㄜ25:247", "ㄜ1:244"},
        {{{"timestamp", "1600000000"}}, "ㄜ1:248", "ㄜ1:244"},
    };
    for (const Case& c : cases) {
        const auto trs = Built(GetJson(Query("/create", "value_transfer_tx", Coins(c.changes))));
        ASSERT_NE(trs, nullptr);
        EXPECT_EQ(trs->MainAddress, main.Address);
        EXPECT_EQ(trs->Fee.ToFinString(), c.fee_fin);
        ASSERT_EQ(trs->Actions.size(), 1u);
        auto* action = dynamic_cast<core::actions::Action_1_SimpleToTransfer*>(trs->Actions[0].get());
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(action->ToAddress, to.Address);
        EXPECT_EQ(action->Amount.ToFinString(), c.amount_fin);
        // The number of changes picks out the timestamp row, the only one with exactly one change.
        // A new row with a single change of another kind would wrongly land in this branch.
        if (c.changes.size() == 1) {
            EXPECT_EQ(trs->GetTimestamp(), 1600000000u);  // a past time is kept as given
        } else {
            EXPECT_NEAR(static_cast<double>(trs->GetTimestamp()), static_cast<double>(core::sys::UnixNow()),
                        5);
        }
    }
    // Creating a transaction only returns it; nothing reaches the pool until the client submits
    // the body.
    EXPECT_EQ(pool.Count(), 0u);
}

TEST_F(RpcCreateTest, SatoshiAndDiamondTransfersPickTheirKinds) {
    // The "0x" prefix also shows that the owner key goes through the same prefix removal as the
    // main key.
    const std::string other_key = "0x" + owner.PrivateKey.ToHex();
    struct Case {
        Params changes;
        uint16_t kind;
        const core::fields::Bytes21* from;  // kind 6 only
    };
    // One diamond owned by the payer gives kind 5, also when the payer's own key is passed as the
    // owner key. Several diamonds, or an owner other than the payer, give kind 6, which names its
    // sender explicitly.
    const std::vector<Case> cases = {
        {{{"transfer_kind", "satoshi"}, {"amount", "700"}}, 8, nullptr},
        {{{"transfer_kind", "diamond"}, {"diamonds", " WTYUIA "}}, 5, nullptr},
        {{{"transfer_kind", "diamond"},
          {"diamonds", "WTYUIA"},
          {"diamond_owner_prikey", main.PrivateKey.ToHex()}},
         5,
         nullptr},
        {{{"transfer_kind", "diamond"}, {"diamonds", "WTYUIA,HXVMEK"}}, 6, &main.Address},
        {{{"transfer_kind", "diamond"}, {"diamonds", "WTYUIA"}, {"diamond_owner_prikey", other_key}},
         6,
         &owner.Address},
    };
    for (const Case& c : cases) {
        const auto trs = Built(GetJson(Query("/create", "value_transfer_tx", Coins(c.changes))));
        ASSERT_NE(trs, nullptr);
        ASSERT_EQ(trs->Actions.size(), 1u);
        // The kind is compared first because each cast below passes silently over an action of
        // another type; without this check a wrong kind would skip its field checks unnoticed.
        EXPECT_EQ(trs->Actions[0]->Kind(), c.kind);
        if (auto* a8 = dynamic_cast<core::actions::Action_8_SimpleSatoshiTransfer*>(trs->Actions[0].get())) {
            EXPECT_EQ(a8->Amount.value, 700u);
            EXPECT_EQ(a8->ToAddress, to.Address);
        }
        if (auto* a5 = dynamic_cast<core::actions::Action_5_DiamondTransfer*>(trs->Actions[0].get())) {
            // The blanks around the name in the request are gone from the stored diamond.
            EXPECT_EQ(a5->Diamond, core::fields::Bytes6(core::sys::AsBytes("WTYUIA")));
        }
        if (auto* a6 =
                dynamic_cast<core::actions::Action_6_OutfeeQuantityDiamondTransfer*>(trs->Actions[0].get())) {
            // Reads through the row's pointer, so every row that expects kind 6 has to set it.
            EXPECT_EQ(a6->FromAddress, *c.from);
            EXPECT_EQ(a6->ToAddress, to.Address);
            // The payer always signs. When the diamonds belong to someone else, the owner signs as
            // well, which makes two signatures.
            EXPECT_EQ(trs->Signs.size(), *c.from == main.Address ? 1u : 2u);
        }
    }
}

TEST_F(RpcCreateTest, SubmissionHandsTheTransactionToThePool) {
    const nlohmann::json built = GetJson(Query("/create", "value_transfer_tx", Coins()));
    const std::string hex = built.value("body", "");
    core::fields::Bytes32 hash(testing::Hex(built.value("hash", "")));

    EXPECT_EQ(Submit(hex).dump(), R"({"ret":0,"status":"success"})");
    ASSERT_NE(pool.CheckTxExistByHash(hash), nullptr);
    // Raw bytes, with trailing bytes ignored: the pool already holds it with that fee purity.
    const core::sys::Bytes raw = testing::Hex(hex + "ffff");
    // Sent without "hexbody", so the string is built from the bytes themselves and may hold zeros.
    // The fee has not changed, so the pool turns the repeat down.
    const nlohmann::json again =
        Parse(Post("/submit?action=transaction", std::string(raw.begin(), raw.end())), "raw submit");
    EXPECT_EQ(again.value("errmsg", ""),
              "already exist tx " + hash.ToHex() + " and fee purity more than or equal the new one.");

    struct Case {
        std::string body;
        std::string errmsg;
    };
    // Building succeeds although the address holds no satoshi: creation does not look at balances,
    // and the refusal comes at submission.
    const nlohmann::json satoshi = GetJson(
        Query("/create", "value_transfer_tx", Coins({{"transfer_kind", "satoshi"}, {"amount", "5"}})));
    // The rows fail at successive stages: two in the hex decoder, the empty body and the unknown
    // type 9 in the transaction parser, and the last in validation against the state.
    const std::vector<Case> cases = {
        {"abc", "hex text of odd length"},
        {"zz", "hex text has an invalid character at 0"},
        {"", "buf length over range"},
        {"09", "Cannot find Transaction type of 9"},
        // Unfunded: the main address holds no satoshi.
        {satoshi.value("body", ""),
         "Address " + main.AddressReadable + " satoshi 0 not enough, need at least 5."},
    };
    for (const Case& c : cases) {
        const nlohmann::json reply = Submit(c.body);
        EXPECT_EQ(reply.value("ret", -1), 1) << c.body;
        EXPECT_EQ(reply.value("errmsg", ""), c.errmsg) << c.body;
    }
    // Still just the first transaction: neither the repeat nor any refused body was added.
    EXPECT_EQ(pool.Count(), 1u);
}

TEST_F(RpcCreateTest, FeeRaiseReplacesOnlyWithAValidHigherFee) {
    const nlohmann::json built = GetJson(Query("/create", "value_transfer_tx", Coins()));
    ASSERT_EQ(Submit(built.value("body", "")).value("ret", -1), 0);
    const std::string hash = built.value("hash", "");
    const core::fields::Bytes32 key(testing::Hex(hash));
    // The pointer is kept for the whole test. Comparing it later shows whether the pool still
    // holds the very same object, not merely one with the same hash.
    const core::interfaces::TransactionPtr pooled = pool.CheckTxExistByHash(key);
    ASSERT_NE(pooled, nullptr);
    // A snapshot of the contents, since a pointer comparison alone would miss a change made in
    // place.
    const core::sys::Bytes pooled_bytes = *pooled->Serialize();

    // Builds the request target only and sends nothing; each caller decides how to fetch it.
    const auto raise = [&](Params p) { return Query("/operate", "raise_tx_fee", p); };
    const std::string fee_key = main.PrivateKey.ToHex();
    struct Case {
        Params params;
        std::string errmsg;
    };
    // Each row has one fault. The hash cut by two digits is one byte short, whereas the hash of
    // zeros is well-formed and fails only at the pool lookup. The "0x" form is accepted, so that
    // row gets as far as the fee comparison, where an equal fee is not enough. In the last row
    // 1000 coins are the ㄜ1:251 of the message, against the 99 left after the transfer.
    const std::vector<Case> cases = {
        {{{"fee", "ㄜ2:244"}, {"txhash", hash}}, "param fee_prikey must give"},
        {{{"fee_prikey", fee_key + "a"}, {"fee", "ㄜ2:244"}, {"txhash", hash}},
         "param fee_prikey length error"},
        {{{"fee_prikey", "g" + fee_key.substr(1)}, {"fee", "ㄜ2:244"}, {"txhash", hash}},
         "param fee_prikey format error"},
        {{{"fee_prikey", fee_key}, {"txhash", hash}}, "param fee must give"},
        {{{"fee_prikey", fee_key}, {"fee", "two"}, {"txhash", hash}}, "param fee format error"},
        {{{"fee_prikey", fee_key}, {"fee", "ㄜ2:244"}, {"txhash", hash.substr(2)}}, "param 'txhash' error"},
        {{{"fee_prikey", fee_key}, {"fee", "ㄜ2:244"}}, "param 'txhash' error"},
        {{{"fee_prikey", fee_key}, {"fee", "ㄜ2:244"}, {"txhash", std::string(64, '0')}},
         "Not find transaction in txpool."},
        {{{"fee_prikey", owner.PrivateKey.ToHex()}, {"fee", "ㄜ2:244"}, {"txhash", hash}},
         "Tx fee address password error: need " + main.AddressReadable + " but got " + owner.AddressReadable},
        {{{"fee_prikey", fee_key}, {"fee", "ㄜ1:244"}, {"txhash", "0x" + hash}},
         "already exist tx " + hash + " and fee purity more than or equal the new one."},
        // More than the main address holds: validation refuses the copy.
        {{{"fee_prikey", fee_key}, {"fee", "ㄜ1000:248"}, {"txhash", hash}},
         "address " + main.AddressReadable + " balance ㄜ99:248 not enough， need ㄜ1:251."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ErrorOf(raise(c.params)), c.errmsg);
        // Every refusal leaves the pooled transaction as it was.
        ASSERT_EQ(pool.CheckTxExistByHash(key), pooled) << c.errmsg;
        EXPECT_EQ(*pooled->Serialize(), pooled_bytes) << c.errmsg;
        EXPECT_EQ(pooled->GetFee().ToFinString(), "ㄜ1:244");
    }

    // 0.0002 of a coin is ㄜ2:244, twice the pooled fee, so the replacement goes through.
    const nlohmann::json ok =
        GetJson(raise({{"fee_prikey", fee_key}, {"fee", "0.0002"}, {"unitmei", "true"}, {"txhash", hash}}));
    EXPECT_EQ(ok.dump(), R"({"ret":0,"status":"success"})");
    const core::interfaces::TransactionPtr raised = pool.CheckTxExistByHash(key);
    ASSERT_NE(raised, nullptr);
    EXPECT_EQ(raised->GetFee().ToFinString(), "ㄜ2:244");
    // The hash does not depend on the fee, so the raised copy takes the place of the old one under
    // the same key. The hash with fee is the one that differs.
    EXPECT_EQ(raised->Hash(), key);
    // A new fee needs a new signature, so this would fail if the copy still carried only the old
    // one.
    auto verified = raised->VerifyAllNeedSigns();
    EXPECT_TRUE(verified.ok() && *verified);
    EXPECT_EQ(pooled->GetFee().ToFinString(), "ㄜ1:244");  // the old object was never changed
}

}  // namespace
}  // namespace tevrin::service::rpc
