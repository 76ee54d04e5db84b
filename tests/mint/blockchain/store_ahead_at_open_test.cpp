// Opening the engine on a data folder whose block store and chain state disagree: a store ahead of the
// state (a crash between the two writes of a commit, or a store taken from a longer chain) is caught up
// by applying its blocks, ending where a chain that inserted them ends; a store behind the state (one
// that lost blocks the state had applied) has the state rolled back to the store's height by a replay
// of the stored blocks, ending where a chain that inserted only those ends.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "chain/blockstorev2/block_store.hpp"
#include "core/account/address.hpp"
#include "core/genesis/network.hpp"
#include "core/sys/bytes.hpp"
#include "support/engine_chain.hpp"
#include "support/keys.hpp"
#include "support/ledger_test.hpp"
#include "support/scratch_dir.hpp"

namespace tevrin::mint::blockchain {
namespace {

using core::interfaces::BlockPtr;
using testing::TestAddress;
namespace fs = std::filesystem;

constexpr uint64_t kShort = 5;  // height of the state that falls behind
constexpr uint64_t kTop = 9;    // height of the store ahead of it
constexpr int kAccounts = 8;    // test accounts whose balances are compared

// What a chain's state says: its latest block, total supply and the balances of the fixture's accounts
// and of the height-1 credits, as bytes.
struct StateFigures {
    uint64_t height = 0;
    std::string latest;
    std::string supply;
    std::map<std::string, std::string> balances;

    bool operator==(const StateFigures&) const = default;
};

std::ostream& operator<<(std::ostream& out, const StateFigures& f) {
    out << "height " << f.height << " latest " << f.latest << " supply " << f.supply;
    for (const auto& [who, balance] : f.balances) out << "\n  " << who << " " << balance;
    return out;
}

StateFigures FiguresOf(BlockChain& engine) {
    StateFigures f;
    auto state = engine.State();
    auto latest = state->ReadLastestBlockHeadAndMeta();
    EXPECT_TRUE(latest.ok()) << latest.error().text();
    if (!latest.ok()) return f;
    f.height = (*latest)->GetHeight();
    f.latest = (*latest)->Hash().ToHex();
    auto supply = state->ReadTotalSupply();
    f.supply = supply.ok() ? core::sys::ToHex(supply->Serialize()) : "error";
    auto note = [&](const std::string& who, const core::fields::Bytes21& address) {
        auto balance = state->Balance(address);
        if (!balance.ok()) {
            f.balances[who] = "error";
        } else {
            f.balances[who] = *balance ? core::sys::ToHex((*balance)->Serialize().value()) : "none";
        }
    };
    for (int i = 0; i < kAccounts; ++i) note("account " + std::to_string(i), TestAddress(i));
    for (std::string_view credit : core::genesis::kHeightOneCreditAddresses) {
        note(std::string(credit), core::account::CheckReadableAddress(credit).value());
    }
    return f;
}

void CopyFolder(const std::string& from, const std::string& to) {
    fs::remove_all(to);
    fs::create_directories(fs::path(to).parent_path());
    fs::copy(from, to, fs::copy_options::recursive);
}

class StoreAheadAtOpenTest : public ::testing::Test {
  protected:
    StoreAheadAtOpenTest() { testing::ResetSettings(); }
    ~StoreAheadAtOpenTest() override { testing::ResetSettings(); }

    // The full chain to kTop, with a copy of its data folder taken at kShort.
    void SetUp() override {
        ASSERT_FALSE(full_.Open());
        auto first = full_.Build(kShort);
        ASSERT_TRUE(first.ok()) << first.error().text();
        full_.Close();
        CopyFolder(DataOf(full_), at_short_);
        CopyFolder(DataOf(full_), DataOf(short_));
        ASSERT_FALSE(full_.Open());
        auto rest = full_.Build(kTop);
        ASSERT_TRUE(rest.ok()) << rest.error().text();
        blocks_ = *first;
        blocks_.insert(blocks_.end(), rest->begin(), rest->end());
        want_ = FiguresOf(full_.engine());
        ASSERT_EQ(want_.height, kTop);
        ASSERT_FALSE(short_.Open());
        want_short_ = FiguresOf(short_.engine());
        ASSERT_EQ(want_short_.height, kShort);
        short_.Close();
        full_.Close();
    }

    static std::string DataOf(const testing::EngineChain& chain) { return chain.Config().Datadir; }
    static std::string StoreOf(const testing::EngineChain& chain) { return DataOf(chain) + "/blockstore"; }

    testing::ScratchDir dir_;
    testing::EngineChain full_{dir_ / "full"};
    testing::EngineChain short_{dir_ / "short"};  // the chain as it was at kShort
    const std::string at_short_ = dir_ / "at-short";
    std::vector<BlockPtr> blocks_;  // by height - 1
    StateFigures want_;             // the full chain's, at kTop
    StateFigures want_short_;       // its figures at kShort
};

TEST_F(StoreAheadAtOpenTest, StoreAheadOfTheStateIsCaughtUp) {
    struct Row {
        const char* name;
        // Makes the data folder of `chain` hold a state behind a store that holds blocks 1 to kTop.
        std::function<void(const testing::EngineChain& chain)> arrange;
    };
    const std::vector<Row> rows = {
        {"blocks committed to the block store alone",
         [&](const testing::EngineChain& chain) {
             CopyFolder(at_short_, DataOf(chain));
             auto cnf = chain.Config().cnffile;
             auto store = chain::blockstorev2::BlockStore::NewBlockStore(
                 chain::blockstorev2::NewBlockStoreConfig(cnf));
             ASSERT_TRUE(store.ok()) << store.error().text();
             for (uint64_t h = kShort + 1; h <= kTop; ++h) {
                 ASSERT_FALSE((*store)->CommitBlock(*blocks_[h - 1], nullptr)) << h;
             }
             (*store)->Close();
         }},
        {"the block store of a longer chain beside an empty state",
         [&](const testing::EngineChain& chain) {
             // Block 1 is applied too, with the credits that only block 1 makes.
             CopyFolder(StoreOf(full_), StoreOf(chain));
         }},
    };
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        testing::EngineChain chain(dir_ / ("row-" + std::to_string(n++)));
        row.arrange(chain);
        if (HasFatalFailure()) return;

        ::testing::internal::CaptureStdout();
        const core::sys::Error err = chain.Open();
        const std::string printed = ::testing::internal::GetCapturedStdout();
        ASSERT_FALSE(err) << err.text();
        EXPECT_EQ(FiguresOf(chain.engine()), want_);
        EXPECT_NE(printed.find(fmt::format("holds blocks up to height {}", kTop)), std::string::npos)
            << printed;

        // The caught-up state is the real one: the next block of the full chain's fixture goes on it.
        auto next = chain.Build(kTop + 1);
        ASSERT_TRUE(next.ok()) << next.error().text();
        chain.Close();
        // And it stays caught up: nothing is replayed twice on the next open.
        ::testing::internal::CaptureStdout();
        ASSERT_FALSE(chain.Open());
        EXPECT_EQ(::testing::internal::GetCapturedStdout().find("applying the stored blocks"),
                  std::string::npos);
        EXPECT_EQ(chain.Height(), kTop + 1);
        chain.Close();
    }
}

TEST_F(StoreAheadAtOpenTest, StoreBehindTheStateIsRolledBackToTheStore) {
    // The state of kTop beside the block store of kShort, as after the store lost its last blocks.
    CopyFolder(at_short_ + "/blockstore", StoreOf(full_));

    ::testing::internal::CaptureStdout();
    const core::sys::Error err = full_.Open();
    const std::string printed = ::testing::internal::GetCapturedStdout();
    ASSERT_FALSE(err) << err.text();
    EXPECT_NE(
        printed.find(fmt::format("[BlockChain] The chain state is at height {} but the block store holds "
                                 "blocks only up to height {}: the chain state is rolled back to height {} "
                                 "by replaying the stored blocks.",
                                 kTop, kShort, kShort)),
        std::string::npos)
        << printed;
    EXPECT_EQ(FiguresOf(full_.engine()), want_short_);

    // The chain goes on from there to the same state as the one that never lost a block.
    auto rest = full_.Build(kTop);
    ASSERT_TRUE(rest.ok()) << rest.error().text();
    EXPECT_EQ(FiguresOf(full_.engine()), want_);
    full_.Close();
    ::testing::internal::CaptureStdout();
    ASSERT_FALSE(full_.Open());
    EXPECT_EQ(::testing::internal::GetCapturedStdout().find("rolled back"), std::string::npos);
    EXPECT_EQ(FiguresOf(full_.engine()), want_);
}

}  // namespace
}  // namespace tevrin::mint::blockchain
