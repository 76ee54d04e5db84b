// The older interface's block, transaction and log queries over blocks stored in the fake store.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/actions/btcmove_action.hpp"
#include "core/actions/channel_actions.hpp"
#include "core/actions/diamond_actions.hpp"
#include "core/actions/lending_actions.hpp"
#include "core/actions/lockbls_actions.hpp"
#include "core/actions/transfer_actions.hpp"
#include "core/transactions/transaction_2_simple.hpp"
#include "service/deprecated/actions_fixture.hpp"
#include "support/hex.hpp"

namespace tevrin::service::deprecated {
namespace {

namespace act = core::actions;
using core::fields::NewAmountByUnit248;
using core::interfaces::ActionPtr;
using testing::Hex;
using testing::Repeat;
using testing::TestAddress;

// Sixteen bytes as 32 lower-case hex digits. The expected replies embed this text directly, while
// ChannelId() decodes it for the actions, so one constant feeds both sides of the comparison.
constexpr char kChannel[] = "00112233445566778899aabbccddeeff";

// The readable form of test address i, as the replies print it. The number passed here must match
// the one given to TestAddress() in the action being checked.
std::string Readable(int i) { return TestAddress(i).ToReadable(); }

core::fields::Bytes16 ChannelId() { return core::fields::Bytes16(Hex(kChannel)); }

// An unsigned ordinary transaction of address 1 with the given actions (the store does not check).
std::shared_ptr<core::transactions::Transaction_2_Simple> TxWith(
    std::vector<ActionPtr> actions, uint64_t timestamp = testing::kTestTimestamp) {
    // Address 1 becomes the transaction's main address. Replies fall back on it when an action
    // names no sender of its own, which is why Readable(1) appears in so many expected rows.
    auto tx = *core::transactions::NewEmptyTransaction_2_Simple(TestAddress(1).View(), timestamp);
    // The fee shows up again as "ㄜ1:248" in the fee and feeminergot fields of trsintro.
    tx->SetFee(NewAmountByUnit248(1));
    // AppendAction reports an error through its return value, so false means the action was taken.
    // The pointers are moved out of the list, which is why the loop variable is a non-const
    // reference.
    for (ActionPtr& a : actions) EXPECT_FALSE(tx->AppendAction(std::move(a)));
    return tx;
}

// Gathers actions into a vector in argument order. A braced initializer list would have to copy
// its elements, which move-only pointers do not allow, so each argument is taken by value and
// moved in.
template <typename... A>
std::vector<ActionPtr> Actions(A... actions) {
    // The comma fold below runs left to right, so Actions(Kind5(), Kind27()) puts kind 5 at index
    // 0. The tests rely on this when they index into the decoded actions.
    std::vector<ActionPtr> list;
    (list.push_back(std::move(actions)), ...);
    return list;
}

// Builds an action of concrete type T, lets the callback set its fields while that type is still
// known, then hands it back as the general action pointer. Fields the callback leaves alone keep
// their default values, and some tests depend on that.
template <typename T, typename Fill>
ActionPtr Make(Fill fill) {
    auto a = std::make_unique<T>();
    fill(*a);
    return a;
}

// One named diamond sent to address 3. The action has no sender field set, so replies show the
// transaction's address 1 as "from".
ActionPtr Kind5() {
    return Make<act::Action_5_DiamondTransfer>([](auto& a) {
        a.Diamond = core::fields::Bytes6(core::sys::AsBytes("WTYUIA"));
        a.ToAddress = TestAddress(3);
    });
}
// Carries nothing but a channel id. Its decoded form shows "any" and "closed" in place of an
// address and a bill number, and it gives no row in the transfer log.
ActionPtr Kind27() {
    return Make<act::Action_27_ClosePaymentChannelByClaimDistribution>(
        [](auto& a) { a.ChannelId = ChannelId(); });
}
// A satoshi transfer to address 2. The amount is a plain integer, shown as 500 in trsintro and as
// "500 SAT" in the transfer log.
ActionPtr Kind8() {
    return Make<act::Action_8_SimpleSatoshiTransfer>([](auto& a) {
        a.ToAddress = TestAddress(2);
        a.Amount = 500;
    });
}
// A coin transfer of "ㄜ3:248" from the transaction's address to address 2. The transfer log lists
// it by default, and the operation log leaves it out.
ActionPtr Kind1() {
    return Make<act::Action_1_SimpleToTransfer>([](auto& a) {
        a.ToAddress = TestAddress(2);
        a.Amount = NewAmountByUnit248(3);
    });
}
// Names its own sender, address 4, so a reply that used the transaction's address 1 here would
// fail. Two names in the list give count 2 in trsintro and "2 TVRD" in the transfer log.
ActionPtr Kind6() {
    return Make<act::Action_6_OutfeeQuantityDiamondTransfer>([](auto& a) {
        a.FromAddress = TestAddress(4);
        a.ToAddress = TestAddress(5);
        // The parse returns an error value, so false means both names were accepted.
        EXPECT_FALSE(a.DiamondList.ParseTVRDlistBySplitCommaFromString("HXVMEK,BSZNWT"));
    });
}
// A coin transfer between two addresses that are both different from the transaction's own, to
// tell the action's sender from the main address.
ActionPtr Kind14() {
    return Make<act::Action_14_FromToTransfer>([](auto& a) {
        a.FromAddress = TestAddress(4);
        a.ToAddress = TestAddress(5);
        a.Amount = NewAmountByUnit248(1);
    });
}

class BlockQueriesTest : public ActionsTest {};

// Checks the exact text of one summary, the order and size of a range, and then the bounds,
// including ranges near the top of 64 bits.
TEST_F(BlockQueriesTest, BlockSummariesHighestFirst) {
    // Fills heights 1 to 5. The cases below count on 0 and 6 being absent.
    StoreCoinbaseBlocks(5);
    auto cb = testing::MakeCoinbase(TestAddress(8));
    cb->ExtendDataVersion = 1;  // as the engine's blocks carry it: longer than the first bytes read
    // Holds both characters that could break a JSON string. The reply turns the double quotes into
    // single ones and escapes the backslash.
    cb->Message = core::fields::TrimString16("say \"hi\" \\o/");
    // Height 250000 earns 2 coins whatever its coinbase claims.
    auto high = testing::MakeBlock(250000, {cb, TxWith(Actions(Kind1()))}, {}, testing::kTestTimestamp + 9);
    // Stored far above the other blocks, so the heights between 5 and 250000 are missing. The
    // queries below stay inside one of the two stored stretches or expect an error.
    StoreBlock(high);

    // Written out as text so that key order and spacing are checked as well as values. The block
    // holds two transactions but "txs" is 1, because the coinbase is not counted. In the raw
    // string the message has two backslashes, which is one backslash once the JSON is parsed.
    const std::string summary =
        R"({"hash":")" + high->Hash().ToHex() + R"(","txs":1,"time":)" +
        std::to_string(testing::kTestTimestamp + 9) + R"(,"height":250000,"nonce":0,"bits":)" +
        std::to_string(high->GetDifficulty()) + R"(,"rewards":{"amount":"ㄜ2:248","address":")" +
        Readable(8) + R"(","message":"say 'hi' \\o/"}})";
    // Start equal to end is a range of one block. Comparing the whole map also shows that no other
    // key comes with "jsondata".
    EXPECT_EQ(Call("blocks", {{"start_height", "250000"}, {"end_height", "250000"}}),
              (ResultMap{{"jsondata", R"({"datas":[)" + summary + "]}"}}));

    // The backslash is escaped, so the reply stays JSON.
    EXPECT_EQ(Json("blocks",
                   {{"start_height", "250000"}, {"end_height", "250000"}})["datas"][0]["rewards"]["message"],
              "say 'hi' \\o/");

    // The range is given upwards but the list comes back downwards: 4, 3, 2. Index 2 is therefore
    // the block at height 2.
    const nlohmann::json three = Json("blocks", {{"start_height", "2"}, {"end_height", "4"}});
    ASSERT_EQ(three["datas"].size(), 3u);
    EXPECT_EQ(three["datas"][0]["height"], 4);
    EXPECT_EQ(three["datas"][2]["height"], 2);
    EXPECT_EQ(three["datas"][2]["rewards"]["message"], "test coinbase");
    // The reward follows the height: 1 coin here, where height 250000 gave 2.
    EXPECT_EQ(three["datas"][2]["rewards"]["amount"], "ㄜ1:248");
    // An end one below the start makes a count of 4 + 1 - 5 = 0, which is an empty list and not an
    // error. With end 3 the count would be -1, and the table below expects that to be refused.
    EXPECT_EQ(Call("blocks", {{"start_height", "5"}, {"end_height", "4"}}),
              (ResultMap{{"jsondata", R"({"datas":[]})"}}));

    // Each pair is the parameters and the exact error text. The range 1 to 101 is 101 heights, one
    // over the limit. A range with just one stored end, such as 5 to 6, fails as a whole and
    // returns no partial list.
    const std::vector<std::pair<Params, std::string>> bad = {
        {{{"start_height", "1"}}, "start_height or end_height must"},
        {{{"end_height", "1"}}, "start_height or end_height must"},
        {{{"start_height", "x"}, {"end_height", "1"}}, "start_height or end_height param error"},
        {{{"start_height", "1"}, {"end_height", "-1"}}, "start_height or end_height param error"},
        {{{"start_height", "5"}, {"end_height", "3"}}, "start_height - end_height cannot more than 100"},
        {{{"start_height", "1"}, {"end_height", "101"}}, "start_height - end_height cannot more than 100"},
        {{{"start_height", "0"}, {"end_height", "2"}}, "block height not find."},  // genesis is not stored
        {{{"start_height", "5"}, {"end_height", "6"}}, "block height not find."},
        // Ranges whose count does not fit 64 bits, which would wrap to an empty list.
        {{{"start_height", "0"}, {"end_height", "18446744073709551615"}},
         "start_height - end_height cannot more than 100"},
        {{{"start_height", "1"}, {"end_height", "18446744073709551615"}},
         "start_height - end_height cannot more than 100"},
        {{{"start_height", "18446744073709551615"}, {"end_height", "0"}},
         "start_height - end_height cannot more than 100"},
        // Near the top, the end + 1 overflows but the count is right: 16 heights, none stored.
        {{{"start_height", "18446744073709551600"}, {"end_height", "18446744073709551615"}},
         "block height not find."},
    };
    // The error must be the only entry in the reply; these failures carry no "ret" code, unlike
    // some of the other queries.
    for (const auto& [params, err] : bad) EXPECT_EQ(Call("blocks", params), (ResultMap{{"err", err}}));
    // The empty range again, now at the top of 64 bits: end + 1 equals start, so the count is 0
    // and no height is looked up.
    EXPECT_EQ(
        Call("blocks", {{"start_height", "18446744073709551615"}, {"end_height", "18446744073709551614"}}),
        (ResultMap{{"jsondata", R"({"datas":[]})"}}));
}

// The limit applies to the number of heights asked for, not to how high they are.
TEST_F(BlockQueriesTest, HundredBlocksAtMost) {
    // One block more than the limit, so that two different full windows of 100 can be read.
    StoreCoinbaseBlocks(101);
    EXPECT_EQ(Json("blocks", {{"start_height", "1"}, {"end_height", "100"}})["datas"].size(), 100u);
    // Heights 2 to 101 are again exactly 100 blocks, and the highest comes first.
    EXPECT_EQ(Json("blocks", {{"start_height", "2"}, {"end_height", "101"}})["datas"][0]["height"], 101);
}

TEST_F(BlockQueriesTest, LastBlock) {
    // Has to run before anything is stored. The store's own error text is passed on as the "err"
    // value.
    EXPECT_EQ(Call("lastblock"), (ResultMap{{"err", "MemChainState: no latest block set"}}));
    // Height 7 is stored with nothing beneath it, so the reply can depend only on the latest
    // block. Of its three transactions the coinbase is left out, which gives "txs":2.
    StoreBlock(testing::MakeBlock(
        7, {testing::MakeCoinbase(TestAddress(9)), TxWith(Actions(Kind1())), TxWith(Actions(Kind8()))}, {},
        1600000000));
    EXPECT_EQ(Call("lastblock"), (ResultMap{{"jsondata", R"({"height":7,"txs":2,"timestamp":1600000000})"}}));
}

// The same block must give the same reply whether it is asked for by height or by hash; the
// optional fields come after the common ones.
TEST_F(BlockQueriesTest, BlockIntroByHeightOrHash) {
    StoreCoinbaseBlocks(2);
    auto tx = TxWith(Actions(Kind1()));
    // An arbitrary, recognisable value. It is not the hash of block 2, but the store does not
    // check links, so it comes back unchanged as "prevhash".
    const core::fields::Bytes32 prev(Hex(Repeat("77", 32)));
    auto block = testing::MakeBlock(3, {testing::MakeCoinbase(TestAddress(8)), tx}, prev, 1600000003);
    StoreBlock(block);
    // Left without its closing brace so that the longer reply can be built by appending to it.
    // Here "txcount" is 2 because it includes the coinbase, unlike "txs" in the blocks and
    // lastblock replies.
    const std::string head = R"({"hash":")" + block->Hash().ToHex() + R"(","height":3,"prevhash":")" +
                             Repeat("77", 32) + R"(","mrklroot":")" + block->GetMrklRoot().ToHex() +
                             R"(","timestamp":1600000003,"txcount":2,"reward":"ㄜ1:248")";
    EXPECT_EQ(Call("blockintro", {{"id", "3"}}), (ResultMap{{"jsondata", head + "}"}}));
    EXPECT_EQ(Call("blockintro", {{"id", block->Hash().ToHex()}}), (ResultMap{{"jsondata", head + "}"}}));
    // The coinbase is listed as the fixed text "[coinbase]" instead of a hash; the other
    // transactions follow it in block order.
    const std::string full = head + R"(,"nonce":0,"difficulty":)" + std::to_string(block->GetDifficulty()) +
                             R"(,"rwdaddr":")" + Readable(8) +
                             R"(","rwdmsg":"test coinbase","trshxs":["[coinbase]",")" + tx->Hash().ToHex() +
                             R"("]})";
    // The flag counts by being present, not by its value: an empty string turns the list on here,
    // and "0" does so in the next check.
    EXPECT_EQ(Call("blockintro", {{"id", "3"}, {"gettrshxs", ""}}), (ResultMap{{"jsondata", full}}));
    EXPECT_EQ(Json("blockintro", {{"id", "1"}, {"gettrshxs", "0"}})["trshxs"],
              nlohmann::json::parse(R"(["[coinbase]"])"));

    // One digit short of a 64-digit hash and not a decimal number either, so it fits neither form
    // of id. This error comes with "ret":"1".
    const std::string id63 = Repeat("a", 63);
    EXPECT_EQ(Call("blockintro", {{"id", id63}}),
              (ResultMap{{"err", "block id <" + id63 + "> not find."}, {"ret", "1"}}));
    EXPECT_EQ(Call("blockintro"), (ResultMap{{"err", "param id must."}}));
    // The genesis block and unknown hashes are not stored: the parse of no bytes fails.
    EXPECT_EQ(Call("blockintro", {{"id", "0"}}), (ResultMap{{"err", "buf too short"}}));
    // A well-formed hash that no block has, which fails the same way as height 0, even when the
    // transaction list is asked for.
    EXPECT_EQ(Call("blockintro", {{"id", Repeat("01", 32)}, {"gettrshxs", ""}}),
              (ResultMap{{"err", "buf too short"}}));
}

// Decodes a small transaction, compared as exact text, and a larger one, compared action by action
// after parsing.
TEST_F(BlockQueriesTest, TransactionIntroDecodesTheActions) {
    auto small = TxWith(Actions(Kind5(), Kind27(), Kind8()), 1600000100);
    // Seven actions of different kinds. The checks below use their positions, a[0] to a[6], so
    // adding or moving one here shifts those indexes.
    auto large = TxWith(Actions(Kind1(), Kind6(), Kind14(), Make<act::Action_7_SatoshiGenesis>([](auto& a) {
                                    a.TransferNo = 7;
                                    a.BitcoinQuantity = 2;
                                    a.AdditionalTotalTvrAmount = 2048;
                                    a.OriginAddress = TestAddress(6);
                                }),
                                Make<act::Action_4_DiamondCreate>([](auto& a) {
                                    a.Diamond = core::fields::Bytes6(core::sys::AsBytes("HXVMEK"));
                                    a.Number = 12;
                                    a.Address = TestAddress(7);
                                }),
                                Make<act::Action_22_UnilateralClosePaymentChannelByNothing>([](auto& a) {
                                    a.ChannelId = ChannelId();
                                    a.AssertCloseAddress = TestAddress(6);
                                }),
                                Make<act::Action_16_DiamondsSystemLendingRansom>(
                                    [](auto& a) { a.RansomAmount = NewAmountByUnit248(1); })));
    StoreCoinbaseBlocks(3);
    StoreBlock(testing::MakeBlock(4, {testing::MakeCoinbase(TestAddress(9)), small, large}));

    // The three actions show how differing kinds are printed: kind 5 takes "from" from the
    // transaction, kind 27 uses fixed words, and kind 8 prints a bare number with no sender at
    // all.
    const std::string expected =
        R"({"block":{"height":4,"timestamp":1600000100},"type":2,"address":")" + Readable(1) +
        R"(","fee":"ㄜ1:248","feeminergot":"ㄜ1:248","timestamp":1600000100,"actioncount":3,"actions":[)" +
        R"({"k":5,"count":1,"names":"WTYUIA","from":")" + Readable(1) + R"(","to":")" + Readable(3) +
        R"("},)" + R"({"k":27,"channel_id":")" + std::string(kChannel) +
        R"(","assert_address":"any","bill_number":"closed"},)" + R"({"k":8,"to":")" + Readable(2) +
        R"(","amount":500}]})";
    EXPECT_EQ(Call("trsintro", {{"id", small->Hash().ToHex()}}), (ResultMap{{"jsondata", expected}}));

    // As with gettrshxs, an empty "txbodyhex" is enough to ask for the body, which is the hex of
    // the whole serialized transaction.
    const nlohmann::json with_body = Json("trsintro", {{"id", large->Hash().ToHex()}, {"txbodyhex", ""}});
    EXPECT_EQ(with_body["txbodyhex"], core::sys::ToHex(*large->Serialize()));
    EXPECT_EQ(with_body["actioncount"], 7);
    const nlohmann::json& a = with_body["actions"];
    EXPECT_EQ(a[0], nlohmann::json({{"k", 1}, {"to", Readable(2)}, {"amount", "ㄜ3:248"}}));
    EXPECT_EQ(a[1], nlohmann::json({{"k", 6},
                                    {"count", 2},
                                    {"names", "HXVMEK,BSZNWT"},
                                    {"from", Readable(4)},
                                    {"to", Readable(5)}}));
    // Both addresses come from the action itself; address 1 must not appear.
    EXPECT_EQ(a[2],
              nlohmann::json({{"k", 14}, {"from", Readable(4)}, {"to", Readable(5)}, {"amount", "ㄜ1:248"}}));
    // The lockbls id is derived from the transfer number: 14 zero bytes, then 7 as four big-endian
    // bytes, 00000007, which makes 18 bytes in all.
    EXPECT_EQ(a[3], nlohmann::json({{"k", 7},
                                    {"trs_no", 7},
                                    {"btc_num", 2},
                                    {"tvr_subsidy", 2048},
                                    {"address", Readable(6)},
                                    {"lockbls_id", Repeat("00", 14) + "00000007"}}));
    // The diamond number is a JSON string, "12", while the numbers of kind 7 are JSON numbers. The
    // comparison tells the two apart.
    EXPECT_EQ(a[4],
              nlohmann::json({{"k", 4}, {"number", "12"}, {"name", "HXVMEK"}, {"address", Readable(7)}}));
    // Here "bill_number" is the number 0, whereas kind 27 gives the word "closed" under the same
    // key.
    EXPECT_EQ(
        a[5],
        nlohmann::json(
            {{"k", 22}, {"channel_id", kChannel}, {"assert_address", Readable(6)}, {"bill_number", 0}}));
    // Only the kind is printed for this action; the ransom amount set above does not appear.
    EXPECT_EQ(a[6], nlohmann::json({{"k", 16}}));
    // Kind 7 burns nothing, kind 4 below its burning number neither: the miner gets the whole fee.
    EXPECT_EQ(with_body["feeminergot"], "ㄜ1:248");

    // The second id has the wrong length, the third the right length but no hex digits, and the
    // fourth is well formed but unknown. The error texts are compared letter for letter, spelling
    // included.
    const std::vector<std::pair<Params, std::string>> bad = {
        {{}, "param id must."},
        {{{"id", Repeat("a", 63)}}, "transaction hash error."},
        {{{"id", Repeat("zz", 32)}}, "transaction hash error."},
        {{{"id", Repeat("01", 32)}}, "transaction not fond."},
    };
    for (const auto& [params, err] : bad) EXPECT_EQ(Call("trsintro", params), (ResultMap{{"err", err}}));
}

// A diamond name is raw bytes chosen by whoever made the transaction, so each sample goes through
// both a kind 4 and a kind 5 action, which print it under different keys.
TEST_F(BlockQueriesTest, TransactionIntroIsValidJsonWhateverTheNames) {
    StoreCoinbaseBlocks(3);
    uint64_t height = 3;
    for (const HostileName& name : kHostileNames) {
        auto tx = TxWith(Actions(Make<act::Action_4_DiamondCreate>([&](auto& a) {
                                     a.Diamond = core::fields::Bytes6(core::sys::AsBytes(name.bytes));
                                     a.Number = 12;
                                     a.Address = TestAddress(7);
                                 }),
                                 Make<act::Action_5_DiamondTransfer>([&](auto& a) {
                                     a.Diamond = core::fields::Bytes6(core::sys::AsBytes(name.bytes));
                                     a.ToAddress = TestAddress(3);
                                 })));
        // The height is raised before use, so the first sample lands at 4, directly above the
        // three coinbase blocks, and each later one gets its own block.
        StoreBlock(testing::MakeBlock(++height, {testing::MakeCoinbase(TestAddress(9)), tx}));
        const nlohmann::json reply = Json("trsintro", {{"id", tx->Hash().ToHex()}});
        // Stops the test before the indexing below if an action is missing. The name is printed as
        // hex because its bytes may not be printable.
        ASSERT_EQ(reply["actions"].size(), 2u) << core::sys::ToHex(core::sys::AsBytes(name.bytes));
        EXPECT_EQ(
            reply["actions"][0],
            nlohmann::json({{"k", 4}, {"number", "12"}, {"name", name.shown}, {"address", Readable(7)}}));
        EXPECT_EQ(reply["actions"][1]["names"], name.shown);
        // The name must not disturb the fields around it: the top-level address is still the
        // sender's.
        EXPECT_EQ(reply["address"], Readable(1));
    }
}

// Covers the three states a hash can be in, stored, pending or unknown, and then malformed input.
TEST_F(BlockQueriesTest, TransactionConfirmation) {
    StoreCoinbaseBlocks(3);
    auto stored = TxWith(Actions(Kind1()));
    auto block = testing::MakeBlock(4, {testing::MakeCoinbase(TestAddress(9)), stored});
    StoreBlock(block);
    // Two more blocks on top of height 4 make the latest height 6, so "confirm_height" is 6 - 4 =
    // 2. The block holding the transaction does not count itself.
    StoreBlock(testing::MakeBlock(5, {testing::MakeCoinbase(TestAddress(9))}));
    StoreBlock(testing::MakeBlock(6, {testing::MakeCoinbase(TestAddress(9))}));
    EXPECT_EQ(Call("txconfirm", {{"txhash", stored->Hash().ToHex()}}),
              (ResultMap{{"status", "confirm"},
                         {"confirm_height", "2"},
                         {"block_height", "4"},
                         {"block_hash", block->Hash().ToHex()}}));

    // The pending transaction goes through the pool and not straight into the store, so its sender
    // is given funds before it is added.
    Fund(testing::TestAccount(1).Address, 10);
    auto pending = testing::MakeTransfer(testing::TestAccount(1), TestAddress(2), NewAmountByUnit248(1),
                                         NewAmountByUnit248(1));
    ASSERT_FALSE(pool.AddTx(pending));
    EXPECT_EQ(Call("txconfirm", {{"txhash", pending->Hash().ToHex()}}), (ResultMap{{"status", "txpool"}}));

    // An unknown but well-formed hash is a normal answer with its own status and no "err".
    EXPECT_EQ(Call("txconfirm", {{"txhash", Repeat("01", 32)}}), (ResultMap{{"status", "notfind"}}));
    // One digit too few here and two too many in the next check. On errors "status" is still
    // present, but empty.
    EXPECT_EQ(Call("txconfirm", {{"txhash", Repeat("a", 63)}}),
              (ResultMap{{"status", ""}, {"err", "txhash format error"}}));
    EXPECT_EQ(Call("txconfirm", {{"txhash", Repeat("a", 66)}}),
              (ResultMap{{"status", ""}, {"err", "txhash format error"}}));
    EXPECT_EQ(Call("txconfirm"), (ResultMap{{"status", ""}, {"err", "txhash must"}}));
}

// By default the log lists coin transfers alone; a flag adds satoshi and diamond transfers in
// their places between them.
TEST_F(BlockQueriesTest, TransferLogOfOneBlock) {
    StoreCoinbaseBlocks(2);
    auto tx = TxWith(Actions(Kind1(), Kind8(), Kind5(), Kind6(), Kind14(),
                             Make<act::Action_11_FromToSatoshiTransfer>([](auto& a) {
                                 a.FromAddress = TestAddress(4);
                                 a.ToAddress = TestAddress(5);
                                 a.Amount = 600;
                             }),
                             Make<act::Action_13_FromTransfer>([](auto& a) {
                                 // Only a sender is given, so the coins go to the transaction's
                                 // own address: the row reads from address 6 to address 1.
                                 a.FromAddress = TestAddress(6);
                                 a.Amount = NewAmountByUnit248(2);
                             }),
                             Kind27()));
    // Gives no row in the default log and one row with the flag, which also shows that rows from
    // several transactions run on in block order.
    auto satoshi_only = TxWith(Actions(Kind8()));
    StoreBlock(
        testing::MakeBlock(3, {testing::MakeCoinbase(TestAddress(9)), tx, satoshi_only}, {}, 1600000300));
    const std::string one = Readable(1);
    // The coin rows of kinds 1, 14 and 13, in action order. Each row is sender, receiver and
    // amount, joined by bars.
    const std::vector<std::string> coins = {one + "|" + Readable(2) + "|ㄜ3:248",
                                            Readable(4) + "|" + Readable(5) + "|ㄜ1:248",
                                            Readable(6) + "|" + one + "|ㄜ2:248"};
    // Builds the exact reply from a list of rows, with a comma before every row but the first. No
    // rows gives "datas":[].
    const auto rows = [](const std::vector<std::string>& r) {
        std::string out = R"({"timestamp":1600000300,"datas":[)";
        for (size_t i = 0; i < r.size(); ++i) out += (i ? ",\"" : "\"") + r[i] + "\"";
        return ResultMap{{"jsondata", out + "]}"}};
    };
    EXPECT_EQ(Call("getalltransferlogbyblockheight", {{"block_height", "3"}}), rows(coins));
    // Seven of the eight actions give a row, in action order, and the last row belongs to
    // satoshi_only. Kind 27 gives none. The flag again works with an empty value.
    EXPECT_EQ(
        Call("getalltransferlogbyblockheight", {{"block_height", "3"}, {"include_btc_tvrd", ""}}),
        rows({coins[0], one + "|" + Readable(2) + "|500 SAT", one + "|" + Readable(3) + "|1 TVRD",
              Readable(4) + "|" + Readable(5) + "|2 TVRD", coins[1],
              Readable(4) + "|" + Readable(5) + "|600 SAT", coins[2], one + "|" + Readable(2) + "|500 SAT"}));

    // A block whose transfers are all filtered out still answers with its timestamp and an empty
    // list, not an error.
    StoreBlock(testing::MakeBlock(4, {testing::MakeCoinbase(TestAddress(9)), satoshi_only}, {}, 1600000300));
    EXPECT_EQ(Call("getalltransferlogbyblockheight", {{"block_height", "4"}}), rows({}));
}

// Both log queries share the same rules for the height, so each case runs against both.
TEST_F(BlockQueriesTest, LogHeightsAreChecked) {
    // Heights 1 to 3 exist, which puts 0 and 4 just outside on either side.
    StoreCoinbaseBlocks(3);
    for (const char* action : {"getalltransferlogbyblockheight", "getalloperateactionlogbyblockheight"}) {
        const std::vector<std::pair<Params, ResultMap>> bad = {
            {{}, {{"err", "param block_height must."}}},
            {{{"block_height", "x"}}, {{"err", "param block_height format error."}}},
            {{{"block_height", "-1"}}, {{"err", "param block_height format error."}}},
            {{{"block_height", "0"}}, {{"err", "block height not find."}, {"ret", "1"}}},
            {{{"block_height", "4"}}, {{"err", "block height not find."}, {"ret", "1"}}},
        };
        for (const auto& [params, reply] : bad) EXPECT_EQ(Call(action, params), reply) << action;
        // The highest stored block is accepted. Only the presence of "jsondata" is checked, since
        // the two logs differ in content.
        EXPECT_EQ(Call(action, {{"block_height", "3"}}).count("jsondata"), 1u) << action;
    }
}

// One action of each logged kind, with variants for the two kinds whose text depends on optional
// fields, checked row by row.
TEST_F(BlockQueriesTest, OperationLogOfOneBlock) {
    using core::fields::SatoshiVariation;
    // These actions would contradict each other if they were carried out, such as closing one
    // channel twice. That does not matter here, because the block is stored directly and the log
    // only reads it.
    auto tx = TxWith(
        Actions(Make<act::Action_2_OpenPaymentChannel>([](auto& a) {
                    a.ChannelId = ChannelId();
                    a.LeftAddress = TestAddress(2);
                    a.LeftAmount = NewAmountByUnit248(4);
                    a.RightAddress = TestAddress(3);
                    a.RightAmount = NewAmountByUnit248(6);
                }),
                Make<act::Action_3_ClosePaymentChannel>([](auto& a) { a.ChannelId = ChannelId(); }),
                Make<act::Action_12_ClosePaymentChannelBySetupAmount>([](auto& a) {
                    a.ChannelId = ChannelId();
                    a.LeftAddress = TestAddress(2);
                    a.LeftAmount = NewAmountByUnit248(5);
                    a.RightAddress = TestAddress(3);
                    a.RightAmount = NewAmountByUnit248(5);
                }),
                Make<act::Action_7_SatoshiGenesis>([](auto& a) {
                    a.TransferNo = 7;
                    a.BitcoinQuantity = 2;
                    a.AdditionalTotalTvrAmount = 2048;
                    a.OriginAddress = TestAddress(6);
                }),
                Make<act::Action_9_LockblsCreate>([](auto& a) {
                    // Every kind of id has its own width, and the repeat count must match it: 18
                    // bytes here, 14 for diamond lending, 15 for bitcoin lending and 17 for
                    // lending between users.
                    a.LockblsId = core::fields::Bytes18(Hex(Repeat("09", 18)));
                    a.PaymentAddress = TestAddress(2);
                    a.MasterAddress = TestAddress(3);
                    a.LinearBlockNumber = 288;
                    a.TotalStockAmount = NewAmountByUnit248(101);
                    a.LinearReleaseAmount = NewAmountByUnit248(11);
                }),
                Make<act::Action_15_DiamondsSystemLendingCreate>([](auto& a) {
                    a.LendingID = core::fields::Bytes14(Hex(Repeat("15", 14)));
                    EXPECT_FALSE(a.MortgageDiamondList.ParseTVRDlistBySplitCommaFromString("WTYUIA,HXVMEK"));
                    a.LoanTotalAmount = NewAmountByUnit248(22);
                    // The log turns the period into interest: 3 periods appear as 1.5%, half a
                    // percent for each.
                    a.BorrowPeriod = 3;
                }),
                Make<act::Action_16_DiamondsSystemLendingRansom>([](auto& a) {
                    a.LendingID = core::fields::Bytes14(Hex(Repeat("15", 14)));
                    a.RansomAmount = NewAmountByUnit248(21);
                }),
                Make<act::Action_17_BitcoinsSystemLendingCreate>([](auto& a) {
                    a.LendingID = core::fields::Bytes15(Hex(Repeat("17", 15)));
                    // Counted in hundredths of a bitcoin: 250 is printed as "2.50 BTC".
                    a.MortgageBitcoinPortion = 250;
                    a.LoanTotalAmount = NewAmountByUnit248(33);
                    a.PreBurningInterestAmount = NewAmountByUnit248(1);
                }),
                Make<act::Action_18_BitcoinsSystemLendingRansom>([](auto& a) {
                    a.LendingID = core::fields::Bytes15(Hex(Repeat("17", 15)));
                    a.RansomAmount = NewAmountByUnit248(31);
                }),
                Make<act::Action_19_UsersLendingCreate>([](auto& a) {
                    a.LendingID = core::fields::Bytes17(Hex(Repeat("19", 17)));
                    a.MortgagorAddress = TestAddress(2);
                    a.LenderAddress = TestAddress(3);
                    // With a bitcoin part set, the collateral reads "4000 SAT, 1 TVRD". The next
                    // lending leaves this field at its default, and the satoshi part disappears
                    // from its row.
                    a.MortgageBitcoin = SatoshiVariation::Of(4000);
                    EXPECT_FALSE(a.MortgageDiamondList.ParseTVRDlistBySplitCommaFromString("WTYUIA"));
                    a.LoanTotalAmount = NewAmountByUnit248(12);
                    a.AgreedRedemptionAmount = NewAmountByUnit248(11);
                }),
                Make<act::Action_19_UsersLendingCreate>([](auto& a) {
                    a.LendingID = core::fields::Bytes17(Hex(Repeat("1a", 17)));
                    a.MortgagorAddress = TestAddress(2);
                    a.LenderAddress = TestAddress(3);
                    EXPECT_FALSE(a.MortgageDiamondList.ParseTVRDlistBySplitCommaFromString("WTYUIA"));
                    a.LoanTotalAmount = NewAmountByUnit248(12);
                    a.AgreedRedemptionAmount = NewAmountByUnit248(11);
                }),
                Make<act::Action_20_UsersLendingRansom>([](auto& a) {
                    // This ransom has an amount and reads "redeem: ㄜ11:248". The one after it sets
                    // only the id, and its row ends in "clear".
                    a.LendingID = core::fields::Bytes17(Hex(Repeat("19", 17)));
                    a.RansomAmount = NewAmountByUnit248(11);
                }),
                Make<act::Action_20_UsersLendingRansom>(
                    [](auto& a) { a.LendingID = core::fields::Bytes17(Hex(Repeat("1a", 17))); }),
                Kind1()));
    StoreCoinbaseBlocks(1);
    StoreBlock(testing::MakeBlock(2, {testing::MakeCoinbase(TestAddress(9)), tx}, {}, 1600000200));
    const std::string one = Readable(1), two = Readable(2), three = Readable(3);
    // Each row is kind, label, id, first party, second party and details. A missing second party
    // is "-", and kinds that name no party show the transaction's address 1. Fourteen actions give
    // thirteen rows, because the closing kind 1 is a transfer and not an operation.
    const std::vector<std::string> expected = {
        "2|channel open|" + std::string(kChannel) + "|" + two + "|" + three + "|ㄜ4:248,ㄜ6:248",
        "3|channel close|" + std::string(kChannel) + "|" + one + "|-|",
        "12|channel close|" + std::string(kChannel) + "|" + two + "|" + three + "|ㄜ5:248,ㄜ5:248",
        "7|bitcoin move|" + Repeat("00", 14) + "00000007|" + Readable(6) +
            "|-|move: 2 BTC, reward: ㄜ2048:248",
        "9|lockbls open|" + Repeat("09", 18) + "|" + two + "|" + three +
            "|lock: ㄜ101:248, release: ㄜ11:248, step: 288",
        "15|diamond syslend open|" + Repeat("15", 14) + "|" + one +
            "|-|mortgage: 2 TVRD, loan: ㄜ22:248, interest: 1.5%",
        "16|diamond syslend close|" + Repeat("15", 14) + "|" + one + "|-|redeem: ㄜ21:248",
        "17|bitcoin syslend open|" + Repeat("17", 15) + "|" + one +
            "|-|mortgage:2.50 BTC, loan: ㄜ33:248, interest: ㄜ1:248",
        "18|bitcoin syslend close|" + Repeat("17", 15) + "|" + one + "|-|redeem: ㄜ31:248",
        "19|user lending open|" + Repeat("19", 17) + "|" + two + "|" + three +
            "|collateral: 4000 SAT, 1 TVRD, loan: ㄜ12:248, repay: ㄜ11:248",
        "19|user lending open|" + Repeat("1a", 17) + "|" + two + "|" + three +
            "|collateral: 1 TVRD, loan: ㄜ12:248, repay: ㄜ11:248",
        "20|user lending close|" + Repeat("19", 17) + "|" + one + "|-|redeem: ㄜ11:248",
        "20|user lending close|" + Repeat("1a", 17) + "|" + one + "|-|clear",
    };
    const nlohmann::json reply = Json("getalloperateactionlogbyblockheight", {{"block_height", "2"}});
    EXPECT_EQ(reply["timestamp"], 1600000200);
    // Comparing the whole array checks the order too, and fails on any extra row.
    EXPECT_EQ(reply["datas"], nlohmann::json(expected));
}

}  // namespace
}  // namespace tevrin::service::deprecated
