// The value-transfer scan of "/query" over a fake node: one stored block whose transactions carry
// coin, satoshi, diamond, channel and lending actions between known test accounts, found by height
// and position or by hash, filtered by the kind letters.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <string>
#include <vector>

#include "core/actions/btcmove_action.hpp"
#include "core/actions/channel_actions.hpp"
#include "core/actions/diamond_actions.hpp"
#include "core/actions/lending_actions.hpp"
#include "core/actions/transfer_actions.hpp"
#include "core/stores/lendings.hpp"
#include "service/rpc/rpc_fixture.hpp"
#include "support/hex.hpp"

namespace tevrin::service::rpc {
namespace {

using namespace tevrin::core::actions;
using core::fields::Amount;
using core::fields::NewAmountByUnit248;

// Checks which actions of a stored transaction are reported as value transfers, and with which
// members. The builder functions make five transactions; SetUp saves the lending records that
// repayments refer to, then stores the transactions behind a coinbase in one block, and the tests
// ask for them through Scan and ScanAt. In a reply "ai" is the action's index in its transaction,
// so the order of the push_back calls is part of every expected result. Adding or moving an action
// means renumbering the expectations.
constexpr uint64_t kScanHeight = 5;

// The readable form of the account whose raw address is TestAddress(i), so inputs and expected
// replies share one index.
std::string Addr(int i) { return testing::TestAccount(i).AddressReadable; }

// Reads an amount written as in the replies. The function returns a value, so a fatal ASSERT
// cannot be used in it; a bad text marks the test failed and yields an empty amount.
Amount Fin(const char* text) {
    auto amount = core::fields::NewAmountFromFinString(text);
    EXPECT_TRUE(amount.ok()) << text;
    return amount.ok() ? *amount : Amount();
}

core::fields::DiamondListMaxLen200 Names(std::vector<const char*> names) {
    core::fields::DiamondListMaxLen200 list;
    for (const char* name : names) list.Diamonds.emplace_back(core::sys::AsBytes(name));
    // The count is a field of its own beside the list and has to be set to match it.
    list.Count = static_cast<uint8_t>(list.Diamonds.size());
    return list;
}

// A new action of type A, filled by `fill`.
template <typename A>
core::interfaces::ActionPtr Make(const std::function<void(A&)>& fill) {
    // The object keeps its concrete type until its fields are filled, and becomes the interface
    // pointer on return. Callers must name A, as it cannot be deduced from a lambda passed for a
    // std::function.
    auto action = std::make_unique<A>();
    fill(*action);
    return action;
}

// The main account is the party that an action leaves unnamed: the sender of a simple transfer, or
// the one who pledges or redeems. The time offset sets transactions apart and can be read back
// from the reply's timestamp.
core::interfaces::TransactionPtr Tx(int main, uint64_t time_offset,
                                    std::vector<core::interfaces::ActionPtr> actions) {
    auto made = core::transactions::NewEmptyTransaction_2_Simple(testing::TestAddress(main).View(),
                                                                 testing::kTestTimestamp + time_offset);
    EXPECT_TRUE(made.ok());
    auto trs = *made;
    // A ten-thousandth of a coin: with unitmei this fee reads "0.0001".
    trs->SetFee(Fin("ㄜ1:244"));
    for (auto& action : actions) EXPECT_FALSE(trs->AppendAction(std::move(action)));
    return trs;
}

// The New ids occur just in the creating actions and are never saved, because a creation carries
// its own details. The Old ones are saved by SetUp, because a repayment gives no more than an id
// and an amount.
const core::fields::Bytes14 kDiamondLendingNew(testing::Hex("0101010101010101010101010101"));
const core::fields::Bytes14 kDiamondLendingOld(testing::Hex("0202020202020202020202020202"));
const core::fields::Bytes15 kBitcoinLendingNew(testing::Hex("030303030303030303030303030303"));
const core::fields::Bytes15 kBitcoinLendingOld(testing::Hex("040404040404040404040404040404"));
const core::fields::Bytes17 kUserLendingNew(testing::Hex("0505050505050505050505050505050505"));
const core::fields::Bytes17 kUserLendingOld(testing::Hex("0606060606060606060606060606060606"));
const char kUnknownId[] = "abababababababababababababababababab";  // 18 bytes; cut to each id's width

// Transfers of every listed and several unlisted kinds from account 1.
core::interfaces::TransactionPtr TransfersTx() {
    // Twelve actions, indexes 0 to 11. Without a filter 0, 2 and 4 to 9 are listed; the gaps show
    // that "ai" is the place in the transaction and not in the list.
    std::vector<core::interfaces::ActionPtr> a;
    a.push_back(Make<Action_1_SimpleToTransfer>([](auto& x) {
        x.ToAddress = testing::TestAddress(2);
        x.Amount = NewAmountByUnit248(3);
    }));
    // Placed between two listed actions, so the next entry must have index 2, not 1.
    a.push_back(Make<Action_11_FromToSatoshiTransfer>([](auto& x) {  // never listed
        x.FromAddress = testing::TestAddress(5);
        x.ToAddress = testing::TestAddress(6);
        x.Amount = 40;
    }));
    a.push_back(Make<Action_8_SimpleSatoshiTransfer>([](auto& x) {
        x.ToAddress = testing::TestAddress(3);
        x.Amount = 700;
    }));
    // Index 3 is listed only when the kind contains c, and then with nothing but its index.
    a.push_back(Make<Action_2_OpenPaymentChannel>([](auto& x) {
        x.ChannelId = core::fields::Bytes16(testing::Hex(testing::Repeat("77", 16)));
        x.LeftAddress = testing::TestAddress(1);
        x.LeftAmount = NewAmountByUnit248(1);
        x.RightAddress = testing::TestAddress(2);
        x.RightAmount = NewAmountByUnit248(1);
    }));
    a.push_back(Make<Action_7_SatoshiGenesis>([](auto& x) {
        x.TransferNo = 9;
        // Whole bitcoins, answered in satoshi: 50 * 100000000 = 5000000000.
        x.BitcoinQuantity = 50;
        x.OriginAddress = testing::TestAddress(4);
    }));
    a.push_back(Make<Action_4_DiamondCreate>([](auto& x) {  // above 30000: the miner gets a tenth of the fee
        x.Diamond = core::fields::Bytes6(core::sys::AsBytes("WTYUIA"));
        // The first number past 30000. Of the fee ㄜ1:244 a tenth is left as "feegot", ㄜ1:243.
        x.Number = 30001;
        x.Address = testing::TestAddress(4);
    }));
    a.push_back(Make<Action_5_DiamondTransfer>([](auto& x) {
        x.Diamond = core::fields::Bytes6(core::sys::AsBytes("HXVMEK"));
        x.ToAddress = testing::TestAddress(2);
    }));
    a.push_back(Make<Action_6_OutfeeQuantityDiamondTransfer>([](auto& x) {
        x.FromAddress = testing::TestAddress(5);
        x.ToAddress = testing::TestAddress(6);
        x.DiamondList = Names({"WTYUIA", "HXVMEK"});
    }));
    // Names no receiver, so the entry has "from" without "to"; the simple transfers are the
    // reverse.
    a.push_back(Make<Action_13_FromTransfer>([](auto& x) {
        x.FromAddress = testing::TestAddress(6);
        x.Amount = NewAmountByUnit248(2);
    }));
    a.push_back(Make<Action_14_FromToTransfer>([](auto& x) {
        x.FromAddress = testing::TestAddress(6);
        x.ToAddress = testing::TestAddress(7);
        // Half a coin, which gives the "0.5" in the unitmei check.
        x.Amount = Fin("ㄜ5:247");
    }));
    a.push_back(Make<Action_3_ClosePaymentChannel>([](auto&) {}));  // never listed
    a.push_back(Make<Action_28_FromSatoshiTransfer>([](auto& x) {   // never listed
        x.FromAddress = testing::TestAddress(5);
        x.Amount = 3;
    }));
    return Tx(1, 7, std::move(a));
}

// The six lending kinds from account 3, then a coin transfer.
core::interfaces::TransactionPtr LendingsTx() {
    // Seven actions, indexes 0 to 6. Creations and repayments alternate, so each creation at an
    // even index is followed by the repayment of the same sort of lending.
    std::vector<core::interfaces::ActionPtr> a;
    a.push_back(Make<Action_15_DiamondsSystemLendingCreate>([](auto& x) {
        x.LendingID = kDiamondLendingNew;
        x.MortgageDiamondList = Names({"WTYUIA"});
        // Trailing zeros move into the unit, so 100 at 248 is answered as ㄜ1:250, whereas the 101
        // below stays ㄜ101:248.
        x.LoanTotalAmount = NewAmountByUnit248(100);
    }));
    a.push_back(Make<Action_16_DiamondsSystemLendingRansom>([](auto& x) {
        // The diamonds in this entry's reply come from the saved record; the action does not hold
        // them.
        x.LendingID = kDiamondLendingOld;
        x.RansomAmount = NewAmountByUnit248(101);
    }));
    a.push_back(Make<Action_17_BitcoinsSystemLendingCreate>([](auto& x) {
        x.LendingID = kBitcoinLendingNew;
        // A portion is a million satoshi: 3 is answered as 3000000.
        x.MortgageBitcoinPortion = 3;
        x.LoanTotalAmount = NewAmountByUnit248(20);
        x.PreBurningInterestAmount = NewAmountByUnit248(1);
    }));
    a.push_back(Make<Action_18_BitcoinsSystemLendingRansom>([](auto& x) {
        x.LendingID = kBitcoinLendingOld;
        x.RansomAmount = NewAmountByUnit248(21);
    }));
    a.push_back(Make<Action_19_UsersLendingCreate>([](auto& x) {
        x.LendingID = kUserLendingNew;
        // Here the action names the mortgagor, so the reply gives account 5 and not the main
        // account 3.
        x.MortgagorAddress = testing::TestAddress(5);
        x.LenderAddress = testing::TestAddress(6);
        x.MortgageBitcoin = core::fields::SatoshiVariation::Of(1500);
        x.MortgageDiamondList = Names({"WTYUIA"});
        x.LoanTotalAmount = NewAmountByUnit248(30);
        x.PreBurningInterestAmount = NewAmountByUnit248(2);
    }));
    a.push_back(Make<Action_20_UsersLendingRansom>([](auto& x) {
        // The saved record supplies the lender, account 7, and the diamond. It pledges no satoshi,
        // so the entry has no such member.
        x.LendingID = kUserLendingOld;
        x.RansomAmount = NewAmountByUnit248(31);
    }));
    // The one action here that is no lending; it shows what h selects without l.
    a.push_back(Make<Action_1_SimpleToTransfer>([](auto& x) {
        x.ToAddress = testing::TestAddress(2);
        x.Amount = NewAmountByUnit248(4);
    }));
    return Tx(3, 8, std::move(a));
}

// A coin transfer, then a repayment of a lending the ledger does not hold.
core::interfaces::TransactionPtr MissingLendingTx(uint16_t kind) {
    // The transfer comes first so that a reply could already hold one good entry when the
    // repayment's record turns out to be missing.
    std::vector<core::interfaces::ActionPtr> a;
    a.push_back(Make<Action_1_SimpleToTransfer>([](auto& x) {
        x.ToAddress = testing::TestAddress(2);
        x.Amount = NewAmountByUnit248(1);
    }));
    const core::sys::Bytes unknown = testing::Hex(kUnknownId);
    if (kind == 16) {
        // Capturing by reference is fine, since Make runs the lambda before it returns.
        a.push_back(Make<Action_16_DiamondsSystemLendingRansom>(
            [&](auto& x) { x.LendingID = core::fields::Bytes14(unknown); }));
    } else if (kind == 18) {
        a.push_back(Make<Action_18_BitcoinsSystemLendingRansom>(
            [&](auto& x) { x.LendingID = core::fields::Bytes15(unknown); }));
    } else {
        a.push_back(Make<Action_20_UsersLendingRansom>(
            [&](auto& x) { x.LendingID = core::fields::Bytes17(unknown); }));
    }
    // The kind doubles as the time offset, which keeps the three transactions apart.
    return Tx(2, kind, std::move(a));
}

class RpcScanTest : public RpcTest {
  protected:
    // The records and the block are written after the service starts but before the first request.
    void SetUp() override {
        RpcTest::SetUp();
        core::stores::DiamondSystemLending diamond_lending;
        diamond_lending.MainAddress = testing::TestAddress(3);
        // The reverse of the order in TransfersTx; the reply must keep the recorded order,
        // "HXVMEK,WTYUIA".
        diamond_lending.MortgageDiamondList = Names({"HXVMEK", "WTYUIA"});
        ASSERT_FALSE(chain.root->DiamondLendingCreate(kDiamondLendingOld, diamond_lending));
        core::stores::BitcoinSystemLending bitcoin_lending;
        bitcoin_lending.MainAddress = testing::TestAddress(3);
        bitcoin_lending.MortgageBitcoinPortion = 4;
        ASSERT_FALSE(chain.root->BitcoinLendingCreate(kBitcoinLendingOld, bitcoin_lending));
        core::stores::UserLending user_lending;  // no satoshi pledged
        user_lending.MortgagorAddress = testing::TestAddress(3);
        user_lending.LenderAddress = testing::TestAddress(7);
        user_lending.MortgageDiamondList = Names({"HXVMEK"});
        ASSERT_FALSE(chain.root->UserLendingCreate(kUserLendingOld, user_lending));

        // The index in txs_ is the txposi of the query: 0 transfers, 1 lendings, 2 to 4 the
        // repayments without a record.
        txs_ = {TransfersTx(), LendingsTx(), MissingLendingTx(16), MissingLendingTx(18),
                MissingLendingTx(20)};
        // The coinbase is first in the block and has no position, so position i is the block's
        // transaction i + 1.
        std::vector<core::interfaces::TransactionPtr> all = {testing::MakeCoinbase(testing::TestAddress(8))};
        all.insert(all.end(), txs_.begin(), txs_.end());
        ASSERT_FALSE(chain.store->SaveBlockUniteTransactions(*testing::MakeBlock(kScanHeight, all)));
    }

    // The parameters begin with "&", as they are appended to the action. An error reply also has
    // status 200, so callers that need success check "ret" themselves.
    nlohmann::json Scan(const std::string& params) {
        return GetJson("/query?action=scan_value_transfers" + params);
    }
    // The kind is percent-encoded for its commas: "h,s,d" travels as "h%2Cs%2Cd". An empty kind is
    // sent as such and means the default selection.
    nlohmann::json ScanAt(size_t txposi, const std::string& kind) {
        return Scan("&height=" + std::to_string(kScanHeight) + "&txposi=" + std::to_string(txposi) +
                    "&kind=" + Q(kind));
    }

    std::vector<core::interfaces::TransactionPtr> txs_;
};

TEST_F(RpcScanTest, ByPositionListsTheTransfersOfTheAskedKinds) {
    // The default selection is h, s, d and l without c, so the channel opening at index 3 is
    // absent. The comparison is on parsed JSON, where key order is free but a surplus member
    // fails.
    const nlohmann::json want = {
        {"ret", 0},
        {"type", 2},
        {"hash", txs_[0]->Hash().ToHex()},
        {"feepay", "ㄜ1:244"},
        {"feegot", "ㄜ1:243"},
        {"address", Addr(1)},
        {"height", kScanHeight},
        {"timestamp", testing::kTestTimestamp + 7},
        {"effective_actions",
         {
             {{"ai", 0}, {"to", Addr(2)}, {"tevrin", "ㄜ3:248"}},
             {{"ai", 2}, {"to", Addr(3)}, {"satoshi", 700}},
             {{"ai", 4}, {"btctrsno", 9}, {"owner", Addr(4)}, {"satoshi", 5000000000}},
             {{"ai", 5}, {"number", 30001}, {"miner", Addr(4)}, {"diamond", "WTYUIA"}},
             {{"ai", 6}, {"to", Addr(2)}, {"diamonds", "HXVMEK"}},
             {{"ai", 7}, {"from", Addr(5)}, {"to", Addr(6)}, {"diamonds", "WTYUIA,HXVMEK"}},
             {{"ai", 8}, {"from", Addr(6)}, {"tevrin", "ㄜ2:248"}},
             {{"ai", 9}, {"from", Addr(6)}, {"to", Addr(7)}, {"tevrin", "ㄜ5:247"}},
         }},
    };
    EXPECT_EQ(ScanAt(0, ""), want);

    // Each letter anywhere, in either case; c alone brings channel openings.
    struct Case {
        std::string kind;
        std::vector<int> listed;  // the "ai" of each entry
    };
    // Characters that are no kind letter are skipped, which lets commas through, but "x" alone
    // selects nothing and does not fall back to the default. In "lc" the l adds nothing, as this
    // transaction has no lendings.
    const std::vector<Case> cases = {
        {"h", {0, 8, 9}},
        {"s", {2, 4}},
        {"d", {5, 6, 7}},
        {"c", {3}},
        {"x", {}},
        {"HSD", {0, 2, 4, 5, 6, 7, 8, 9}},
        {"h,s,d", {0, 2, 4, 5, 6, 7, 8, 9}},
        {"lc", {3}},
    };
    for (const Case& c : cases) {
        const nlohmann::json reply = ScanAt(0, c.kind);
        ASSERT_EQ(reply.value("ret", -1), 0) << c.kind << ": " << reply.dump();
        std::vector<int> listed;
        // The default -1 makes an entry without "ai" show up as a mismatch.
        for (const auto& entry : reply["effective_actions"]) listed.push_back(entry.value("ai", -1));
        EXPECT_EQ(listed, c.listed) << c.kind;
        // The header does not depend on the filter.
        EXPECT_EQ(reply.value("hash", ""), want["hash"]) << c.kind;
    }
    EXPECT_EQ(ScanAt(0, "c")["effective_actions"], nlohmann::json::parse(R"([{"ai":3}])"));
    // The text form tells an empty list from a missing member, which would read "null".
    EXPECT_EQ(ScanAt(0, "x")["effective_actions"].dump(), "[]");

    const nlohmann::json in_mei = Scan("&height=5&txposi=0&kind=h&unitmei=1");
    EXPECT_EQ(in_mei.value("feepay", ""), "0.0001");
    EXPECT_EQ(in_mei.value("feegot", ""), "0.00001");
    EXPECT_EQ(in_mei["effective_actions"][0].value("tevrin", ""), "3");
    // Entry 2 of the h list is the action at index 9, since the list holds 0, 8 and 9.
    EXPECT_EQ(in_mei["effective_actions"][2].value("tevrin", ""), "0.5");
}

TEST_F(RpcScanTest, LendingsShowTheMembersOfTheSelectedGroups) {
    // The full entries, from which the expected result of each filter below is cut.
    const nlohmann::json everything = {
        {{"ai", 0}, {"mortgagor", Addr(3)}, {"diamonds", "WTYUIA"}, {"tevrin", "ㄜ1:250"}},
        {{"ai", 1}, {"redeemer", Addr(3)}, {"diamonds", "HXVMEK,WTYUIA"}, {"tevrin", "ㄜ101:248"}},
        {{"ai", 2},
         {"mortgagor", Addr(3)},
         {"satoshi", 3000000},
         {"tevrin", "ㄜ2:249"},
         {"charge", "ㄜ1:248"}},
        {{"ai", 3}, {"redeemer", Addr(3)}, {"satoshi", 4000000}, {"tevrin", "ㄜ21:248"}},
        {{"ai", 4},
         {"mortgagor", Addr(5)},
         {"diamonds", "WTYUIA"},
         {"satoshi", 1500},
         {"lender", Addr(6)},
         {"charge", "ㄜ2:248"},
         {"tevrin", "ㄜ3:249"}},
        {{"ai", 5},
         {"redeemer", Addr(3)},
         {"diamonds", "HXVMEK"},
         {"lender", Addr(7)},
         {"tevrin", "ㄜ31:248"}},
        {{"ai", 6}, {"to", Addr(2)}, {"tevrin", "ㄜ4:248"}},
    };
    const nlohmann::json all = ScanAt(1, "");
    EXPECT_EQ(all.value("address", ""), Addr(3));
    EXPECT_EQ(all["effective_actions"], everything);

    // Each entry of a lending group keeps only its group's members; l alone selects no group.
    const auto only = [&everything](std::vector<int> listed, std::vector<std::string> members) {
        nlohmann::json out = nlohmann::json::array();
        for (int ai : listed) {
            nlohmann::json entry = nlohmann::json::object();
            for (const auto& [key, value] : everything[ai].items()) {
                // A member the full entry lacks is passed over, so one member list can serve
                // creations and repayments alike.
                if (std::find(members.begin(), members.end(), key) != members.end()) entry[key] = value;
            }
            out.push_back(entry);
        }
        return out;
    };
    struct Case {
        std::string kind;
        nlohmann::json want;
    };
    // l has to be joined by a group letter: "d" alone finds nothing here, and "h" alone just the
    // plain transfer. The lender and the charge go with the coin group. With "SL" index 5 is still
    // listed although it pledges no satoshi, and keeps no more than its index and redeemer.
    const std::vector<Case> cases = {
        {"l", nlohmann::json::array()},
        {"d", nlohmann::json::array()},
        {"h", only({6}, {"ai", "to", "tevrin"})},
        {"ld", only({0, 1, 4, 5}, {"ai", "mortgagor", "redeemer", "diamonds"})},
        {"SL", only({2, 3, 4, 5}, {"ai", "mortgagor", "redeemer", "satoshi"})},
        {"lh",
         only({0, 1, 2, 3, 4, 5, 6}, {"ai", "mortgagor", "redeemer", "lender", "charge", "tevrin", "to"})},
        {"lds", only({0, 1, 2, 3, 4, 5}, {"ai", "mortgagor", "redeemer", "diamonds", "satoshi"})},
    };
    for (const Case& c : cases) EXPECT_EQ(ScanAt(1, c.kind)["effective_actions"], c.want) << c.kind;
    // Entry 2 is the bitcoin lending, whose charge of ㄜ1:248 reads "1" with unitmei.
    EXPECT_EQ(Scan("&height=5&txposi=1&unitmei=1&kind=lh")["effective_actions"][2].value("charge", ""), "1");
}

TEST_F(RpcScanTest, ByHashAgreesWithByPosition) {
    // Stops at two because the other transactions answer with an error when no kind is given.
    for (size_t i = 0; i < 2; ++i) {
        const std::string hash = txs_[i]->Hash().ToHex();
        nlohmann::json by_position = ScanAt(i, "");
        ASSERT_EQ(by_position.value("ret", -1), 0) << by_position.dump();
        EXPECT_EQ(Scan("&txhash=" + hash), by_position) << i;
        // One "0x" is dropped and upper-case digits read; the reply gives the hash in lower case.
        std::string upper = hash;
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_EQ(Scan("&txhash=0x" + upper), by_position) << i;
    }
    // With a height the position wins over a well-formed hash.
    EXPECT_EQ(Scan("&height=5&txposi=1&txhash=" + txs_[0]->Hash().ToHex()).value("hash", ""),
              txs_[1]->Hash().ToHex());
    // The repayment's record is read only when the repayment is listed.
    EXPECT_EQ(ScanAt(4, "h")["effective_actions"].size(), 1u);
}

TEST_F(RpcScanTest, BadParametersAndMissingRecords) {
    const std::string known = txs_[0]->Hash().ToHex();
    // Five, without the coinbase, which makes it the first position past the end.
    const std::string count = std::to_string(txs_.size());
    struct Case {
        std::string params;
        std::string errmsg;
    };
    // Hex text of a wrong but even length is an error, even when a height is given. An odd length,
    // a "0X" prefix or an empty rest counts as no hash at all, and a height of 0 or below as no
    // height. The lending messages show the id cut to its width: 14, 15 and 17 bytes are 28, 30
    // and 34 digits.
    const std::vector<Case> cases = {
        {"&height=5&txhash=" + known.substr(2), "param 'txhash' error"},
        {"&txhash=" + known + "00", "param 'txhash' error"},
        {"&txhash=" + known.substr(1), "params error: height, txposi or txhash must give"},
        {"&txhash=0X" + known, "params error: height, txposi or txhash must give"},
        {"&txhash=0x", "params error: height, txposi or txhash must give"},
        {"", "params error: height, txposi or txhash must give"},
        {"&height=0&txposi=2", "params error: height, txposi or txhash must give"},
        {"&height=-5", "params error: height, txposi or txhash must give"},
        {"&height=5&txposi=" + count, " txposi <" + count + "> overflow"},
        {"&height=5&txposi=99", " txposi <99> overflow"},
        // The largest position must not wrap round to the coinbase.
        {"&height=5&txposi=18446744073709551615", " txposi <18446744073709551615> overflow"},
        {"&height=11", "block is not find."},
        {"&txhash=" + testing::Repeat("00", 32), "tx not find"},
        // All or nothing: the coin transfer before the repayment is not answered.
        {"&height=5&txposi=2&kind=ld",
         "Diamond system lending <" + std::string(kUnknownId).substr(0, 28) + "> not find."},
        {"&height=5&txposi=3&kind=ls",
         "Bitcoin system lending <" + std::string(kUnknownId).substr(0, 30) + "> not find."},
        {"&height=5&txposi=4", "User lending <" + std::string(kUnknownId).substr(0, 34) + "> not find."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ErrorOf("/query?action=scan_value_transfers" + c.params), c.errmsg) << c.params;
    // A block with only its coinbase has no position at all.
    ASSERT_FALSE(chain.store->SaveBlockUniteTransactions(
        *testing::MakeBlock(7, {testing::MakeCoinbase(testing::TestAddress(8))})));
    // Without txposi the position is 0, which is already one too many here.
    EXPECT_EQ(ErrorOf("/query?action=scan_value_transfers&height=7"), " txposi <0> overflow");
    // The action belongs to "/query" only.
    EXPECT_EQ(ErrorOf("/create?action=scan_value_transfers&height=5"),
              "not find action <scan_value_transfers>.");
}

}  // namespace
}  // namespace tevrin::service::rpc
