// The engine on a full disk (played by the disk-full test hook): short of free space it refuses blocks
// without writing and takes them again once space is back; after a failed write it refuses every insert
// until it is opened again, and then it holds every block it had inserted.
#include "support/disk_full.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mint/blockchain/disk_space.hpp"
#include "support/captured_stdout.hpp"
#include "support/engine_chain.hpp"
#include "support/keys.hpp"
#include "support/ledger_test.hpp"
#include "support/scratch_dir.hpp"

namespace tevrin::mint::blockchain {
namespace {

using core::interfaces::BlockPtr;
using testing::FixtureTime;

size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

class DiskFullTest : public ::testing::Test {
  protected:
    DiskFullTest() { testing::ResetSettings(); }
    ~DiskFullTest() override { testing::ResetSettings(); }

    void SetUp() override {
        ASSERT_FALSE(chain_.Open());  // with the hook's variable set, as the stores need it at open
        auto built = chain_.Build(3);
        ASSERT_TRUE(built.ok()) << built.error().text();
        more_ = testing::CoinbaseBlocksAfter(built->back(), 3, testing::TestAddress(5));
        chain_.SetNow(FixtureTime(6));
    }
    BlockChain& engine() { return chain_.engine(); }
    std::string Datadir() const { return chain_.Config().Datadir; }

    testing::DiskFull disk_;
    testing::ScratchDir dir_;
    testing::EngineChain chain_{dir_ / "data"};
    std::vector<BlockPtr> more_;  // heights 4 to 6
};

TEST_F(DiskFullTest, ShortOfSpaceBlocksAreRefusedUnwrittenUntilSpaceIsBack) {
    disk_.Set("space");
    testing::StartCapturedStdout();
    const core::sys::Error refused = engine().InsertBlock(more_[0], core::interfaces::kOriginSync);
    const auto batch = engine().InsertBlocks(more_, core::interfaces::kOriginSync);
    const core::sys::Error not_ready = engine().ReadyToInsert();
    const std::string short_output = testing::TakeCapturedStdout();

    const std::string want = fmt::format(
        "disk space of {} is below 64 MiB plus the {} bytes to write (0 bytes free): nothing is written "
        "until "
        "space is freed",
        Datadir(), more_[0]->Size());
    EXPECT_EQ(refused.text(), want);
    EXPECT_EQ(batch.inserted, 0u);
    EXPECT_NE(batch.error.text().find("disk space of " + Datadir() + " is below 64 MiB"), std::string::npos);
    EXPECT_NE(not_ready.text().find("disk space of"), std::string::npos);
    EXPECT_EQ(chain_.Height(), 3u);
    auto stored = engine().State()->BlockStore()->ReadBlockHashByHeight(4);
    ASSERT_TRUE(stored.ok());
    EXPECT_FALSE(stored->has_value());
    EXPECT_EQ(Count(short_output, "[BlockChain] disk space of"), 1u) << short_output;  // said once

    disk_.Clear();
    testing::StartCapturedStdout();
    EXPECT_FALSE(engine().ReadyToInsert());
    const std::string back_output = testing::TakeCapturedStdout();
    EXPECT_NE(back_output.find("[BlockChain] disk space of " + Datadir() + " is back above 64 MiB"),
              std::string::npos)
        << back_output;
    const auto done = engine().InsertBlocks(more_, core::interfaces::kOriginSync);
    EXPECT_FALSE(done.error) << done.error.text();
    EXPECT_EQ(chain_.Height(), 6u);
}

TEST_F(DiskFullTest, AfterAFailedWriteNothingIsInsertedUntilReopened) {
    disk_.Set("writes");
    testing::StartCapturedStdout();
    const core::sys::Error failed = engine().InsertBlock(more_[0], core::interfaces::kOriginSync);
    disk_.Clear();  // space is back; the write that failed may have left a torn record
    const core::sys::Error again = engine().InsertBlock(more_[0], core::interfaces::kOriginSync);
    const auto batch = engine().InsertBlocks(more_, core::interfaces::kOriginSync);
    const core::sys::Error ready = engine().ReadyToInsert();
    const auto rollback = engine().RollbackToBlockHeight(2);
    const std::string output = testing::TakeCapturedStdout();

    ASSERT_TRUE(failed);
    EXPECT_NE(failed.text().find("No space left on device"), std::string::npos) << failed.text();
    EXPECT_EQ(failed.text().rfind("[BlockChain] no block is inserted until the node is restarted", 0), 0u)
        << failed.text();
    EXPECT_EQ(again, failed);
    EXPECT_EQ(batch.inserted, 0u);
    EXPECT_EQ(batch.error, failed);
    EXPECT_EQ(ready, failed);
    EXPECT_EQ(rollback.error(), failed);
    EXPECT_EQ(chain_.Height(), 3u);
    // Said once, with what to do.
    EXPECT_EQ(Count(output, "failed: "), 1u) << output;
    EXPECT_NE(output.find("free disk space (or mend the disk), then restart the node"), std::string::npos)
        << output;

    // A restart holds every block inserted before, and takes the next ones.
    chain_.Close();
    ASSERT_FALSE(chain_.Open());
    EXPECT_EQ(chain_.Height(), 3u);
    const auto done = engine().InsertBlocks(more_, core::interfaces::kOriginSync);
    EXPECT_FALSE(done.error) << done.error.text();
    EXPECT_EQ(chain_.Height(), 6u);
}

}  // namespace
}  // namespace tevrin::mint::blockchain
