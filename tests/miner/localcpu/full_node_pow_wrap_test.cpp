/*
 * Drives the full node's mining wrapper with a nonce search that the tests control, so pass order,
 * stopping and the choice of a result can be checked without real hashing. The scripted search is
 * handed to the wrapper as a function; the workers call it at once, each call is recorded under a
 * lock, and a script then decides its outcome by index. Excavate blocks until a block is found or
 * the task is stopped, so tests that stop it from outside run it on a second thread. They first
 * wait until the expected calls are recorded. The last two tests use the real search and the
 * reading of the worker count from the configuration.
 */
#include "miner/localcpu/full_node_pow_wrap.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <latch>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/blocks/block_hash.hpp"
#include "core/blocks/merkle.hpp"
#include "core/sys/ini.hpp"
#include "mint/coinbase/coinbase_tx.hpp"
#include "mint/difficulty/constants.hpp"
#include "mint/difficulty/next_target.hpp"
#include "support/block_builder.hpp"

namespace tevrin::miner::localcpu {
namespace {

using namespace std::chrono_literals;
using core::interfaces::BlockPtr;
using core::interfaces::MiningStop;
using core::sys::Channel;

using Range = std::pair<uint32_t, uint32_t>;

// One call of the nonce search as a worker made it.
struct SearchCall {
    uint32_t first = 0;
    uint32_t end = 0;
    core::fields::Bytes32 root;  // the merkle root inside the hashed head
    // The address of the pass's own mark, not a copy, so its current value can be read; it is only
    // dependable while the call is under way.
    const std::atomic<uint8_t>* stop = nullptr;
};

// A nonce search whose outcome the test scripts by the call's index (counted over all passes).
class ScriptedSearch {
  public:
    using Script = std::function<vexlo::NonceSearchResult(size_t index, const SearchCall& call)>;
    explicit ScriptedSearch(Script script) : script_(std::move(script)) {}

    // The returned function holds a pointer to this object, so the object must outlive the wrapper
    // that uses it; the tests declare it first.
    NonceSearchFn Fn() {
        return [this](uint64_t, bool, const std::atomic<uint8_t>& stop, uint32_t first, uint32_t end,
                      std::span<const uint8_t, vexlo::kHashSize>,
                      std::span<const uint8_t, vexlo::kBlockStuffSize> stuff) {
            // Bytes 43 to 74 of the hashed head are the merkle root; keeping them per call shows
            // which coinbase a pass was hashing.
            SearchCall call{first, end, core::fields::Bytes32(stuff.subspan(43, 32)), &stop};
            size_t index;
            {
                // The lock covers only the recording, which makes the script's index equal the
                // position in Calls(). It must be released before the script runs, because scripts
                // may block until other workers have called too.
                std::lock_guard<std::mutex> lock(mutex_);
                index = calls_.size();
                calls_.push_back(call);
            }
            // Workers run the script at the same time, so whatever a script shares between calls
            // must be thread-safe itself.
            return script_(index, call);
        };
    }
    std::vector<SearchCall> Calls() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return calls_;
    }
    // The sorted ranges of calls [from, from + count).
    std::vector<Range> Ranges(size_t from, size_t count) const {
        // Works on a snapshot and stops at its end, so too few calls give a shorter list and a
        // failed comparison. Sorting is needed because the workers of a pass may arrive in any
        // order.
        std::vector<SearchCall> calls = Calls();
        std::vector<Range> ranges;
        for (size_t i = from; i < from + count && i < calls.size(); ++i)
            ranges.emplace_back(calls[i].first, calls[i].end);
        std::sort(ranges.begin(), ranges.end());
        return ranges;
    }
    // Polls about every millisecond and gives up after 2000 tries, so a worker that never starts
    // fails the test instead of hanging it.
    bool WaitForCalls(size_t count) const {
        for (int i = 0; i < 2000; ++i) {
            if (Calls().size() >= count) return true;
            std::this_thread::sleep_for(1ms);
        }
        return false;
    }

  private:
    Script script_;
    mutable std::mutex mutex_;  // guards calls_
    std::vector<SearchCall> calls_;
};

vexlo::NonceSearchResult Outcome(vexlo::StopKind kind, std::array<uint8_t, 4> nonce = {}) {
    vexlo::NonceSearchResult r;
    r.stop_kind = kind;
    r.success = kind == vexlo::StopKind::kFound;
    r.nonce = nonce;
    return r;
}

// Waits, as the real search does, until the pass is told to stop.
vexlo::NonceSearchResult UntilStopped(const SearchCall& call) {
    while (call.stop->load() == 0) std::this_thread::sleep_for(1ms);
    return Outcome(vexlo::StopKind::kStopped);
}

BlockPtr TemplateBlock(uint64_t height = 1) {
    auto block = testing::MakeBlock(height, {mint::coinbase::CreateCoinbaseTx(height)});
    block->SetDifficulty(mint::difficulty::LowestDifficultyCompact);
    return block;
}

// One free slot lets Excavate deliver its block while nobody is receiving yet; the test takes it
// out afterwards on the same thread.
std::shared_ptr<Channel<BlockPtr>> Output() { return std::make_shared<Channel<BlockPtr>>(1); }

// Runs Excavate on a thread of its own; the future ends when Excavate returns.
std::future<void> ExcavateAsync(FullNodePowWrap& wrap, BlockPtr block, std::shared_ptr<Channel<BlockPtr>> out,
                                core::interfaces::MiningStopPtr stop = nullptr) {
    // The wrapper is captured by reference and the rest by value. A future from std::async waits
    // in its destructor, so a wrapper declared before the future outlives the call.
    return std::async(std::launch::async, [&wrap, block, out, stop] { wrap.Excavate(block, out, stop); });
}

TEST(FullNodePowWrap, WorkersSplitTheNonceSpaceEvenlyAndPassesChangeTheCoinbase) {
    struct Case {
        uint32_t supervene;
        std::vector<Range> ranges;
    };
    // Each width is 4294967295 divided by the worker count, rounded down. Four workers get
    // 1073741823 each, so the last range ends at 4294967292 and the remainder of 3 is left out;
    // three workers divide it exactly.
    const std::vector<Case> cases = {
        {1, {{0, 4294967295u}}},
        {3, {{0, 1431655765u}, {1431655765u, 2863311530u}, {2863311530u, 4294967295u}}},
        {4,
         {{0, 1073741823u},
          {1073741823u, 2147483646u},
          {2147483646u, 3221225469u},
          {3221225469u, 4294967292u}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.supervene);
        // The first pass runs out everywhere; in the second the worker starting at 0 finds nonce 77.
        ScriptedSearch search([&](size_t index, const SearchCall& call) {
            // With three workers, indexes 0 to 2 are the first pass and 3 to 5 the second. This
            // holds because a pass starts only after the previous one has ended. Only one worker
            // finds a nonce, so the expected result does not depend on timing.
            if (index < c.supervene || call.first != 0) return Outcome(vexlo::StopKind::kExhausted);
            return Outcome(vexlo::StopKind::kFound, {77, 0, 0, 0});
        });
        FullNodePowWrap wrap(LocalCPUPowMasterConfig{c.supervene, false}, search.Fn());
        BlockPtr block = TemplateBlock();
        const core::fields::Bytes32 first_root = block->GetMrklRoot();
        auto out = Output();
        wrap.Excavate(block, out, std::make_shared<MiningStop>());

        ASSERT_EQ(search.Calls().size(), 2 * c.supervene);
        EXPECT_EQ(search.Ranges(0, c.supervene), c.ranges);
        EXPECT_EQ(search.Ranges(c.supervene, c.supervene), c.ranges);
        // The first pass must hash the template as it was given; only later passes change the
        // coinbase.
        EXPECT_EQ(search.Calls()[0].root, first_root);
        const core::fields::Bytes32 second_root = search.Calls()[c.supervene].root;
        EXPECT_NE(second_root, first_root);

        std::optional<BlockPtr> mined = out->TryReceive();
        ASSERT_TRUE(mined.has_value());
        // The same object comes back: the winning nonce, coinbase and root are written into the
        // block that was passed in.
        EXPECT_EQ(mined->get(), block.get());
        // The second pass's coinbase carries number 1 in message bytes 12 to 15, and the root over it.
        const std::string message = block->GetTransactions()[0]->GetMessage().value;
        ASSERT_EQ(message.size(), 16u);
        // The explicit length is needed because the literal begins with zero bytes, where a plain
        // C string would end.
        EXPECT_EQ(message.substr(12), std::string("\0\0\0\1", 4));
        EXPECT_EQ(block->GetMrklRoot(), second_root);
        EXPECT_EQ(block->GetMrklRoot(), core::blocks::CalculateMrklRoot(block->GetTransactions()));
        // The nonce bytes as the search wrote them, read big-endian.
        EXPECT_EQ(block->GetNonce(), 0x4D000000u);
        EXPECT_EQ(wrap.Master().RunningPasses(), 0u);
    }
}

TEST(FullNodePowWrap, OfWorkersSucceedingAtOnceOneResultIsTaken) {
    constexpr uint32_t kWorkers = 4;
    // No worker returns before all four have found a nonce, so the results really compete; a
    // worker that was never started would leave the others waiting.
    std::latch all_found(kWorkers);
    ScriptedSearch search([&](size_t, const SearchCall& call) {
        all_found.arrive_and_wait();
        // The starts 0, 1073741823, 2147483646 and 3221225469 shifted by 30 give first bytes 0, 0,
        // 1 and 2, all below the worker count.
        return Outcome(vexlo::StopKind::kFound, {static_cast<uint8_t>(call.first >> 30), 0, 0, 0});
    });
    FullNodePowWrap wrap(LocalCPUPowMasterConfig{kWorkers, false}, search.Fn());
    BlockPtr block = TemplateBlock();
    // Room for eight blocks, so a second result would be counted below and not hidden by a full
    // channel.
    auto out = std::make_shared<Channel<BlockPtr>>(8);
    wrap.Excavate(block, out, nullptr);
    EXPECT_EQ(out->Size(), 1u);
    EXPECT_EQ(block->GetNonce() & 0x00FFFFFFu, 0u);
    EXPECT_LT(block->GetNonce() >> 24, kWorkers);
    EXPECT_EQ(search.Calls().size(), kWorkers);
}

TEST(FullNodePowWrap, StopDuringAPassEndsWithoutABlock) {
    ScriptedSearch search([](size_t, const SearchCall& call) { return UntilStopped(call); });
    FullNodePowWrap wrap(LocalCPUPowMasterConfig{2, false}, search.Fn());
    auto out = Output();
    std::future<void> done = ExcavateAsync(wrap, TemplateBlock(), out, std::make_shared<MiningStop>());
    // Both workers must be inside the search before the stop, otherwise it could come before the
    // pass has begun.
    ASSERT_TRUE(search.WaitForCalls(2));
    wrap.StopMining();
    ASSERT_EQ(done.wait_for(2s), std::future_status::ready);
    EXPECT_EQ(out->Size(), 0u);
    EXPECT_EQ(search.Calls().size(), 2u);
}

TEST(FullNodePowWrap, StopBetweenPassesStartsNoFurtherPass) {
    auto stop = std::make_shared<MiningStop>();
    // The stop arrives while the first pass's workers are past their last look at the mark; any later
    // pass would find a nonce.
    ScriptedSearch search([&](size_t index, const SearchCall&) {
        if (index == 0) {
            stop->Stop();
            return Outcome(vexlo::StopKind::kExhausted);
        }
        // A call from a further pass would find a nonce and end the run, so a missed stop shows up
        // as a block and extra calls, not as an endless loop.
        return index < 2 ? Outcome(vexlo::StopKind::kExhausted) : Outcome(vexlo::StopKind::kFound);
    });
    FullNodePowWrap wrap(LocalCPUPowMasterConfig{2, false}, search.Fn());
    auto out = Output();
    wrap.Excavate(TemplateBlock(), out, stop);
    EXPECT_EQ(out->Size(), 0u);
    EXPECT_EQ(search.Calls().size(), 2u);
}

TEST(FullNodePowWrap, AStoppedTaskCannotStopANewerSearch) {
    ScriptedSearch search([](size_t, const SearchCall& call) { return UntilStopped(call); });
    FullNodePowWrap wrap(LocalCPUPowMasterConfig{1, false}, search.Fn());
    auto newer_out = Output();
    std::future<void> newer =
        ExcavateAsync(wrap, TemplateBlock(2), newer_out, std::make_shared<MiningStop>());
    ASSERT_TRUE(search.WaitForCalls(1));

    // An older task, stopped while it was still building its block, reaches the back end late.
    auto older_stop = std::make_shared<MiningStop>();
    older_stop->Stop();
    auto older_out = Output();
    std::future<void> older = ExcavateAsync(wrap, TemplateBlock(1), older_out, older_stop);
    // This check is not fatal on purpose: leaving the test here would make the futures'
    // destructors wait for a search that only StopMining below ends.
    EXPECT_EQ(older.wait_for(2s), std::future_status::ready) << "the older task started a search";
    EXPECT_EQ(older_out->Size(), 0u);
    EXPECT_EQ(search.Calls().size(), 1u);
    // The mark can be read through the pointer because the newer call is still holding.
    EXPECT_EQ(search.Calls()[0].stop->load(), 0) << "the newer search was stopped";
    EXPECT_EQ(wrap.Master().RunningPasses(), 1u);

    wrap.StopMining();
    ASSERT_EQ(newer.wait_for(2s), std::future_status::ready);
    ASSERT_EQ(older.wait_for(2s), std::future_status::ready);
}

TEST(FullNodePowWrap, RealSearchSolvesABlockAtTheLowestDifficulty) {
    FullNodePowWrap wrap(LocalCPUPowMasterConfig{2, false});
    BlockPtr block = TemplateBlock(3);
    auto out = Output();
    wrap.Excavate(block, out, std::make_shared<MiningStop>());
    std::optional<BlockPtr> mined = out->TryReceive();
    ASSERT_TRUE(mined.has_value());
    // The block's own head is what was hashed: its fresh hash meets the target.
    const core::fields::Bytes32 hash = (*mined)->HashFresh();
    EXPECT_EQ(hash, core::blocks::CalculateBlockHash(**mined));
    EXPECT_TRUE(mint::difficulty::CheckHashDifficultySatisfyByBlock(hash.bytes, **mined));
}

// A parse error is reported with EXPECT, since the fatal ASSERT forms cannot be used in a function
// that returns a value; an empty document then stands in.
core::sys::Inicnf ConfigWith(const std::string& miner_section) {
    auto doc = core::sys::IniDocument::Parse("[miner]\n" + miner_section);
    EXPECT_TRUE(doc.ok()) << doc.error().text();
    return core::sys::Inicnf(doc.ok() ? *doc : core::sys::IniDocument());
}

TEST(LocalCPUPowMasterConfig, SuperveneWithinOneToFourTimesTheHardwareThreads) {
    // hardware_concurrency may return 0 when the count is unknown, which is taken as 1. Eight
    // threads, for example, give a limit of 32.
    const uint32_t hardware = std::max(1u, std::thread::hardware_concurrency());
    const uint32_t limit = 4 * hardware;
    struct Case {
        std::string section;
        uint32_t workers;
    };
    // A missing entry means one worker, and the limit itself is still accepted.
    const std::vector<Case> valid = {
        {"", 1}, {"supervene = 3\n", 3}, {"supervene = " + std::to_string(limit) + "\n", limit}};
    for (const Case& c : valid) {
        SCOPED_TRACE(c.section);
        EXPECT_EQ(NewLocalCPUPowMasterConfig(ConfigWith(c.section)).Concurrent, c.workers);
    }
    // This style starts the test program afresh for the child process, which avoids forking while
    // other threads may be running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const std::string& value : {std::string("0"), std::to_string(limit + 1)}) {
        SCOPED_TRACE(value);
        const core::sys::Inicnf cnf = ConfigWith("supervene = " + value + "\n");
        // EXPECT_EXIT matches only standard error, so standard output is pointed there first. This
        // happens in the child, and the test's own output is not affected.
        EXPECT_EXIT(
            {
                dup2(STDERR_FILENO, STDOUT_FILENO);  // the message goes to standard output
                (void)NewLocalCPUPowMasterConfig(cnf);
            },
            ::testing::ExitedWithCode(1),
            "\\[Config Error\\] miner supervene = " + value +
                ": the number of mining threads must be from 1 to " + std::to_string(limit));
    }
}

}  // namespace
}  // namespace tevrin::miner::localcpu
