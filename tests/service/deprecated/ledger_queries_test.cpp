// The older interface's ledger queries over an in-memory state and store with known records.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/actions/btcmove_action.hpp"
#include "core/actions/diamond_actions.hpp"
#include "core/actions/transfer_actions.hpp"
#include "core/stores/channel.hpp"
#include "core/stores/diamond.hpp"
#include "core/stores/diamond_smelt.hpp"
#include "core/stores/lendings.hpp"
#include "core/stores/lockbls.hpp"
#include "core/stores/satoshi_genesis.hpp"
#include "core/stores/total_supply.hpp"
#include "core/transactions/transaction_2_simple.hpp"
#include "service/deprecated/actions_fixture.hpp"
#include "support/hex.hpp"

namespace tevrin::service::deprecated {
namespace {

using core::fields::NewAmountByUnit248;
using testing::Hex;
using testing::Repeat;
using testing::TestAccount;
using testing::TestAddress;

// Sixteen bytes as 32 hexadecimal digits, the length PutChannel needs for a Bytes16. The malformed
// ids further down are cut from this one.
constexpr char kChannelA[] = "00112233445566778899aabbccddeeff";
constexpr char kChannelB[] = "ffeeddccbbaa99887766554433221100";

std::string Readable(int i) { return TestAddress(i).ToReadable(); }

// Takes six letters, one for each byte. DiamondCreateTx may be given an empty name, but then its
// create flag is false and this is not reached.
core::fields::Bytes6 Name(std::string_view text) { return core::fields::Bytes6(core::sys::AsBytes(text)); }

// The n-th valid diamond name (n from 0), two letters varying.
std::string NthName(int n) {
    static constexpr char kLetters[] = "WTYUIAHXVMEKBSZN";
    // The fifth letter counts sixteens and the sixth counts units, so names are distinct for n
    // from 0 to 255 and then repeat. For example 1 gives WTYUWT, and 60 gives WTYUUB because 60 is
    // 3 * 16 + 12.
    return std::string("WTYU") + kLetters[n / 16 % 16] + kLetters[n % 16];
}

// Only the name and number differ between two records built here. The other values are fixed
// because the expected replies repeat them literally, so changing one means changing the diamond
// and visual gene tests too.
core::stores::DiamondSmelt Smelt(const std::string& name, uint32_t number) {
    core::stores::DiamondSmelt d;
    d.Diamond = Name(name);
    d.Number = number;
    d.ContainBlockHeight = 25;
    d.ContainBlockHash = core::fields::Bytes32(Hex(Repeat("ab", 32)));
    d.PrevContainBlockHash = core::fields::Bytes32(Hex(Repeat("cd", 32)));
    // The miner stands in as owner when a diamond has no owner record, so the diamond test expects
    // account 4 in that case.
    d.MinerAddress = TestAddress(4);
    // Shown as approx_fee_offer by the diamond query and as bid_fee by the visual gene list.
    d.ApproxFeeOffer = NewAmountByUnit248(3);
    d.Nonce = core::fields::Bytes8(Hex("0102030405060708"));
    d.CustomMessage = core::fields::Bytes32(Hex(Repeat("ee", 32)));
    // A plain number here, which the diamond query prints as an amount in unit 248, so 17 becomes
    // ㄜ17:248.
    d.AverageBidBurnPrice = 17;
    d.VisualGene = core::fields::Bytes10(Hex("00112233445566778899"));
    return d;
}

// The helpers write straight into the chain state that the queries read, with no block or
// transaction involved. An ASSERT inside a helper leaves only that helper, so the test goes on
// after a failed write, though it is still reported as failed.
class LedgerQueriesTest : public ActionsTest {
  protected:
    // The coins are whole units of 248, so 12 reads back as ㄜ12:248. An account never passed here
    // has no balance record, which the balance test relies on for account 3.
    void SetBalance(int i, int64_t coins, uint64_t satoshi, uint32_t diamonds) {
        core::stores::Balance b = core::stores::NewBalanceWithAmount(NewAmountByUnit248(coins));
        b.Satoshi = satoshi;
        b.Diamond = diamonds;
        ASSERT_FALSE(chain.root->BalanceSet(TestAddress(i), b));
    }
    // Returned by value, so a test can change its copy before storing it. The right side gets no
    // satoshi, which the reply shows as 0, and the two amounts add up to 10 coins.
    core::stores::Channel OpenChannel() {
        core::stores::Channel c = core::stores::CreateEmptyChannel();
        c.BelongHeight = 12;
        c.ArbitrationLockBlock = 300;
        c.LeftAddress = TestAddress(6);
        c.RightAddress = TestAddress(7);
        c.LeftAmount = NewAmountByUnit248(4);
        c.RightAmount = NewAmountByUnit248(6);
        c.LeftSatoshi = core::fields::SatoshiVariation::Of(100);
        c.ReuseVersion = 2;
        return c;
    }
    // Storing under an id already in use has to replace the record: the status test puts kChannelA
    // first as an open channel and later as a closed one.
    void PutChannel(const char* id, const core::stores::Channel& c) {
        ASSERT_FALSE(chain.root->ChannelCreate(core::fields::Bytes16(Hex(id)), c));
    }
};

// The leading comma makes an empty first piece. It takes a place in amounts but none in satoshis
// or diamonds, so amounts has four entries and the others three, and the lists can't be matched by
// position after a bad piece.
TEST_F(LedgerQueriesTest, BalanceListsEachPieceAndSumsTheReadableOnes) {
    SetBalance(1, 12, 700, 2);
    SetBalance(2, 3, 5, 0);
    const ResultMap reply =
        Call("balance", {{"address", "," + Readable(1) + "," + Readable(2) + "," + Readable(3)}});
    // Account 3 has no record and still gets an entry in each list, as zero. The totals are 12 + 3
    // coins, 700 + 5 satoshi and 2 + 0 diamonds.
    EXPECT_EQ(reply, (ResultMap{{"amounts", "[format error]|ㄜ12:248|ㄜ3:248|ㄜ0:0"},
                                {"satoshis", "700|5|0"},
                                {"diamonds", "2|0|0"},
                                {"total", "ㄜ15:248"},
                                {"satoshi", "705"},
                                {"diamond", "2"}}));

    // A parameter that is present but empty counts as one unreadable piece and gives a normal
    // reply with zero totals. Only a missing parameter gives err.
    EXPECT_EQ(Call("balance", {{"address", ""}}), (ResultMap{{"amounts", "[format error]"},
                                                             {"satoshis", ""},
                                                             {"diamonds", ""},
                                                             {"total", "ㄜ0:0"},
                                                             {"satoshi", "0"},
                                                             {"diamond", "0"}}));
    EXPECT_EQ(Call("balance"), (ResultMap{{"err", "address must"}}));
}

TEST_F(LedgerQueriesTest, BalanceAnswersForTheFirst21Addresses) {
    SetBalance(1, 1, 1, 1);
    std::string list = Readable(1);
    // Adds 24 more copies for 25 in all, four beyond what is answered. Each copy holds one coin,
    // one satoshi and one diamond, so a total equals the number of addresses counted.
    for (int i = 1; i < 25; ++i) list += "," + Readable(1);
    const ResultMap reply = Call("balance", {{"address", list}});
    // Repeated addresses are summed each time they occur, and those past the limit are dropped
    // without an error.
    EXPECT_EQ(reply.at("total"), "ㄜ21:248");
    EXPECT_EQ(reply.at("satoshi"), "21");
    // Twenty separators mean 21 entries.
    EXPECT_EQ(std::count(reply.at("amounts").begin(), reply.at("amounts").end(), '|'), 20);
}

TEST_F(LedgerQueriesTest, DiamondByNameOrNumberShowsTheCurrentOwner) {
    ASSERT_FALSE(chain.store->SaveDiamond(Smelt("WTYUIA", 5)));
    ASSERT_FALSE(chain.store->SaveDiamond(Smelt("HXVMEK", 6)));
    // Account 5 is not the miner, account 4, so the reply shows whether address comes from the
    // owner record or from the smelt record. HXVMEK gets no owner record on purpose.
    ASSERT_FALSE(chain.root->DiamondSet(Name("WTYUIA"), core::stores::NewDiamond(TestAddress(5))));

    const ResultMap expected{{"address", Readable(5)},
                             {"name", "WTYUIA"},
                             {"current_block_hash", Repeat("ab", 32)},
                             {"prev_block_hash", Repeat("cd", 32)},
                             {"nonce", "0102030405060708"},
                             {"block_height", "25"},
                             {"number", "5"},
                             {"miner_address", Readable(4)},
                             {"custom_message", Repeat("ee", 32)},
                             {"approx_fee_offer", "ㄜ3:248"},
                             {"average_burn_price", "ㄜ17:248"},
                             {"visual_gene", "00112233445566778899"}};
    // The name and number forms must give the same full reply. A leading plus sign is accepted as
    // part of the number.
    EXPECT_EQ(Call("diamond", {{"name", "WTYUIA"}}), expected);
    EXPECT_EQ(Call("diamond", {{"name", "5"}}), expected);
    EXPECT_EQ(Call("diamond", {{"name", "+5"}}), expected);
    // Five characters, but a number.
    EXPECT_EQ(Call("diamond", {{"name", "00005"}}), expected);
    // No owner record: the miner holds it.
    EXPECT_EQ(Call("diamond", {{"name", "HXVMEK"}}).at("address"), Readable(4));

    // A missing name answers under err, while a name that is given but can't be used answers under
    // fail. Five or seven letters are a format error; numbers and six-character texts that match
    // nothing are not found. Cut to 32 bits, 4294967301 would become 5 and wrongly hit the stored
    // diamond.
    const std::vector<std::pair<Params, ResultMap>> bad = {
        {{}, {{"err", "params name must."}}},
        {{{"name", "WTYUI"}}, {{"fail", "name format error."}}},
        {{{"name", "WTYUIAH"}}, {{"fail", "name format error."}}},
        {{{"name", "7"}}, {{"fail", "not find."}}},
        {{{"name", "-5"}}, {{"fail", "not find."}}},
        {{{"name", "4294967301"}}, {{"fail", "not find."}}},  // 2^32 + 5 is no number the store knows
        {{{"name", "123456"}}, {{"fail", "not find."}}},
        {{{"name", "AAAAAA"}}, {{"fail", "not find."}}},
    };
    for (const auto& [params, reply] : bad) {
        // The failing value is added to the message. The first case has no parameters, so begin()
        // must not be dereferenced there.
        EXPECT_EQ(Call("diamond", params), reply) << (params.empty() ? "" : params.begin()->second);
    }
}

// Builds an unsigned transaction with a fee of 2 coins, placing the actions in before ahead of the
// creation. This decides whether the creation is the first action or a later one, which matters
// once the pool listing passes 100 entries. With create false the name and number are ignored.
std::shared_ptr<core::transactions::Transaction_2_Simple> DiamondCreateTx(
    int from, std::vector<core::interfaces::ActionPtr> before, const std::string& name, uint32_t number,
    bool create = true) {
    auto tx =
        *core::transactions::NewEmptyTransaction_2_Simple(TestAddress(from).View(), testing::kTestTimestamp);
    tx->SetFee(NewAmountByUnit248(2));
    // The function returns a value, so it must use EXPECT: the ASSERT macros work only in
    // functions returning void. Each action is moved into the transaction and its slot in the list
    // is left empty.
    for (auto& a : before) EXPECT_FALSE(tx->AppendAction(std::move(a)));
    if (create) {
        auto a = std::make_unique<core::actions::Action_4_DiamondCreate>();
        a->Diamond = Name(name);
        a->Number = number;
        // The receiver of the diamond is account 8, distinct from the paying account, so the two
        // address columns of a row can't be confused.
        a->Address = TestAddress(8);
        EXPECT_FALSE(tx->AppendAction(std::move(a)));
    }
    return tx;
}

// Makes a new list on each call because the actions are uniquely owned and DiamondCreateTx moves
// them out, so one list could not serve two transactions.
std::vector<core::interfaces::ActionPtr> OneTransfer() {
    std::vector<core::interfaces::ActionPtr> list;
    auto t = std::make_unique<core::actions::Action_1_SimpleToTransfer>();
    t->ToAddress = TestAddress(3);
    t->Amount = NewAmountByUnit248(1);
    list.push_back(std::move(t));
    return list;
}

// The period is the next multiple of 5 strictly above the tip height: 20 gives 25, and 25 gives 30
// rather than itself. With no creations in the pool the number is one more than the latest
// diamond, or 1 when there is none.
TEST_F(LedgerQueriesTest, DiamondCreateWithAnEmptyPool) {
    StoreBlock(testing::MakeBlock(20, {testing::MakeCoinbase(TestAddress(9))}));
    EXPECT_EQ(Call("diamondcreate"), (ResultMap{{"jsondata", R"({"period":25,"number":1,"datas":[]})"}}));
    // One query has run so far, so exactly one limit was recorded by the pool. A limit above zero
    // would mean the query asked for only part of it.
    ASSERT_EQ(pool.diamond_limits.size(), 1u);
    EXPECT_LE(pool.diamond_limits[0], 0);  // all of them

    // Diamond 7 is now the latest, so the next reply has to offer number 8.
    ASSERT_FALSE(chain.root->SetLastestDiamond(Smelt("WTYUIA", 7)));
    StoreBlock(testing::MakeBlock(25, {testing::MakeCoinbase(TestAddress(9))}));
    EXPECT_EQ(Call("diamondcreate"), (ResultMap{{"jsondata", R"({"period":30,"number":8,"datas":[]})"}}));

    // No tip at all.
    chain.SetState(std::make_shared<testing::MemChainState>());
    // The new state also lacks the latest diamond, so the number falls back from 8 to 1 along with
    // the period going to 0.
    EXPECT_EQ(Call("diamondcreate"), (ResultMap{{"jsondata", R"({"period":0,"number":1,"datas":[]})"}}));
}

// A row holds the position in the pool, transaction hash, payer, diamond name, receiver, fee and a
// flag that is 1 when the payer can't cover the fee. Short payers are marked but stay in the list.
TEST_F(LedgerQueriesTest, DiamondCreateRowsMarkPayersShortOfTheFee) {
    StoreBlock(testing::MakeBlock(21, {testing::MakeCoinbase(TestAddress(9))}));
    Fund(TestAddress(1), 100);
    Fund(TestAddress(2), 1);  // the fee is 2 coins
    auto funded = DiamondCreateTx(1, {}, "WTYUIA", 8);
    // The transfer comes first, so the creation is the second action. In a pool this small it is
    // still found.
    auto poor = DiamondCreateTx(2, OneTransfer(), "HXVMEK", 9);
    // Has no creation and so gets no row, yet it still uses up position 3. The row after it is
    // therefore numbered 4.
    auto none = DiamondCreateTx(3, OneTransfer(), "", 0, false);
    // Account 4 was never funded, and a missing balance record counts as too little: its flag is
    // 1, like that of account 2.
    auto no_record = DiamondCreateTx(4, {}, "BSZNWT", 10);
    pool.diamond_creates = {funded, poor, none, no_record};
    const std::string row1 = "[1,\"" + funded->Hash().ToHex() + "\",\"" + Readable(1) + "\",\"WTYUIA\",\"" +
                             Readable(8) + "\",\"ㄜ2:248\",0]";
    const std::string row2 = "[2,\"" + poor->Hash().ToHex() + "\",\"" + Readable(2) + "\",\"HXVMEK\",\"" +
                             Readable(8) + "\",\"ㄜ2:248\",1]";
    const std::string row4 = "[4,\"" + no_record->Hash().ToHex() + "\",\"" + Readable(4) +
                             "\",\"BSZNWT\",\"" + Readable(8) + "\",\"ㄜ2:248\",1]";
    // The number in the header is 10, that of the last creation listed, and not the 1 that an
    // empty pool would give in this state.
    EXPECT_EQ(Call("diamondcreate").at("jsondata"),
              R"({"period":25,"number":10,"datas":[)" + row1 + "," + row2 + "," + row4 + "]}");
}

TEST_F(LedgerQueriesTest, DiamondCreateRowsAreValidJsonWhateverTheNames) {
    for (const HostileName& name : kHostileNames) {
        pool.diamond_creates = {DiamondCreateTx(1, {}, name.bytes, 8)};
        const nlohmann::json reply = Json("diamondcreate");
        ASSERT_EQ(reply["datas"].size(), 1u) << core::sys::ToHex(core::sys::AsBytes(name.bytes));
        EXPECT_EQ(reply["datas"][0][3], name.shown);
        // The rest of the row keeps its form.
        EXPECT_EQ(reply["datas"][0][2], Readable(1));
        EXPECT_EQ(reply["datas"][0][5], "ㄜ2:248");
    }
}

TEST_F(LedgerQueriesTest, DiamondCreatePast100SearchesOnlyTheFirstAction) {
    // A hundred transactions without a creation move the next two past the point where the search
    // gets narrower, while producing no rows themselves.
    for (int i = 0; i < 100; ++i)
        pool.diamond_creates.push_back(DiamondCreateTx(1, OneTransfer(), "", 0, false));
    pool.diamond_creates.push_back(DiamondCreateTx(1, OneTransfer(), "WTYUIA", 8));  // 101: second action
    pool.diamond_creates.push_back(DiamondCreateTx(1, {}, "HXVMEK", 9));             // 102: first action
    const nlohmann::json reply = Json("diamondcreate");
    // Stops the test if the list is empty, since the lines below index its first row and reading
    // past the end of a constant JSON array is undefined.
    ASSERT_EQ(reply["datas"].size(), 1u);
    EXPECT_EQ(reply["datas"][0][0], 102);
    EXPECT_EQ(reply["datas"][0][3], "HXVMEK");
    // The skipped creation has number 8 and the listed one 9.
    EXPECT_EQ(reply["number"], 9);
}

TEST_F(LedgerQueriesTest, OneChannelInDetailByStatus) {
    PutChannel(kChannelA, OpenChannel());
    // The whole map is compared, so this also proves that an open channel has no challenge or
    // distribution keys. The status runs from 0 for open through 1 for challenged to 2 for closed.
    const ResultMap open{{"status", "0"},
                         {"belong_height", "12"},
                         {"lock_block", "300"},
                         {"reuse_version", "2"},
                         {"interest_attribution", "normal"},
                         {"left_address", Readable(6)},
                         {"left_amount", "ㄜ4:248"},
                         {"left_satoshi", "100"},
                         {"right_address", Readable(7)},
                         {"right_amount", "ㄜ6:248"},
                         {"right_satoshi", "0"},
                         {"total_amount", "ㄜ1:249"}};  // the sum, normalised
    EXPECT_EQ(Call("channel", {{"ids", kChannelA}}), open);

    core::stores::Channel challenged = OpenChannel();
    // The false picks the right side as the one making the claim, so assert_address below is
    // account 7. The other values are height 40, 5 coins, 60 satoshi and bill number 9.
    challenged.SetChallenging(40, false, NewAmountByUnit248(5), 60, 9);
    PutChannel(kChannelB, challenged);
    // A challenged channel keeps every key of an open one and adds its own, so the expectation
    // starts as a copy and only the status is overwritten.
    ResultMap expected = open;
    expected["status"] = "1";
    expected["challenge_height"] = "40";
    expected["assert_bill_number"] = "9";
    expected["assert_address"] = Readable(7);
    expected["assert_amount"] = "ㄜ5:248";
    expected["assert_satoshi"] = "60";
    EXPECT_EQ(Call("channel", {{"ids", kChannelB}}), expected);

    core::stores::Channel closed = OpenChannel();
    // Gives the right side satoshi too, for 150 in the channel with the 100 on the left. The split
    // below can then show a share worked out for both sides.
    closed.RightSatoshi = core::fields::SatoshiVariation::Of(50);
    closed.SetAgreementClosed();
    // Only the left shares are set. The right side is what remains of the channel: 10 - 7 = 3
    // coins and 150 - 30 = 120 satoshi.
    closed.LeftFinalDistributionAmount = NewAmountByUnit248(7);
    closed.LeftFinalDistributionSatoshi = core::fields::SatoshiVariation::Of(30);
    PutChannel(kChannelA, closed);
    const ResultMap reply = Call("channel", {{"ids", kChannelA}});
    EXPECT_EQ(reply.at("status"), "2");
    EXPECT_EQ(reply.at("distribution"), "left: ㄜ7:248TVR 30SAT, right: ㄜ3:248TVR 120SAT");
    EXPECT_EQ(reply.at("left_final_distribution_amount"), "ㄜ7:248");
    EXPECT_EQ(reply.at("left_final_distribution_satoshi"), "30");
    // Challenge details belong to a challenged channel only and must not appear for one closed by
    // agreement.
    EXPECT_EQ(reply.count("challenge_height"), 0u);
}

TEST_F(LedgerQueriesTest, SeveralChannelsGiveTheirSum) {
    PutChannel(kChannelA, OpenChannel());
    core::stores::Channel other = OpenChannel();
    other.RightAmount = NewAmountByUnit248(20);
    PutChannel(kChannelB, other);
    // One id gives full details, but two or more give only the count and the sum of both sides: 4
    // + 6 for the first and 4 + 20 for the second make 34.
    EXPECT_EQ(Call("channel", {{"ids", std::string(kChannelA) + "," + kChannelB}}),
              (ResultMap{{"total", "2"}, {"total_amount", "ㄜ34:248"}}));

    std::string many = kChannelA;
    // Makes 201 ids, one over the limit. They are all the same stored channel, so repeats count
    // towards the limit and the refusal can't come from an unknown id.
    for (int i = 0; i < 200; ++i) many += std::string(",") + kChannelA;
    // One bad or unknown id fails the whole request, even next to a good one, and no partial sum
    // is given. The id ending in zz has the right length, so it is refused for its digits alone.
    const std::vector<std::pair<Params, ResultMap>> bad = {
        {{}, {{"err", "params ids must."}}},
        {{{"ids", ""}}, {{"fail", "id format error."}}},
        {{{"ids", std::string(kChannelA) + "," + std::string(30, 'a')}}, {{"fail", "id format error."}}},
        {{{"ids", std::string(kChannelA).substr(0, 30) + "zz"}}, {{"fail", "id format error."}}},
        {{{"ids", std::string(kChannelA) + "," + Repeat("01", 16)}}, {{"fail", "not find."}}},
        {{{"ids", many}}, {{"fail", "ids number cannot over 200."}}},
    };
    for (const auto& [params, reply] : bad) EXPECT_EQ(Call("channel", params), reply);
}

TEST_F(LedgerQueriesTest, LockblsOfABitcoinMoveNamesItsTransaction) {
    // The id is made from transfer number 7, and the transaction hash is saved under that same
    // number below. The query has to get from the id back to 7 to find the hash.
    const core::fields::Bytes18 id = core::actions::GainLockblsIdByBtcMove(7);
    core::stores::Lockbls lock = core::stores::NewEmptyLockbls(TestAddress(3));
    lock.EffectBlockHeight = 100;
    lock.LinearBlockNumber = 2016;
    lock.TotalLockAmount = NewAmountByUnit248(52);
    lock.LinearReleaseAmount = NewAmountByUnit248(5);
    // The released amount is not stored. The reply works it out as total less balance, 52 - 35 =
    // 17.
    lock.BalanceAmount = NewAmountByUnit248(35);
    ASSERT_FALSE(chain.root->LockblsCreate(id, lock));
    ASSERT_FALSE(chain.root->SaveMoveBTCBelongTxHash(7, Hex(Repeat("5a", 32))));
    const ResultMap expected{
        {"master_address", Readable(3)},      {"effect_block_height", "100"},
        {"linear_block_number", "2016"},      {"total_lock_amount", "ㄜ52:248"},
        {"linear_release_amount", "ㄜ5:248"}, {"balance_amount", "ㄜ35:248"},
        {"released_amount", "ㄜ17:248"},      {"satoshi_genesis_tx_hash", Repeat("5a", 32)}};
    EXPECT_EQ(Call("lockbls", {{"lockbls_id", id.ToHex()}}), expected);

    // Another lock-up with the same last bytes but a first byte that is not 0.
    core::fields::Bytes18 user_id = id;
    user_id.bytes[0] = 1;
    // The same lock-up is stored again under the altered id, so the missing transaction hash can
    // be due only to the id.
    ASSERT_FALSE(chain.root->LockblsCreate(user_id, lock));
    EXPECT_EQ(Call("lockbls", {{"lockbls_id", user_id.ToHex()}}).count("satoshi_genesis_tx_hash"), 0u);

    // Here all failures come under err, unlike the channel query, which uses fail for a bad id. An
    // id must be 18 bytes, or 36 digits, so 17 valid bytes are a length error and not a format
    // error.
    const std::vector<std::pair<Params, std::string>> bad = {
        {{}, "param lockbls_id must."},
        {{{"lockbls_id", "xyz"}}, "param lockbls_id format error."},
        {{{"lockbls_id", Repeat("00", 17)}}, "param lockbls_id length error."},
        {{{"lockbls_id", Repeat("09", 18)}}, "not find."},
    };
    for (const auto& [params, err] : bad) EXPECT_EQ(Call("lockbls", params), (ResultMap{{"err", err}}));
}

// The sizes are in bytes, so an id has twice as many digits. The id 0g is both too short and not
// hexadecimal, and the format error it gets shows that the digits are checked before the length.
// Nothing is stored, so a well-formed id ends as not found.
TEST_F(LedgerQueriesTest, LendingIdsAreCheckedAlike) {
    const std::vector<std::pair<std::string, size_t>> kinds = {
        {"dialend", 14}, {"btclend", 15}, {"usrlend", 17}};
    for (const auto& [action, size] : kinds) {
        const std::vector<std::pair<Params, ResultMap>> bad = {
            {{}, {{"err", "params id must."}}},
            {{{"id", "0g"}}, {{"fail", "id format error."}}},
            {{{"id", Repeat("01", size - 1)}}, {{"fail", "id length error."}}},
            {{{"id", Repeat("01", size + 1)}}, {{"fail", "id length error."}}},
            {{{"id", Repeat("01", size)}}, {{"fail", "not find."}}},
        };
        for (const auto& [params, reply] : bad) EXPECT_EQ(Call(action, params), reply) << action;
    }
}

TEST_F(LedgerQueriesTest, DiamondSystemLending) {
    core::stores::DiamondSystemLending l;
    l.CreateBlockHeight = 30;
    l.MainAddress = TestAddress(2);
    ASSERT_FALSE(l.MortgageDiamondList.ParseTVRDlistBySplitCommaFromString("WTYUIA,HXVMEK"));
    // Counted in whole units of 248, so 140 is printed as ㄜ140:248.
    l.LoanTotalAmountMei = 140;
    l.BorrowPeriod = 3;
    const core::fields::Bytes14 id(Hex(Repeat("14", 14)));
    ASSERT_FALSE(chain.root->DiamondLendingCreate(id, l));
    // The interest rate and mortgage time are not set on the record; the query derives them. The
    // map is not constant because the redeemed form below only adds keys and changes is_ransomed.
    ResultMap expected{{"is_ransomed", "0"},          {"create_block_height", "30"},
                       {"main_address", Readable(2)}, {"borrow_period", "3"},
                       {"interest_rate", "1.5%"},     {"mortgage_time", "104.2 days"},
                       {"diamonds", "WTYUIA,HXVMEK"}, {"loan_amount", "ㄜ140:248"}};
    EXPECT_EQ(Call("dialend", {{"id", id.ToHex()}}), expected);

    // This changes only the local record. The update after it has to write the record back under
    // the same id before the query can see the redemption.
    ASSERT_FALSE(l.SetRansomedStatus(90, NewAmountByUnit248(141), TestAddress(2)));
    ASSERT_FALSE(chain.root->DiamondLendingUpdate(id, l));
    expected["is_ransomed"] = "1";
    expected["ransom_block_height"] = "90";
    expected["ransom_amount"] = "ㄜ141:248";
    expected["ransom_address_if_public_operation"] = "";  // the borrower redeemed
    EXPECT_EQ(Call("dialend", {{"id", id.ToHex()}}), expected);
}

TEST_F(LedgerQueriesTest, BitcoinSystemLendingRatios) {
    struct Case {
        uint16_t ratio;  // pledge ratio times 100
        const char* total;
        const char* interest;
        const char* loan;
    };
    const std::vector<Case> cases = {
        {5000, "50.00%", "0.09%", "1100.00%"},  // v = 11
        {50, "0.50%", "0.02%", "38000.00%"},    // v above 200: (5 - 0.5) / 5 * 200 + 200 = 380
    };
    const core::fields::Bytes15 id(Hex(Repeat("15", 15)));
    for (const Case& c : cases) {
        core::stores::BitcoinSystemLending l;
        l.CreateBlockHeight = 31;
        l.MainAddress = TestAddress(2);
        // One portion is 1,000,000 satoshi, so 3 portions read back as 3000000.
        l.MortgageBitcoinPortion = 3;
        l.LoanTotalAmount = NewAmountByUnit248(9);
        l.PreBurningInterestAmount = NewAmountByUnit248(1);
        l.RealtimeTotalMortgageRatio = c.ratio;
        // Both cases use one id, so the second record replaces the first and the query reads the
        // values of the current case.
        ASSERT_FALSE(chain.root->BitcoinLendingCreate(id, l));
        EXPECT_EQ(Call("btclend", {{"id", id.ToHex()}}),
                  (ResultMap{{"is_ransomed", "0"},
                             {"create_block_height", "31"},
                             {"main_address", Readable(2)},
                             {"mortgage_satoshi", "3000000"},
                             {"loan_amount", "ㄜ9:248"},
                             {"burned_interest_amount", "ㄜ1:248"},
                             {"realtime_total_mortgage_ratio", c.total},
                             {"realtime_interest_ratio", c.interest},
                             {"realtime_loan_ratio", c.loan}}))
            << c.ratio;
    }
}

// The lending is already redeemed when it is first stored, so no update is needed. The redeemer,
// account 5, is neither borrower nor lender, and the reply names it outright.
TEST_F(LedgerQueriesTest, UserLending) {
    core::stores::UserLending l;
    l.IsPublicRedeemable = true;
    l.CreateBlockHeight = 32;
    // Redemption at height 500 comes before this expiry at 999, so is_redemption_overtime is 0.
    l.ExpireBlockHeight = 999;
    l.MortgagorAddress = TestAddress(2);
    l.LenderAddress = TestAddress(3);
    l.MortgageBitcoin = core::fields::SatoshiVariation::Of(4000);
    ASSERT_FALSE(l.MortgageDiamondList.ParseTVRDlistBySplitCommaFromString("WTYUIA"));
    l.LoanTotalAmount = NewAmountByUnit248(12);
    l.AgreedRedemptionAmount = NewAmountByUnit248(11);
    l.PreBurningInterestAmount = NewAmountByUnit248(1);
    ASSERT_FALSE(l.SetRansomedStatus(500, NewAmountByUnit248(11), TestAddress(5)));
    const core::fields::Bytes17 id(Hex(Repeat("17", 17)));
    ASSERT_FALSE(chain.root->UserLendingCreate(id, l));
    EXPECT_EQ(Call("usrlend", {{"id", id.ToHex()}}), (ResultMap{{"is_ransomed", "1"},
                                                                {"is_redemption_overtime", "0"},
                                                                {"is_public_redeemable", "1"},
                                                                {"create_block_height", "32"},
                                                                {"expire_block_height", "999"},
                                                                {"mortgagor_address", Readable(2)},
                                                                {"lender_address", Readable(3)},
                                                                {"mortgage_satoshi", "4000"},
                                                                {"mortgage_diamonds", "WTYUIA"},
                                                                {"loan_amount", "ㄜ12:248"},
                                                                {"repay_amount", "ㄜ11:248"},
                                                                {"burned_interest_amount", "ㄜ1:248"},
                                                                {"ransom_block_height", "500"},
                                                                {"ransom_amount", "ㄜ11:248"},
                                                                {"ransom_address", Readable(5)}}));
}

TEST_F(LedgerQueriesTest, BitcoinMoveLogPages) {
    core::stores::SatoshiGenesis e;
    e.TransferNo = 3;
    e.BitcoinBlockHeight = 600000;
    e.BitcoinBlockTimestamp = 1570000000;
    e.BitcoinEffectiveGenesis = 2;
    e.BitcoinQuantity = 1;
    e.AdditionalTotalTvrAmount = 1024;
    e.OriginAddress = TestAddress(1);
    e.BitcoinTransferHash = core::fields::Bytes32(Hex(Repeat("3c", 32)));
    // The second entry differs from the first only in its transfer number, so the expected text
    // can share one line with just that number put in front.
    core::stores::SatoshiGenesis f = e;
    f.TransferNo = 4;
    ASSERT_FALSE(chain.store->SaveBTCMoveLogPageData(1, {e, f}));
    // An entry is one comma-separated text: after the transfer number come the block height,
    // timestamp, effective genesis, quantity, added coins, origin address and transaction hash.
    const std::string line = "600000,1570000000,2,1,1024," + Readable(1) + "," + Repeat("3c", 32);
    EXPECT_EQ(Call("btcmovelog", {{"page", "1"}}),
              (ResultMap{{"jsondata", "[\"3," + line + "\",\"4," + line + "\"]"}}));
    // A page below the count that holds nothing, and one past the count.
    EXPECT_EQ(Call("btcmovelog", {{"page", "0"}}), (ResultMap{{"jsondata", R"([""])"}}));
    EXPECT_EQ(Call("btcmovelog", {{"page", "2"}}), (ResultMap{{"err", "not find."}}));
    // The page must be plain digits: a sign or a leading space is refused rather than skipped. A
    // missing page gets the same answer as an unreadable one.
    for (const Params& bad : std::vector<Params>{{}, {{"page", "x"}}, {{"page", "-1"}}, {{"page", " 1"}}}) {
        EXPECT_EQ(Call("btcmovelog", bad), (ResultMap{{"err", "param page must."}}));
    }
}

TEST_F(LedgerQueriesTest, TotalSupplyIsTheTextForm) {
    core::stores::TotalSupply supply;
    supply.Set(core::stores::TotalSupply::kBlockReward, 3);
    supply.Set(core::stores::TotalSupply::kBurnedFee, 0.25);
    supply.Set(core::stores::TotalSupply::kMintedDiamond, 2);
    // Kept in hundredths, so 250 is shown as 2.5000 further down.
    supply.Set(core::stores::TotalSupply::kSyslendBitcoinInPledge, 250);
    ASSERT_FALSE(chain.root->UpdateSetTotalSupply(supply));
    const ResultMap reply = Call("totalsupply");
    // Keys never set are still listed, with the value 0, so the size stays the same however few
    // are filled.
    EXPECT_EQ(reply.size(), 20u);
    EXPECT_EQ(reply.at("block_reward"), "3");
    // Whole values are printed without decimals and others with four.
    EXPECT_EQ(reply.at("burned_fee"), "0.2500");
    // The circulation is computed from the parts: 3 rewarded less 0.25 burned.
    EXPECT_EQ(reply.at("current_circulation"), "2.7500");
    EXPECT_EQ(reply.at("minted_diamond"), "2");
    EXPECT_EQ(reply.at("syslend_bitcoin_in_pledge"), "2.5000");
    EXPECT_EQ(reply.at("located_in_channel"), "0");
}

TEST_F(LedgerQueriesTest, VisualGenesByNumberOrName) {
    // Sixty diamonds are more than the cap of 50, so a cut list can be told from one that simply
    // ran out.
    for (int n = 1; n <= 60; ++n) ASSERT_FALSE(chain.store->SaveDiamond(Smelt(NthName(n), n)));
    const auto count = [&](const Params& p) { return Json("getdiamondvisualgenelist", p)["list"].size(); };
    EXPECT_EQ(count({{"start_number", "1"}, {"limit", "500"}}), 50u);
    // A limit that is missing, empty or unreadable means 10.
    EXPECT_EQ(count({{"start_number", "1"}}), 10u);
    EXPECT_EQ(count({{"start_number", "1"}, {"limit", ""}}), 10u);
    EXPECT_EQ(count({{"start_number", "1"}, {"limit", "x"}}), 10u);
    EXPECT_EQ(count({{"start_number", "58"}, {"limit", "10"}}), 3u);  // stops after the last diamond
    // This is the largest unsigned 64-bit value. Adding to it would wrap round to the first
    // diamonds, and the empty list shows that this does not happen.
    EXPECT_EQ(count({{"start_number", "18446744073709551615"}, {"limit", "50"}}), 0u);
    // Unparsable start: from 1.
    EXPECT_EQ(Json("getdiamondvisualgenelist", {{"start_number", "x"}, {"limit", "1"}})["list"][0]["number"],
              1);

    // Builds the exact text of one entry, since the reply is compared as a string and the order of
    // its keys counts.
    const auto row = [](int n) {
        return R"({"name":")" + NthName(n) + R"(","number":)" + std::to_string(n) +
               R"(,"visual_gene":"00112233445566778899","bid_fee":"ㄜ3:248"})";
    };
    // The lower-case letter makes the first name invalid. Such a name is skipped and the list goes
    // on, unlike a valid name that is not stored.
    EXPECT_EQ(Call("getdiamondvisualgenelist", {{"dianames", "WTYUIa," + NthName(1) + "," + NthName(2)}}),
              (ResultMap{{"jsondata", R"({"list":[)" + row(1) + "," + row(2) + "]}"}}));
    // A valid name that is not stored ends the list.
    EXPECT_EQ(count({{"dianames", NthName(1) + ",ZZZZZZ," + NthName(2)}}), 1u);
    std::string all;
    for (int n = 1; n <= 60; ++n) all += (n > 1 ? "," : "") + NthName(n);
    // The cap of 50 holds for names as well as for numbers, and the ten names past it are dropped
    // without an error.
    EXPECT_EQ(count({{"dianames", all}}), 50u);

    EXPECT_EQ(Call("getdiamondvisualgenelist"), (ResultMap{{"err", "params <start_number> must."}}));
    // Without a single valid name the query acts as if dianames were not given, and so asks for
    // start_number.
    EXPECT_EQ(Call("getdiamondvisualgenelist", {{"dianames", "WTYU"}}),
              (ResultMap{{"err", "params <start_number> must."}}));
}

}  // namespace
}  // namespace tevrin::service::deprecated
