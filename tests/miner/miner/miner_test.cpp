#include "miner/miner/miner.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "core/account/address.hpp"
#include "core/blocks/merkle.hpp"
#include "core/fields/amount.hpp"
#include "core/sys/ini.hpp"
#include "miner/localcpu/full_node_pow_wrap.hpp"
#include "miner/miner/miner_fakes.hpp"
#include "support/keys.hpp"

namespace tevrin::miner::miner {
namespace {

using namespace std::chrono_literals;
using core::interfaces::BlockPtr;
using core::interfaces::TransactionPtr;
using fakes::Eventually;
using fakes::FakeChain;
using fakes::FakePool;
using fakes::FakePow;

MinerConfig TestConfig() {
    MinerConfig config;
    config.Rewards = tevrin::testing::TestAddress(7);
    config.CoinbaseMessage = "hello";
    return config;
}

// A miner wired to the fakes; the miner goes first when the rig ends.
struct Rig {
    FakeChain chain;
    FakePool pool;
    std::unique_ptr<core::interfaces::PowServer> pow;
    // Works through raw pointers to the three fields above, so it must be destroyed before them.
    std::unique_ptr<Miner> miner;

    // The miner's own channel is subscribed to the chain, so a block the miner inserts comes back
    // to it as an event and sets off the next round. Tests that move the tip by hand send that
    // event themselves.
    Rig(uint64_t tip_height, std::unique_ptr<core::interfaces::PowServer> backend)
        : chain(tip_height), pow(std::move(backend)), miner(std::make_unique<Miner>(TestConfig())) {
        miner->SetBlockChain(&chain);
        miner->SetTxPool(&pool);
        miner->SetPowServer(pow.get());
        chain.SubscribeValidatedBlockOnInsert(miner->NewBlockOnInsertCh());
    }
    ~Rig() { miner.reset(); }
    // Valid only for a rig built with a FakePow, because the cast is unchecked. The test with the
    // local back end keeps its own reference instead.
    FakePow& Pow() { return static_cast<FakePow&>(*pow); }
    // The calls return an error value that tests true on failure, hence ASSERT_FALSE. A failed
    // ASSERT here leaves only this method, and the test itself goes on.
    void Start() {
        ASSERT_FALSE(miner->Start());
        ASSERT_FALSE(miner->StartMining());
    }
};

// With a solving back end the miner gets a solution and goes on to insert its block; with a
// holding one the call stays open until it is stopped.
std::unique_ptr<FakePow> Solving() { return std::make_unique<FakePow>(true); }
std::unique_ptr<FakePow> Holding() { return std::make_unique<FakePow>(false); }

TransactionPtr Transfer(int from, int coins) {
    return tevrin::testing::MakeTransfer(tevrin::testing::TestAccount(from), tevrin::testing::TestAddress(9),
                                         core::fields::NewAmountByUnit248(coins),
                                         core::fields::NewAmountByUnit248(1));
}

TEST(Miner, MinesTheNextBlockFromThePoolAndStartsAgainOnIt) {
    // The progress line prints a local time, and the expected "02/04 03:31:40" holds only in UTC.
    // tzset makes the C library read the changed variable.
    setenv("TZ", "UTC", 1);
    tzset();
    Rig rig(5, Solving());
    const TransactionPtr kept = Transfer(1, 2);
    const TransactionPtr refused = Transfer(2, 3);
    rig.pool.pending = {kept, refused};
    // The fake chain knows the refused transaction by its raw address, so the shared pointer above
    // must stay alive while the miner runs.
    rig.chain.refuse = {refused.get()};
    // Taken before the start, since the tip moves once the mined block is inserted and the
    // progress line names the old one.
    const BlockPtr tip = rig.chain.Tip();

    ::testing::internal::CaptureStdout();
    rig.Start();
    const bool mined = Eventually([&] { return !rig.chain.Inserts().empty(); }, 10s);
    // Its own block inserted, the miner starts on it.
    const bool restarted = Eventually([&] { return rig.Pow().Calls().size() >= 2; });
    // The capture ends before the first ASSERT. An early return with it still open would swallow
    // later output and break the next capture.
    const std::string out = ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(mined && restarted);

    const FakeChain::Inserted inserted = rig.chain.Inserts()[0];
    EXPECT_EQ(inserted.origin, "mining");
    const BlockPtr& block = inserted.block;
    EXPECT_EQ(block->GetHeight(), 6u);
    // The coinbase comes first and the kept transfer second. The printed "txs: 1" leaves the
    // coinbase out.
    ASSERT_EQ(block->GetTransactions().size(), 2u);
    EXPECT_EQ(block->GetTransactions()[1], kept);
    const TransactionPtr& coinbase = block->GetTransactions()[0];
    EXPECT_EQ(coinbase->GetAddress(), tevrin::testing::TestAddress(7));
    EXPECT_EQ(core::sys::ToHex(coinbase->GetMessage().Serialize()),
              core::sys::ToHex(core::sys::AsBytes("hello           ")));
    EXPECT_EQ(block->GetMrklRoot(), core::blocks::CalculateMrklRoot(block->GetTransactions()));

    ASSERT_FALSE(rig.pool.Copies().empty());
    EXPECT_EQ(rig.pool.Copies()[0].height, 6u);
    EXPECT_EQ(rig.pool.Copies()[0].count, 2000u);
    EXPECT_EQ(rig.pool.Copies()[0].size, 2000000u);
    // The two removal lists differ: a transaction refused while the block is built is dropped for
    // the next block, while the insertion removes the block's whole list, coinbase included.
    ASSERT_FALSE(rig.pool.RemovedOnNextBlock().empty());
    EXPECT_EQ(rig.pool.RemovedOnNextBlock()[0], refused);
    EXPECT_EQ(rig.pool.Removed(), block->GetTransactions());
    EXPECT_EQ(rig.Pow().Calls()[1].block->GetHeight(), 7u);

    // The size counts the kept transfer alone, in units of 1024 bytes, and std::to_string gives it
    // six decimals. The previous hash is cut to 32 hex digits.
    const std::string progress =
        "do mining... block height: 6, txs: 1, prev: " + tip->Hash().ToHex().substr(0, 32) +
        "..., difficulty: ffffff, size: " + std::to_string(kept->Size() / 1024.0) +
        "kb, time: 02/04 03:31:40\n";
    const std::string success =
        "[⬤◆◆] Successfully mined a block height: 6, txs: 1, hash: " + block->Hash().ToHex() +
        ", coinbase: " + tevrin::testing::TestAddress(7).ToReadable() + " + ㄜ1:248, successfully!\n";
    // Only the beginning is compared, because the miner has already started on block 7 and may
    // have printed more.
    EXPECT_EQ(out.substr(0, progress.size() + success.size()), progress + success);
}

TEST(Miner, DifficultyLinePrecedesProgressAtRetargetHeights) {
    struct Case {
        uint64_t tip_height;
        std::string first_line;
    };
    // Tip 287 leads to block 288, a multiple of 288, so the difficulty line comes first. Tip 288
    // leads to block 289, which prints progress alone.
    const std::vector<Case> cases = {
        {287,
         "\n== target difficulty change == 288 == -> == (1000s/86400s) == 4294967294 -> 4294967294 == "
         "ffffff -> ffffff \n\ndo mining... block height: 288,"},
        {288, "do mining... block height: 289,"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tip_height);
        Rig rig(c.tip_height, Holding());
        // The new block is dated one spacing after the tip, so this start of the interval lies
        // 1000 s before it, which gives the "1000s" in the expected line.
        rig.chain.prev288 = rig.chain.Tip()->GetTimestamp() + fakes::kBlockSpacing - 1000;
        ::testing::internal::CaptureStdout();
        rig.Start();
        const bool excavating = Eventually([&] { return !rig.Pow().Calls().empty(); });
        const std::string out = ::testing::internal::GetCapturedStdout();
        ASSERT_TRUE(excavating);
        EXPECT_EQ(out.substr(0, c.first_line.size()), c.first_line);
    }
}

TEST(Miner, OnlyBlocksFromPeersOrItselfRestartMining) {
    struct Case {
        std::string origin;
        bool restarts;
    };
    for (const Case& c : std::vector<Case>{{"sync", false}, {"discover", true}, {"mining", true}}) {
        SCOPED_TRACE(c.origin);
        Rig rig(10, Holding());
        rig.Start();
        ASSERT_TRUE(Eventually([&] { return rig.Pow().Calls().size() == 1; }));
        // The tip goes from 10 to 11, so a restarted miner must build block 12. The event is sent
        // by hand on the next line.
        const BlockPtr arrived = rig.chain.AdvanceTip(c.origin);
        rig.miner->NewBlockOnInsertCh()->Send(arrived);
        if (c.restarts) {
            ASSERT_TRUE(Eventually([&] { return rig.Pow().Calls().size() == 2; }));
            const auto calls = rig.Pow().Calls();
            // Every back end call has a stop signal of its own, so ending the old search must
            // leave the new one running.
            EXPECT_TRUE(calls[0].stop->Stopped());
            EXPECT_FALSE(calls[1].stop->Stopped());
            EXPECT_EQ(calls[1].block->GetHeight(), 12u);
            EXPECT_EQ(rig.Pow().Stops(), 1u);
            EXPECT_EQ(rig.pool.Removed(), arrived->GetTransactions());
        } else {
            // Nothing signals that an event was ignored, so the test gives the miner time to react
            // wrongly before it counts.
            std::this_thread::sleep_for(100ms);
            EXPECT_EQ(rig.Pow().Calls().size(), 1u);
            EXPECT_EQ(rig.Pow().Stops(), 0u);
            EXPECT_TRUE(rig.pool.Removed().empty());
        }
        EXPECT_EQ(rig.miner->LiveMiningTasks(), 1u);
    }
}

TEST(Miner, StartAndStopAreIdempotent) {
    Rig rig(3, Holding());
    rig.miner->StopMining();  // idle: nothing to stop
    EXPECT_EQ(rig.Pow().Stops(), 0u);
    rig.Start();
    // A second start while mining succeeds but does nothing: the counts below stay at one search
    // and one block built.
    ASSERT_FALSE(rig.miner->StartMining());
    ASSERT_TRUE(Eventually([&] { return rig.Pow().Calls().size() == 1; }));
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(rig.Pow().Calls().size(), 1u);
    EXPECT_EQ(rig.chain.Creations(), 1u);
    EXPECT_TRUE(rig.miner->IsMining());

    rig.miner->StopMining();
    rig.miner->StopMining();
    EXPECT_EQ(rig.Pow().Stops(), 1u);
    EXPECT_FALSE(rig.miner->IsMining());
    // The mining status clears at once, but the task's thread ends a little later, so this is
    // polled.
    EXPECT_TRUE(Eventually([&] { return rig.miner->LiveMiningTasks() == 0; }));

    Miner unwired(TestConfig());
    EXPECT_EQ(unwired.StartMining().text(), "[Miner] powserver is not be set.");
}

TEST(Miner, RefusedOwnBlockStartsAgainOnTheTip) {
    Rig rig(20, Solving());
    // One error for the first insert: the tip stays at 20, so both searches must be for block 21.
    rig.chain.insert_errors = {"block refused"};
    ::testing::internal::CaptureStdout();
    rig.Start();
    // No block event follows a refused insert; the miner goes on by itself.
    const bool again = Eventually([&] { return rig.Pow().Calls().size() >= 2; }, 10s);
    const std::string out = ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(again);
    const auto calls = rig.Pow().Calls();
    EXPECT_EQ(calls[0].block->GetHeight(), 21u);
    EXPECT_EQ(calls[1].block->GetHeight(), 21u);
    EXPECT_NE(out.find("\n[Miner Error] block refused\n"), std::string::npos) << out;
}

TEST(Miner, AnOwnBlockThatLosesARaceLeavesOneTaskAndOneInsertPerHeight) {
    Rig rig(100, Solving());  // below 28,800 a found block waits a second before its insert
    rig.chain.extend_only = true;
    ::testing::internal::CaptureStdout();
    rig.Start();
    // The miner's block 101 is found at once and waits; a peer's block 101 comes in meanwhile.
    ASSERT_TRUE(Eventually([&] { return rig.Pow().Calls().size() == 1; }));
    rig.miner->NewBlockOnInsertCh()->Send(rig.chain.AdvanceTip("discover"));
    size_t most_tasks = 0;
    const bool going = Eventually(
        [&] {
            most_tasks = std::max(most_tasks, rig.miner->LiveMiningTasks());
            return rig.chain.Inserts().size() >= 4;
        },
        20s);
    rig.miner.reset();
    const std::string out = ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(going);
    EXPECT_LE(most_tasks, 1u);
    // Only the block that lost the race is refused; every later height is mined and inserted once.
    std::vector<uint64_t> heights;
    for (const FakeChain::Inserted& inserted : rig.chain.Inserts())
        heights.push_back(inserted.block->GetHeight());
    std::vector<uint64_t> expected;
    for (uint64_t height = 101; expected.size() < heights.size(); ++height) expected.push_back(height);
    EXPECT_EQ(heights, expected);
    size_t refused = 0;
    for (size_t at = out.find("[Miner Error]"); at != std::string::npos;
         at = out.find("[Miner Error]", at + 1))
        ++refused;
    EXPECT_EQ(refused, 1u) << out;
}

TEST(Miner, AStoppedTaskThatIsSlowToEndDelaysTheNextOneWhichThenRunsAlone) {
    Rig rig(30, Holding());
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // The first task is slow to build its block.
    rig.chain.before_create = [released](size_t call) {
        if (call == 0) released.wait();
    };
    rig.Start();
    ASSERT_TRUE(Eventually([&] { return rig.chain.Creations() == 1; }));
    rig.miner->NewBlockOnInsertCh()->Send(rig.chain.AdvanceTip("discover"));
    ASSERT_TRUE(Eventually([&] { return rig.miner->IsMining() && rig.Pow().Stops() == 1; }));
    std::this_thread::sleep_for(50ms);
    // The new task waits for the stopped one to end.
    EXPECT_TRUE(rig.Pow().Calls().empty());
    EXPECT_EQ(rig.chain.Creations(), 1u);
    EXPECT_EQ(rig.miner->LiveMiningTasks(), 1u);

    release.set_value();
    ASSERT_TRUE(Eventually([&] { return rig.Pow().Calls().size() == 1; }));
    std::this_thread::sleep_for(50ms);
    const auto calls = rig.Pow().Calls();
    ASSERT_EQ(calls.size(), 1u) << "the stopped task reached the back end";
    EXPECT_EQ(calls[0].block->GetHeight(), 32u);
    EXPECT_FALSE(calls[0].stop->Stopped());
    EXPECT_EQ(rig.chain.Creations(), 2u);
    EXPECT_TRUE(rig.miner->IsMining()) << "the stopped task cleared the new task's status";
    ASSERT_FALSE(rig.miner->StartMining());
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(rig.Pow().Calls().size(), 1u);
    EXPECT_EQ(rig.miner->LiveMiningTasks(), 1u);
}

TEST(Miner, BackToBackBlocksLeaveOneLiveTask) {
    constexpr int kEvents = 200;
    // The local back end, with a search that runs until it is stopped and notes the height it works on.
    std::atomic<uint64_t> searching_height{0};
    // The lambda holds the height by reference, so the variable is declared before the rig, whose
    // end stops the searches that write to it.
    auto search = [&](uint64_t height, bool, const std::atomic<uint8_t>& stop, uint32_t first, uint32_t,
                      std::span<const uint8_t, vexlo::kHashSize>,
                      std::span<const uint8_t, vexlo::kBlockStuffSize>) {
        searching_height = height;
        while (stop.load() == 0) std::this_thread::sleep_for(1ms);
        vexlo::NonceSearchResult r;
        r.stop_kind = vexlo::StopKind::kStopped;
        r.nonce = {static_cast<uint8_t>(first), 0, 0, 0};
        return r;
    };
    auto wrap =
        std::make_unique<localcpu::FullNodePowWrap>(localcpu::LocalCPUPowMasterConfig{1, false}, search);
    // Taken before the pointer moves into the rig. The object stays where it is on the heap, so
    // the reference remains good.
    localcpu::FullNodePowWrap& backend = *wrap;
    Rig rig(0, std::move(wrap));
    rig.Start();
    // Events are sent without waiting for the miner to catch up. 200 of them take the tip from 0
    // to 200, so the last search must be for block 201.
    for (int i = 0; i < kEvents; ++i) rig.miner->NewBlockOnInsertCh()->Send(rig.chain.AdvanceTip("discover"));

    // One task and one pass alone could still belong to an outdated block, so the height must
    // match as well.
    auto settled = [&] {
        return rig.miner->LiveMiningTasks() == 1 && backend.Master().RunningPasses() == 1 &&
               searching_height.load() == kEvents + 1;
    };
    ASSERT_TRUE(Eventually(settled, 20s))
        << rig.miner->LiveMiningTasks() << " tasks, " << backend.Master().RunningPasses()
        << " passes, height " << searching_height.load();
    // Looks once more after a pause, so that a stopped task finishing late would show if it
    // disturbed the last one.
    std::this_thread::sleep_for(200ms);
    EXPECT_TRUE(settled());
    EXPECT_TRUE(rig.miner->IsMining());
}

core::sys::Inicnf ConfigWith(const std::string& miner_section) {
    // A parse error is recorded but does not end the test, so an empty document stands in for the
    // missing value.
    auto doc = core::sys::IniDocument::Parse("[miner]\n" + miner_section);
    EXPECT_TRUE(doc.ok()) << doc.error().text();
    return core::sys::Inicnf(doc.ok() ? *doc : core::sys::IniDocument());
}

TEST(MinerConfig, ReadsRewardsAndMessage) {
    const std::string address = tevrin::testing::TestAddress(4).ToReadable();
    MinerConfig config = NewMinerConfig(ConfigWith("rewards = " + address + "\nmessage = pool one\n"));
    EXPECT_EQ(config.Rewards, tevrin::testing::TestAddress(4));
    EXPECT_EQ(config.CoinbaseMessage, "pool one");

    MinerConfig defaults = NewMinerConfig(ConfigWith(""));
    EXPECT_EQ(defaults.Rewards.ToReadable(), kDefaultRewards);
    EXPECT_EQ(defaults.CoinbaseMessage, "");

    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const core::sys::Inicnf bad = ConfigWith("rewards = 1NotAnAddress\n");
    EXPECT_EXIT(
        {
            dup2(STDERR_FILENO, STDOUT_FILENO);  // the message goes to standard output
            (void)NewMinerConfig(bad);
        },
        ::testing::ExitedWithCode(1),
        "(^|\n)Address format error \\(\\[miner\\] rewards = \"1NotAnAddress\"\\)\n$");
}

}  // namespace
}  // namespace tevrin::miner::miner
