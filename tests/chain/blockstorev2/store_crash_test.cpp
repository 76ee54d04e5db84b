// The block store killed at random moments while it appends blocks in batches: after every kill it
// reopens, every indexed block reads back, parses and is the block that was written at its height, and
// each batch is there whole or not at all.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "chain/blockstorev2/block_store.hpp"
#include "core/blocks/block_hash.hpp"
#include "core/blocks/parse_block.hpp"
#include "core/sys/output.hpp"
#include "store_crash_blocks.hpp"
#include "support/scratch_dir.hpp"

namespace tevrin::chain::blockstorev2 {
namespace {

using core::fields::Bytes32;

constexpr int kKills = 32;
constexpr int kMinRunMs = 5;    // milliseconds the child runs before the kill, at least
constexpr int kMaxRunMs = 150;  // and at most

pid_t StartChild(const std::string& folder) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        const std::string limit = std::to_string(testing::kCrashPartFileLimit);
        ::execl(TEVRIN_STORE_CRASH_CHILD, TEVRIN_STORE_CRASH_CHILD, folder.c_str(), limit.c_str(),
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    return pid;
}

// The bytes the child writes at each height, made once; expected[h - 1] is height h.
const core::sys::Bytes& Expected(std::vector<core::sys::Bytes>& expected, uint64_t height,
                                 const Bytes32& prev) {
    if (expected.size() < height) expected.push_back(*testing::CrashTestBlock(height, prev)->Serialize());
    return expected[height - 1];
}

// Checks every indexed height and returns the top one.
uint64_t CheckStore(BlockStore& store, std::vector<core::sys::Bytes>& expected) {
    uint64_t height = 0;
    Bytes32 prev;
    for (;;) {
        auto read = store.ReadBlockBytesByHeight(height + 1, 0);
        EXPECT_TRUE(read.ok()) << read.error().text();
        if (!read.ok() || read->first.empty()) break;
        ++height;
        SCOPED_TRACE(::testing::Message() << "height " << height);
        auto parsed = core::blocks::ParseBlock(read->second, 0);
        EXPECT_TRUE(parsed.ok()) << parsed.error().text();
        if (!parsed.ok()) break;
        EXPECT_EQ(parsed->second, read->second.size());
        const auto& block = *parsed->first;
        EXPECT_EQ(block.GetHeight(), height);
        EXPECT_EQ(block.GetPrevHash(), prev);
        const Bytes32 hash = core::blocks::CalculateBlockHash(block);
        EXPECT_EQ(hash.Serialize(), read->first);
        EXPECT_EQ(read->second, Expected(expected, height, prev));
        for (size_t i = 1; i < block.GetTransactions().size(); ++i) {
            const auto& trs = block.GetTransactions()[i];
            auto located = store.ReadTransactionBytesByHash(trs->Hash());
            EXPECT_TRUE(located.ok());
            if (!located.ok()) continue;
            EXPECT_EQ(located->first, height);
            EXPECT_EQ(located->second, *trs->Serialize());
        }
        if (auto want = testing::CrashTestDiamond(height)) {
            auto diamond = store.ReadDiamondByNumber(want->Number.value);
            EXPECT_TRUE(diamond.ok() && diamond->has_value());
            if (diamond.ok() && diamond->has_value()) {
                EXPECT_EQ((*diamond)->ContainBlockHeight.value, height);
            }
        }
        prev = hash;
    }
    // Nothing is indexed past the top, and no diamond past the top's.
    EXPECT_FALSE((*store.ReadBlockHashByHeight(height + 2)).has_value());
    auto beyond = store.ReadDiamondByNumber(static_cast<uint32_t>(height / testing::kCrashDiamondEvery + 1));
    EXPECT_TRUE(beyond.ok() && !beyond->has_value());
    return height;
}

// Whether the child, starting on a store whose top was `from`, can have stopped at `top`: its batches are
// committed whole, so the top is `from` or the end of one of them.
bool EndsABatch(uint64_t from, uint64_t top) {
    uint64_t end = from;
    while (end < top) end += 1 + (end + 1) % testing::kCrashMaxBatch;
    return end == top;
}

TEST(StoreCrash, EveryIndexedBlockSurvivesAKill) {
    testing::ScratchDir dir;
    const std::string folder = dir / "blockstore";
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> run_ms(kMinRunMs, kMaxRunMs);

    uint64_t top = 0;
    int grew = 0;
    std::vector<core::sys::Bytes> expected;
    for (int kill = 0; kill < kKills; ++kill) {
        const pid_t child = StartChild(folder);
        ASSERT_GT(child, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(run_ms(random)));
        ASSERT_EQ(::kill(child, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended on its own, status " << status;

        BlockStoreConfig config;
        config.Datadir = folder;
        config.BlockPartFileMaxSize = testing::kCrashPartFileLimit;
        auto store = BlockStore::NewBlockStore(config);
        ASSERT_TRUE(store.ok()) << store.error().text();
        const uint64_t now = CheckStore(**store, expected);
        ASSERT_FALSE(HasFailure()) << "after kill " << kill;
        EXPECT_GE(now, top);
        EXPECT_TRUE(EndsABatch(top, now)) << "a batch from " << top << " was stored in part, up to " << now;
        if (now > top) ++grew;
        top = now;
    }
    core::sys::Printf("[StoreCrash] %d kills, %d blocks stored, %d kills after new blocks\n", kKills, top,
                      grew);
    // The kills fell while blocks were being written, not only before the first one.
    EXPECT_GE(grew, kKills / 4);
    EXPECT_GT(top, 0u);
}

}  // namespace
}  // namespace tevrin::chain::blockstorev2
