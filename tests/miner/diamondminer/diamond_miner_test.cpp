// The diamond miner against a scripted engine and a real transaction pool, with the diamond search
// replaced: the runs and their workers' ranges, stops and finds, the submission, and the automatic bid.
#include "miner/diamondminer/diamond_miner.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/genesis/genesis.hpp"
#include "core/stores/balance.hpp"
#include "core/transactions/diamond_create_checkout.hpp"
#include "miner/diamondminer/scripted_search.hpp"
#include "miner/memtxpool/mem_tx_pool.hpp"
#include "support/block_builder.hpp"
#include "support/field_values.hpp"
#include "support/keys.hpp"
#include "support/pool_transactions.hpp"
#include "support/scripted_block_chain.hpp"

namespace tevrin::miner::diamondminer {
namespace {

using namespace std::chrono_literals;
using core::fields::Amount;
using core::fields::Bytes32;
using core::interfaces::TransactionPtr;
using fakes::Found;
using fakes::ScriptedSearch;
using fakes::SearchCall;
using fakes::Eventually;
using testing::Fin;

// Each test builds a Rig, which joins a DiamondMiner to a scripted chain, a real pool and a
// ScriptedSearch that records the calls its workers make. Work enters through Start,
// DoDiamondMining or SubmitDiamondCreate and is observed through the search's call log, the pool's
// diamond group, the miner's counters and its printed text. Searches run on worker threads, so
// tests poll with Eventually for a state before asserting on it, and sleep only to show that
// nothing further happens. The script in search.answer and the stdout capture have to be in place
// before the miner starts working.
constexpr int kFeeAccount = 0;
constexpr int kRival = 1;
constexpr int kOwner = 5;  // receives the diamonds
// Read as one big-endian number this is 0x0200000011223344, which is 144115188363309892, the
// decimal nonce expected in the printed find.
constexpr std::array<uint8_t, 8> kNonce = {2, 0, 0, 0, 0x11, 0x22, 0x33, 0x44};
// Sixteen characters: ten zeros, then the six-letter name WTYUIA that ends up in the action and in
// the pool message.
const std::string kResult = "0000000000WTYUIA";

// The amounts are chosen to interact in the bidding test: the starting fee ㄜ4:244 loses to a
// rival's ㄜ5:244, the margin ㄜ1:246 equals ㄜ100:244, and the maximum ㄜ10:250 lies just under a
// later rival's ㄜ11:250.
DiamondMinerConfig TestConfig(int64_t supervene) {
    DiamondMinerConfig config;
    config.Supervene = supervene;
    config.FeeAccount = testing::CachedAccount(kFeeAccount);
    config.FeeAmount = Fin("ㄜ4:244");
    config.Rewards = testing::TestAddress(kOwner);
    config.AutoBidMaxFee = Fin("ㄜ10:250");
    config.AutoBidMarginFee = Fin("ㄜ1:246");
    return config;
}

// The run started from this record mines number + 1 over the given block hash. Every hash byte has
// the same value, so checking byte 0 is enough to tell which record a call came from.
core::stores::DiamondSmelt Previous(uint32_t number, uint8_t hash_byte) {
    core::stores::DiamondSmelt prev;
    prev.Number = number;
    prev.ContainBlockHash.bytes.fill(hash_byte);
    return prev;
}

// Also true for an empty buffer, so callers check the length first.
bool AllZero(const core::sys::Bytes& bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0; });
}

// The miner wired to a scripted engine and a real pool; the miner goes first when the rig ends.
struct Rig {
    testing::ScriptedBlockChain chain;
    memtxpool::MemTxPool pool;
    ScriptedSearch search;
    std::unique_ptr<DiamondMiner> miner;

    Rig() {
        // Both fee payers get ㄜ1:252, which is ㄜ100:250 and covers the highest fee offered here,
        // ㄜ20:250. EXPECT is used because gtest's fatal ASSERT macros cannot be used in a
        // constructor.
        for (int account : {kFeeAccount, kRival}) {
            EXPECT_FALSE(chain.root->BalanceSet(testing::TestAddress(account),
                                                core::stores::NewBalanceWithAmount(Fin("ㄜ1:252"))));
        }
        pool.SetBlockChain(&chain);
        pool.Start();
    }
    // The miner holds pointers to the chain and the pool, and its search function captures the
    // address of search, so it has to be destroyed while all three still exist.
    ~Rig() { miner.reset(); }

    // Separate from the constructor so that a test can script the search and the chain first. It
    // does not start the miner: some tests call Start, others drive DoDiamondMining or
    // SubmitDiamondCreate directly.
    void Build(DiamondMinerConfig config, std::chrono::milliseconds bid_period = kAutoBidPeriod) {
        DiamondMinerOptions options;
        // A fixed clock lets the tests compare the timestamp of the submitted transaction exactly.
        options.now = [] { return testing::kTestTimestamp; };
        options.first_run_delay = 0ms;
        options.auto_bid_period = bid_period;
        options.search = search.Function();
        miner = std::make_unique<DiamondMiner>(std::move(config), std::move(options));
        miner->SetTxPool(&pool);
        miner->SetBlockChain(&chain);
        chain.SubscribeDiamondOnCreate(miner->NewDiamondBeFoundCh());
    }
    void Start() { ASSERT_FALSE(miner->Start()); }
    // Gives the first transaction of the pool's diamond group, or null when the group is empty.
    TransactionPtr Leader() {
        auto first = pool.GetDiamondCreateTxs(1);
        return first.empty() ? nullptr : first[0];
    }
};

TEST(DiamondMiner, StartNeedsTheChainAndThePool) {
    // The threadsafe style runs the death test in a freshly executed child process instead of a
    // bare fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    DiamondMiner bare(TestConfig(1));
    EXPECT_EQ(bare.Start().text(), "d.blockchain not be set yet.");
    testing::ScriptedBlockChain chain;
    bare.SetBlockChain(&chain);
    EXPECT_EQ(bare.Start().text(), "d.txpool not be set yet.");
    // The chain may be set only once; a second call ends the process, even with the same pointer.
    EXPECT_DEATH(bare.SetBlockChain(&chain), "d.blockchain already be set.");
}

TEST(DiamondMiner, WithoutADiamondTheFirstRunMinesNumberOneOverGenesis) {
    Rig rig;
    rig.Build(TestConfig(2));
    fakes::CapturedStdout captured;
    rig.Start();
    // A call counts as active once it is recorded, so at this point both workers' calls are in the
    // log and both are holding until stopped.
    ASSERT_TRUE(Eventually([&] { return rig.search.Active() == 2; }));
    const std::string out = captured.Take();
    const Bytes32 genesis = core::genesis::GetGenesisBlock()->Hash();
    std::set<uint32_t> counters;
    for (const SearchCall& call : rig.search.Calls()) {
        EXPECT_EQ(call.number, 1u);
        EXPECT_EQ(call.prev, genesis);
        EXPECT_EQ(call.address, testing::TestAddress(kOwner));
        // The end is exclusive: counter 1 gives the range from 1 to 2, which is a single value.
        EXPECT_EQ(call.end, call.first + 1);
        counters.insert(call.first);
    }
    EXPECT_EQ(counters, (std::set<uint32_t>{1, 2}));
    const std::string head = "do diamond mining... number: 1, supervene: 2, start worker:";
    // The workers' numbers come from threads of their own, so each ends up on a line of its own.
    EXPECT_TRUE(out == head + "\n #1\n #2" || out == head + "\n #2\n #1") << out;
}

// Up to number 20000 each call covers the worker's counter alone with a zero message; above it the
// message is random and a call covers the outer values from 0.
TEST(DiamondMiner, OuterRangesAndMessagesByNumber) {
    Rig rig;
    rig.Build(TestConfig(3));
    fakes::CapturedStdout captured;
    // 19999 + 1 = 20000 is the last number mined with a zero message; the next run, 20000 + 1 =
    // 20001, is the first with a random one.
    rig.miner->DoDiamondMining(Previous(19999, 0xAB));
    ASSERT_TRUE(Eventually([&] { return rig.search.Active(20000) == 3; }));
    rig.miner->DoDiamondMining(Previous(20000, 0xCD));
    ASSERT_TRUE(Eventually([&] { return rig.search.Active(20001) == 3; }));
    // The earlier run's workers see their stop mark on their own threads.
    EXPECT_TRUE(Eventually([&] { return rig.search.Active(20000) == 0; })) << "the earlier run is stopped";
    rig.miner->StopAll();
    // With no worker left, no further call can be added to the log that is read below.
    ASSERT_TRUE(Eventually([&] { return rig.miner->LiveWorkers() == 0; }));
    (void)captured.Take();

    std::set<uint32_t> counters;
    // Equal messages would collapse in the set, so a size of 3 shows that the three calls drew
    // different ones.
    std::set<core::sys::Bytes> messages;
    for (const SearchCall& call : rig.search.Calls()) {
        ASSERT_EQ(call.message.size(), 32u);
        if (call.number == 20000) {
            EXPECT_EQ(call.prev.bytes[0], 0xAB);
            EXPECT_EQ(call.end, call.first + 1);
            EXPECT_TRUE(AllZero(call.message));
            counters.insert(call.first);
        } else {
            EXPECT_EQ(call.number, 20001u);
            EXPECT_EQ(call.prev.bytes[0], 0xCD);
            EXPECT_EQ(call.first, 0u);
            EXPECT_EQ(call.end, kRandomMessageOuterEnd);
            EXPECT_FALSE(AllZero(call.message));
            messages.insert(call.message);
        }
    }
    EXPECT_EQ(counters, (std::set<uint32_t>{1, 2, 3}));
    EXPECT_EQ(messages.size(), 3u) << "each call draws its own message";
}

// Four workers all searching; the second counter finds. Without `continued` the find ends the run;
// with it the workers go on with fresh counters. Either way the find reaches the pool.
TEST(DiamondMiner, AFindStopsTheRunUnlessContinued) {
    for (const bool continued : {false, true}) {
        SCOPED_TRACE(continued ? "continued" : "not continued");
        Rig rig;
        // The finder waits until all four calls are active, its own included, before it returns.
        // Without that wait the find could stop the run before every worker had searched, and the
        // exact count of 4 calls below would not hold.
        rig.search.answer = [&](const SearchCall& call) -> std::optional<vexlo::DiamondSearchResult> {
            if (call.first != 2) return std::nullopt;
            EXPECT_TRUE(Eventually([&] { return rig.search.Active() == 4; }));
            return Found(kNonce, kResult);
        };
        DiamondMinerConfig config = TestConfig(4);
        config.Continued = continued;
        rig.Build(config);
        fakes::CapturedStdout captured;
        rig.Start();
        ASSERT_TRUE(Eventually([&] { return rig.miner->CurrentSuccessMiningDiamondTx() != nullptr; }));
        if (continued) {
            // The finding worker has to come back with a fifth call. Only counter 2 finds, so the
            // calls after it hold and the log stays still while it is compared below.
            ASSERT_TRUE(Eventually([&] { return rig.search.CallCount() >= 5 && rig.search.Active() == 4; }));
            EXPECT_EQ(rig.miner->LiveWorkers(), 4u);
        } else {
            ASSERT_TRUE(Eventually([&] { return rig.miner->LiveWorkers() == 0; }));
            EXPECT_EQ(rig.search.CallCount(), 4u);
        }
        const std::string out = captured.Take();

        std::set<uint32_t> counters;
        for (const SearchCall& call : rig.search.Calls()) counters.insert(call.first);
        EXPECT_EQ(counters.size(), rig.search.CallCount()) << "no counter is searched twice";

        const TransactionPtr trs = rig.miner->CurrentSuccessMiningDiamondTx();
        // An argument of 0 does not mean an empty result: the pooled transaction is still
        // returned.
        EXPECT_EQ(rig.pool.GetDiamondCreateTxs(0), std::vector<TransactionPtr>{trs});
        EXPECT_EQ(trs->GetAddress(), testing::TestAddress(kFeeAccount));
        EXPECT_EQ(trs->GetFee().ToFinString(), "ㄜ4:244");
        EXPECT_EQ(trs->GetTimestamp(), testing::kTestTimestamp);
        const auto* action = core::transactions::CheckoutAction_4_DiamondCreateFromTx(*trs);
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(core::sys::ToHex(action->Diamond.bytes), core::sys::ToHex(core::sys::AsBytes("WTYUIA")));
        EXPECT_EQ(action->Number.value, 1u);
        EXPECT_EQ(action->PrevHash, core::genesis::GetGenesisBlock()->Hash());
        EXPECT_EQ(action->Nonce.bytes, kNonce);
        EXPECT_EQ(action->Address, testing::TestAddress(kOwner));

        const std::string found =
            "\n❂❂❂❂❂❂ [Diamond Miner] Success find a diamond: <0000000000WTYUIA>, number: 1, nonce: "
            "144115188363309892, extmsg: " +
            std::string(64, '0') + ".\n\n";
        const std::string added =
            "[Diamond Miner] Diamond 1 <WTYUIA> add to txpool, hx " + trs->Hash().ToHex() + ".\n";
        EXPECT_NE(out.find(found), std::string::npos) << out;
        EXPECT_NE(out.find(added), std::string::npos) << out;
        // The fee account's private key must not appear in anything the miner prints.
        EXPECT_EQ(out.find(testing::CachedAccount(kFeeAccount).PrivateKey.ToHex()), std::string::npos);
    }
}

// A worker of a stopped run that still finds (without `continued`) ends its own run only.
TEST(DiamondMiner, AStaleFindLeavesTheNewerRunSearching) {
    Rig rig;
    // The search for number 1 ignores its stop mark and returns a find only once the run for
    // number 2 is searching, which makes the find stale by construction.
    rig.search.answer = [&](const SearchCall& call) -> std::optional<vexlo::DiamondSearchResult> {
        if (call.number != 1) return std::nullopt;
        EXPECT_TRUE(Eventually([&] { return rig.search.Active(2) == 1; }));
        return Found(kNonce, kResult);
    };
    rig.Build(TestConfig(1));
    fakes::CapturedStdout captured;
    rig.miner->DoDiamondMining(Previous(0, 1));
    ASSERT_TRUE(Eventually([&] { return rig.search.Active(1) == 1; }));
    rig.miner->DoDiamondMining(Previous(1, 2));
    ASSERT_TRUE(Eventually([&] { return rig.search.Active(1) == 0 && rig.miner->LiveWorkers() == 1; }));
    // A wrongly stopped newer run would show only after a moment, and an absence cannot be polled
    // for, so the test waits before checking again.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(rig.search.Active(2), 1);
    EXPECT_EQ(rig.miner->LiveWorkers(), 1u);
    // The older run's stop mark has been removed and only the newer run's is left.
    EXPECT_EQ(rig.miner->RegisteredStopMarks(), 1u);
}

TEST(DiamondMiner, ARefusedFindIsPrintedAndForgotten) {
    Rig rig;
    // The chain's validation refuses the action, so the pool's AddTx fails with this text and the
    // miner prints it.
    rig.chain.validate_diamond = [](const core::interfaces::Action&) {
        return core::sys::Error("Diamond number error.");
    };
    rig.Build(TestConfig(1));
    core::actions::Action_4_DiamondCreate action;
    action.Number = 1;
    fakes::CapturedStdout captured;
    // Called on the test's own thread with no run started, so the output can be taken as soon as
    // it returns.
    rig.miner->SubmitDiamondCreate(action);
    EXPECT_EQ(captured.Take(), "[Diamond Miner Error] AddTx error Diamond number error.\n");
    EXPECT_EQ(rig.miner->CurrentSuccessMiningDiamondTx(), nullptr);
    EXPECT_TRUE(rig.pool.GetDiamondCreateTxs(0).empty());
}

// The ticker's bids over the pool's diamond group: a rival leading is overbid by the margin; once its
// own leads, the run is stopped; a rival above the maximum is left alone; a rival for another number
// makes the miner forget its own transaction.
TEST(DiamondMiner, AutomaticBidsEveryPeriod) {
    Rig rig;
    DiamondMinerConfig config = TestConfig(1);
    config.AutoBid = true;
    rig.Build(config, 20ms);
    fakes::CapturedStdout captured;
    rig.Start();
    ASSERT_TRUE(Eventually([&] { return rig.search.Active(1) == 1; }));

    auto rival = [](uint32_t number, const char* fee) {
        return testing::SignedDiamondCreate(kRival, number, "WTYUIA", 9, Fin(fee), testing::kTestTimestamp);
    };
    // Added before the miner's own transaction so that the rival leads at ㄜ5:244 against ㄜ4:244
    // and the ticker has something to overbid.
    ASSERT_FALSE(rig.pool.AddTx(rival(1, "ㄜ5:244")));
    core::actions::Action_4_DiamondCreate action;
    action.Diamond = core::fields::Bytes6(core::sys::AsBytes("WTYUIA"));
    action.Number = 1;
    action.Address = testing::TestAddress(kOwner);
    rig.miner->SubmitDiamondCreate(action);
    const TransactionPtr submitted = rig.miner->CurrentSuccessMiningDiamondTx();
    ASSERT_NE(submitted, nullptr);

    ASSERT_TRUE(Eventually([&] { return rig.Leader()->GetAddress() == testing::TestAddress(kFeeAccount); }));
    const TransactionPtr raised = rig.Leader();
    // The rival's fee plus the margin: ㄜ5:244 + ㄜ1:246 = ㄜ5:244 + ㄜ100:244 = ㄜ105:244.
    EXPECT_EQ(raised->GetFee().ToFinString(), "ㄜ105:244");
    // The hash does not depend on the fee, so the raised copy replaces the earlier transaction in
    // the pool instead of standing beside it.
    EXPECT_EQ(raised->Hash(), submitted->Hash());
    EXPECT_EQ(submitted->GetFee().ToFinString(), "ㄜ4:244") << "the pooled transaction is never changed";
    // A signature does not survive a change of fee, so the raised copy has to be signed again.
    EXPECT_TRUE(*raised->VerifyAllNeedSigns());
    EXPECT_EQ(rig.miner->CurrentSuccessMiningDiamondTx(), raised);

    // Its own in the lead: the run is stopped.
    ASSERT_TRUE(Eventually([&] { return rig.miner->LiveWorkers() == 0; }));
    EXPECT_EQ(rig.miner->RegisteredStopMarks(), 0u);

    ASSERT_FALSE(rig.pool.AddTx(rival(1, "ㄜ11:250")));
    // Ten bid periods of 20ms, enough for a bid over the maximum to show if one were made.
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(rig.miner->CurrentSuccessMiningDiamondTx(), raised) << "no bid above the maximum";

    ASSERT_FALSE(rig.pool.AddTx(
        testing::SignedDiamondCreate(kRival, 2, "WTYUIH", 9, Fin("ㄜ20:250"), testing::kTestTimestamp)));
    // The new leader at ㄜ20:250 is for number 2 while the miner's transaction is for number 1, so
    // there is nothing left to bid on.
    ASSERT_TRUE(Eventually([&] { return rig.miner->CurrentSuccessMiningDiamondTx() == nullptr; }));
    const std::string out = captured.Take();
    const std::string bid =
        "diamond auto bid name: <WTYUIA>, tx: <" + raised->Hash().ToHex() + ">, fee: ㄜ5:244 => ㄜ105:244 \n";
    EXPECT_NE(out.find(bid), std::string::npos) << out;
    // Searching on from the end of the first bid line shows that exactly one bid was printed
    // during the whole test.
    EXPECT_EQ(out.find("diamond auto bid", out.find(bid) + bid.size()), std::string::npos) << out;
}

}  // namespace
}  // namespace tevrin::miner::diamondminer
