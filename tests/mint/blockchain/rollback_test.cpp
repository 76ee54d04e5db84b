// Rollback by replay: the chain and the ledger as they were at the height, the balance checks back on
// afterwards, and the old data never lost: not when the process is killed during the replay, not when
// the replay fails (which also makes a start-up rollback end with status 1).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "core/genesis/genesis.hpp"
#include "mint/blockchain/set_aside.hpp"
#include "support/block_builder.hpp"
#include "support/block_mining.hpp"
#include "support/child_test.hpp"
#include "support/engine_chain.hpp"
#include "support/keys.hpp"
#include "support/ledger_test.hpp"
#include "support/scratch_dir.hpp"

namespace tevrin::mint::blockchain {
namespace {

using core::fields::Bytes32;
using core::interfaces::BlockPtr;
using testing::FixtureTime;
using testing::TestAccount;
using testing::TestAddress;
namespace fs = std::filesystem;

constexpr uint64_t kTop = 30;
constexpr uint64_t kTarget = 10;
constexpr uint64_t kKillAfter = 5;  // blocks replayed when the child is killed
constexpr int kAccounts = 10;       // accounts whose balances are compared
constexpr const char* kDataVariable = "TEVRIN_ENGINE_CHILD_DATA";
constexpr const char* kIniVariable = "TEVRIN_ENGINE_CHILD_INI";

std::map<int, std::string> Balances(BlockChain& engine) {
    std::map<int, std::string> out;
    for (int i = 0; i < kAccounts; ++i) {
        auto balance = engine.State()->Balance(TestAddress(i));
        out[i] = balance.ok() && *balance ? core::sys::ToHex((*balance)->Serialize().value()) : "error";
    }
    return out;
}

// The children: each opens the engine on the folder its parent names.
TEST(EngineRollbackChild, DISABLED_KilledDuringTheReplay) {
    const char* data = std::getenv(kDataVariable);
    if (data == nullptr) GTEST_SKIP() << "runs as a child of the rollback tests";
    testing::EngineChain chain(data);
    auto config = chain.Config();
    config.OnReplayedBlock = [](uint64_t committed) {
        if (committed == kKillAfter) ::raise(SIGKILL);
    };
    ASSERT_FALSE(chain.OpenWith(config));
    (void)chain.engine().RollbackToBlockHeight(kTarget);
    ADD_FAILURE() << "the replay was not killed";
}

TEST(EngineRollbackChild, DISABLED_StartWithRollbackToHeight) {
    const char* data = std::getenv(kDataVariable);
    const char* ini = std::getenv(kIniVariable);
    if (data == nullptr || ini == nullptr) GTEST_SKIP() << "runs as a child of the rollback tests";
    testing::EngineChain chain(data, ini);
    ASSERT_FALSE(chain.Open());
    (void)chain.engine().Start();
    ADD_FAILURE() << "Start with RollbackToHeight returned";
}

class RollbackTest : public ::testing::Test {
  protected:
    RollbackTest() { testing::ResetSettings(); }
    ~RollbackTest() override { testing::ResetSettings(); }

    void SetUp() override {
        ASSERT_FALSE(chain_.Open());
        auto first = chain_.Build(kTarget);
        ASSERT_TRUE(first.ok()) << first.error().text();
        at_target_ = Balances(chain_.engine());
        auto rest = chain_.Build(kTop);
        ASSERT_TRUE(rest.ok()) << rest.error().text();
        blocks_ = *first;
        blocks_.insert(blocks_.end(), rest->begin(), rest->end());
        folders_ = SetAsideFoldersOf(chain_.engine().Config().Datadir);
    }

    // Every block up to `top` is stored as built, and none above it.
    void ExpectStoredUpTo(uint64_t top) {
        auto* store = chain_.engine().State()->BlockStore();
        for (uint64_t h = 1; h <= top + 1; ++h) {
            auto hash = store->ReadBlockHashByHeight(h);
            ASSERT_TRUE(hash.ok()) << hash.error().text();
            if (h > top) {
                EXPECT_FALSE(hash->has_value()) << "block " << h << " is still stored";
            } else {
                ASSERT_TRUE(hash->has_value()) << "block " << h << " lost";
                EXPECT_EQ(**hash, blocks_[h - 1]->Hash()) << h;
            }
        }
        EXPECT_EQ(chain_.Height(), top);
    }
    void ExpectNothingAside() {
        EXPECT_FALSE(PathExists(folders_.aside)) << folders_.aside;
        EXPECT_FALSE(PathExists(folders_.marker)) << folders_.marker;
    }
    int RunChild(const std::string& test, const std::string& ini = "") {
        return testing::RunChildTest("EngineRollbackChild.DISABLED_" + test,
                                     {{kDataVariable, dir_ / "data"}, {kIniVariable, ini}}, log_);
    }

    testing::ScratchDir dir_;
    testing::EngineChain chain_{dir_ / "data"};
    std::vector<BlockPtr> blocks_;  // by height - 1
    std::map<int, std::string> at_target_;
    SetAsideFolders folders_;
    const std::string log_ = dir_ / "child.log";
};

TEST_F(RollbackTest, ToHeight10OfThirty) {
    // A file of the node's own in the data folder is not the stores': it stays.
    const std::string own = folders_.data + "/node/id.json";
    fs::create_directories(folders_.data + "/node");
    std::ofstream(own) << "{}";

    auto done = chain_.engine().RollbackToBlockHeight(kTarget);
    ASSERT_TRUE(done.ok()) << done.error().text();
    EXPECT_EQ(*done, kTarget);
    ExpectStoredUpTo(kTarget);
    ExpectNothingAside();
    EXPECT_TRUE(PathExists(own));
    EXPECT_EQ(Balances(chain_.engine()), at_target_);

    // Out of rebuild mode again: a transfer beyond its sender's balance is refused by the transfer's own
    // check (in rebuild mode only its fee would be).
    chain_.SetNow(FixtureTime(kTarget + 1));
    const auto& sender = TestAccount(0);
    const std::string held = chain_.engine().State()->Balance(sender.Address).value()->Tevrin.ToFinString();
    auto overdrawn =
        testing::MakeTransfer(sender, TestAddress(1), core::fields::NewAmountFromFinString("ㄜ5:248").value(),
                              core::fields::NewAmountFromFinString("ㄜ1:244").value());
    auto block = testing::MakeBlock(kTarget + 1, {testing::MakeCoinbase(TestAddress(1)), overdrawn},
                                    blocks_[kTarget - 1]->Hash(), FixtureTime(kTarget + 1));
    ASSERT_TRUE(testing::MineBlock(*block, chain_.NextTarget().value()));
    EXPECT_EQ(chain_.engine().InsertBlock(block, core::interfaces::kOriginDiscover).text(),
              "address " + sender.AddressReadable + " balance " + held + " not enough， need ㄜ5:248.");
    auto next = chain_.Build(kTarget + 1);
    ASSERT_TRUE(next.ok()) << next.error().text();
    EXPECT_EQ(chain_.Height(), kTarget + 1);
}

TEST_F(RollbackTest, KillDuringTheReplayThenRestartLosesNoBlock) {
    chain_.Close();
    const int status = RunChild("KilledDuringTheReplay");
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << testing::ReadTextFile(log_);
    ASSERT_TRUE(PathExists(folders_.aside) && PathExists(folders_.marker)) << "not killed half-way";

    ASSERT_FALSE(chain_.Open());
    ExpectStoredUpTo(kTop);
    ExpectNothingAside();
    auto done = chain_.engine().RollbackToBlockHeight(kTarget);
    ASSERT_TRUE(done.ok()) << done.error().text();
    ExpectStoredUpTo(kTarget);
    EXPECT_EQ(Balances(chain_.engine()), at_target_);
}

// Start-up rollbacks end the process: status 0 when done; when the replay fails the old data is put
// back and the status is 1.
TEST_F(RollbackTest, StartUpRollbackEndsWithItsOutcome) {
    chain_.Close();
    int status = RunChild("StartWithRollbackToHeight", "RollbackToHeight = 25\n");
    ASSERT_TRUE(WIFEXITED(status)) << testing::ReadTextFile(log_);
    EXPECT_EQ(WEXITSTATUS(status), 0) << testing::ReadTextFile(log_);
    EXPECT_NE(testing::ReadTextFile(log_).find("Rollback To Block Height 25 Successfully !"),
              std::string::npos);
    ASSERT_FALSE(chain_.Open());
    ExpectStoredUpTo(25);
    chain_.Close();

    // Cut the block files short: the replay cannot read the blocks past the cut.
    fs::path largest;
    for (const auto& entry : fs::recursive_directory_iterator(folders_.data + "/blockstore")) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("part", 0) != 0 || entry.path().extension() != ".dat") continue;
        if (largest.empty() || entry.file_size() > fs::file_size(largest)) largest = entry.path();
    }
    ASSERT_FALSE(largest.empty());
    fs::resize_file(largest, fs::file_size(largest) / 3);

    status = RunChild("StartWithRollbackToHeight", "RollbackToHeight = 20\n");
    const std::string printed = testing::ReadTextFile(log_);
    ASSERT_TRUE(WIFEXITED(status)) << printed;
    EXPECT_EQ(WEXITSTATUS(status), 1) << printed;
    EXPECT_NE(printed.find("ReadBlockBytesByHeight Error"), std::string::npos) << printed;
    ASSERT_FALSE(chain_.Open());
    ExpectNothingAside();
    EXPECT_EQ(chain_.Height(), 25u) << "the old data was not put back";
    auto* store = chain_.engine().State()->BlockStore();
    for (uint64_t h = 1; h <= 25; ++h) {
        auto hash = store->ReadBlockHashByHeight(h);
        ASSERT_TRUE(hash.ok() && hash->has_value()) << "block " << h << " lost";
        EXPECT_EQ(**hash, blocks_[h - 1]->Hash()) << h;
    }
}

}  // namespace
}  // namespace tevrin::mint::blockchain
