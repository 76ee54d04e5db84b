/*
 * Exercises the chain state as a stack of layers: a root over a database on disk and temporary
 * children that hold changes until they are merged down. A block is written into a child, merged
 * into the root, and then either submitted at once or staged with others and written together;
 * publishing afterwards gives readers a new fixed view. The tests check what each layer and the
 * disk show between these steps, and what remains after failures, restarts, damage and a close.
 * They share one scratch folder per test, and close the chain before they open its database
 * directly.
 */
#include "chain/chainstatev2/chain_state.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "chain/chainstatev2/chain_state_config.hpp"
#include "chain/statedomaindb/database.hpp"
#include "chain/statedomaindb/disk_sync.hpp"
#include "core/blocks/parse_block.hpp"
#include "support/block_builder.hpp"
#include "support/byte_text.hpp"
#include "support/disk_chain.hpp"
#include "support/fake_block_store.hpp"
#include "support/field_values.hpp"
#include "support/keys.hpp"
#include "support/scratch_dir.hpp"
#include "support/store_damage.hpp"

namespace tevrin::chain::chainstatev2 {
namespace {

using core::fields::Bytes21;
using core::fields::Bytes32;
using core::interfaces::BlockPtr;
using core::stores::Balance;
using core::stores::DiamondSmelt;
using core::stores::TotalSupply;
using core::sys::AsBytes;
using core::sys::Bytes;
using core::sys::ByteView;
using core::sys::Error;
using testing::ApplyAndCommit;
using testing::Cat;
using testing::DiskChain;
using testing::Fin;
using testing::MakeBlock;
using testing::MakeCoinbase;
using testing::MakeTransfer;
using testing::TestAccount;
using testing::TestAddress;

// Balances are compared through their serialized bytes, the same form in which they are stored.
Bytes Serialized(const Balance& b) { return b.Serialize().value(); }

Balance Coins(int64_t coins) {
    return core::stores::NewBalanceWithAmount(core::fields::NewAmountByUnit248(coins));
}

// Block `height` on top of `prev`: a coinbase of one coin to account `miner`, and the given transfers.
BlockPtr NextBlock(const BlockPtr& prev, int miner,
                   std::vector<core::interfaces::TransactionPtr> transfers = {}) {
    // The coinbase must be first, as the transfers follow it in the block. Height, previous hash
    // and time are derived from `prev`, so calls can be chained: a block on one of height 3 has
    // height 4 and is 300 later.
    std::vector<core::interfaces::TransactionPtr> trs{MakeCoinbase(TestAddress(miner))};
    trs.insert(trs.end(), transfers.begin(), transfers.end());
    return MakeBlock(prev->GetHeight() + 1, std::move(trs), prev->Hash(), prev->GetTimestamp() + 300);
}

// The diamond name is the same for each number, and ContainBlockHash is left unset, so a test can
// see whether the commit fills it in.
DiamondSmelt Smelt(uint32_t number) {
    DiamondSmelt d;
    d.Diamond = core::fields::Bytes6(AsBytes("WTYUIA"));
    d.Number = number;
    d.ContainBlockHeight = 1;
    d.MinerAddress = TestAddress(3);
    return d;
}

// The raw bytes the root's database holds under a key; nothing when absent.
std::optional<Bytes> RawValue(const std::string& folder, ByteView key) {
    // The database is opened for this one lookup and released on return. A failed open or read
    // also returns nothing, but marks the test as failed, so an error does not pass for an absent
    // key.
    auto db = statedomaindb::Database::Open(folder);
    EXPECT_TRUE(db.ok()) << db.error().text();
    if (!db.ok()) return std::nullopt;
    auto value = (*db)->Get(key);
    EXPECT_TRUE(value.ok()) << value.error().text();
    return value.ok() ? *value : std::nullopt;
}

class ChainStateTest : public ::testing::Test {
  protected:
    void SetUp() override { Open(); }
    // Runs also after tests that closed the chain themselves, so closing a second time has to be
    // harmless.
    void TearDown() override { chain_.Close(); }

    void Open() {
        auto opened = DiskChain::Open(dir_.path());
        ASSERT_TRUE(opened.ok()) << opened.error().text();
        chain_ = std::move(*opened);
    }
    void Reopen() {
        chain_.Close();
        // Drops the old objects before the folder is opened again. Without this line they would
        // live until the assignment in Open(), when the new chain is already open on the same
        // folder.
        chain_ = DiskChain();
        Open();
    }
    ChainState& root() { return *chain_.state; }
    std::string StateFolder() const { return dir_ / "chainstate"; }

    // An account without a record gives a default Balance, which the tests compare with the empty
    // balance. A read error gives the same value but fails the test as well.
    Balance BalanceOf(ChainState& layer, int account) {
        auto b = layer.Balance(TestAddress(account));
        EXPECT_TRUE(b.ok()) << b.error().text();
        return b.ok() && b->has_value() ? **b : Balance{};
    }
    // Returns null after a failed read, with the failure recorded.
    BlockPtr Latest(ChainState& layer) {
        auto latest = layer.ReadLastestBlockHeadAndMeta();
        EXPECT_TRUE(latest.ok()) << latest.error().text();
        return latest.ok() ? *latest : nullptr;
    }

    // Declared before chain_ and so destroyed after it: the chain's objects are gone before the
    // scratch folder's.
    testing::ScratchDir dir_;
    DiskChain chain_;
};

// Absence is an answer and not an error: the reads succeed and give the genesis block, the
// starting supply, no diamond, no channel and an empty hash.
TEST_F(ChainStateTest, FreshRootReportsGenesisAndNothingStored) {
    const BlockPtr genesis = testing::TestGenesis();
    EXPECT_EQ(Latest(root())->Hash(), genesis->Hash());
    auto diamond = root().ReadLastestDiamond();
    ASSERT_TRUE(diamond.ok());
    EXPECT_FALSE(diamond->has_value());
    auto supply = root().ReadTotalSupply();
    ASSERT_TRUE(supply.ok());
    EXPECT_EQ(supply->Serialize(), core::stores::NewTotalSupplyStoreData().Serialize());
    EXPECT_EQ(Serialized(BalanceOf(root(), 5)), Serialized(core::stores::NewEmptyBalance()));
    auto channel = root().Channel(core::fields::Bytes16());
    ASSERT_TRUE(channel.ok());
    EXPECT_FALSE(channel->has_value());
    auto moved = root().ReadMoveBTCTxHashByNumber(7);
    ASSERT_TRUE(moved.ok());
    EXPECT_TRUE(moved->empty());
}

TEST_F(ChainStateTest, LayersReadThroughAndMergeDown) {
    // Three layers: upper reads through lower, and lower through the root. A write stays in the
    // layer it was made in, so account 2 is visible in upper alone until the merge.
    auto lower = root().NewSubBranchTemporaryChainState().value();
    auto upper = lower->NewSubBranchTemporaryChainState().value();
    ASSERT_FALSE(lower->BalanceSet(TestAddress(1), Coins(5)));
    ASSERT_FALSE(upper->BalanceSet(TestAddress(2), Coins(7)));
    ASSERT_FALSE(upper->SaveMoveBTCBelongTxHash(9, Bytes(32, 0xAB)));

    EXPECT_EQ(Serialized(BalanceOf(*upper, 1)), Serialized(Coins(5)));  // through the lower child
    EXPECT_EQ(Serialized(BalanceOf(*lower, 2)), Serialized(core::stores::NewEmptyBalance()));
    EXPECT_EQ(Serialized(BalanceOf(root(), 1)), Serialized(core::stores::NewEmptyBalance()));

    ASSERT_FALSE(lower->MergeCoverWriteChainState(*upper));
    EXPECT_EQ(Serialized(BalanceOf(*lower, 2)), Serialized(Coins(7)));
    // The merge moved the record down by one layer only, so the root still answers with empty
    // bytes.
    EXPECT_EQ(root().ReadMoveBTCTxHashByNumber(9).value(), Bytes());
    EXPECT_EQ(lower->ReadMoveBTCTxHashByNumber(9).value(), Bytes(32, 0xAB));

    // Into the root the records are staged: the root reads them, the disk does not hold them yet.
    ASSERT_FALSE(root().MergeCoverWriteChainState(*lower));
    EXPECT_EQ(Serialized(BalanceOf(root(), 2)), Serialized(Coins(7)));
    // Closed without a submit, so what was merged into the root is lost with it.
    chain_.Close();
    EXPECT_FALSE(RawValue(StateFolder(), Cat(TestAddress(2).View(), AsBytes("balance"))).has_value());
}

TEST_F(ChainStateTest, SubmitWritesTheExactRecordsAndLastStatus) {
    const BlockPtr genesis = testing::TestGenesis();
    const BlockPtr block = NextBlock(genesis, 4);
    ASSERT_FALSE(ApplyAndCommit(root(), block));

    // 89 bytes are the 79-byte head and 10 bytes of meta, without transactions.
    const Bytes head_meta = block->SerializeExcludeTransactions().value();
    ASSERT_EQ(head_meta.size(), 89u);
    // The expected supply is built independently: the starting data plus the one coin of the
    // coinbase reward.
    TotalSupply supply = core::stores::NewTotalSupplyStoreData();
    supply.DoAdd(TotalSupply::kBlockReward, 1);
    EXPECT_EQ(Latest(root())->GetHeight(), 1u);
    EXPECT_EQ(root().GetPendingBlockHeight(), 0u);  // cleared by the submit
    chain_.Close();

    struct Case {
        std::string name;
        Bytes key;
        Bytes value;
    };
    // The keys are spelled out as raw bytes to pin the stored format. Status records put
    // "laststatus" behind their name, here already joined for the latest block; a balance is keyed
    // by the address followed by "balance".
    std::vector<Case> cases = {
        {"latest block",
         Bytes(AsBytes("lastest_block_head_metalaststatus").begin(),
               AsBytes("lastest_block_head_metalaststatus").end()),
         head_meta},
        {"total supply", Cat(AsBytes("total_supply"), AsBytes("laststatus")), supply.Serialize()},
        {"miner balance", Cat(TestAddress(4).View(), AsBytes("balance")), Serialized(Coins(1))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto value = RawValue(StateFolder(), c.key);
        ASSERT_TRUE(value.has_value());
        // Compared as hex so that a mismatch can be read in the test output.
        EXPECT_EQ(core::sys::ToHex(*value), core::sys::ToHex(c.value));
    }
    EXPECT_EQ(supply.Serialize().size(), 257u);

    // The same values are read once more through a newly opened state, so they have to come from
    // disk and not from memory.
    Open();
    EXPECT_EQ(Latest(root())->Hash(), block->Hash());
    EXPECT_EQ(root().ReadTotalSupply()->Serialize(), supply.Serialize());
    EXPECT_EQ(Serialized(BalanceOf(root(), 4)), Serialized(Coins(1)));
}

// A supply read from a layer is a copy. Changing it has no effect until it is set, and setting it
// in a child leaves the root alone until the merge.
TEST_F(ChainStateTest, ChildTotalSupplyIsItsOwnCopy) {
    TotalSupply supply = core::stores::NewTotalSupplyStoreData();
    supply.DoAdd(TotalSupply::kBurnedFee, 2);
    auto setter = root().NewSubBranchTemporaryChainState().value();
    ASSERT_FALSE(setter->UpdateSetTotalSupply(supply));
    ASSERT_FALSE(root().MergeCoverWriteChainState(*setter));

    auto child = root().NewSubBranchTemporaryChainState().value();
    TotalSupply copy = child->ReadTotalSupply().value();
    copy.DoAdd(TotalSupply::kBurnedFee, 3);
    EXPECT_EQ(root().ReadTotalSupply()->Get(TotalSupply::kBurnedFee), 2);
    EXPECT_EQ(child->ReadTotalSupply()->Get(TotalSupply::kBurnedFee), 2);  // the change was not handed back
    ASSERT_FALSE(child->UpdateSetTotalSupply(copy));
    EXPECT_EQ(root().ReadTotalSupply()->Get(TotalSupply::kBurnedFee), 2);
    // The merge replaces the root's supply and does not add to it: the copy started at 2 and got 3
    // more, so the root ends at 5, not 7.
    ASSERT_FALSE(root().MergeCoverWriteChainState(*child));
    EXPECT_EQ(root().ReadTotalSupply()->Get(TotalSupply::kBurnedFee), 5);
}

// Pending values are looked up from the asking layer downwards. A height of 0 means not set, and
// the hash is taken from the first layer that has a height, so the two come from the same block.
TEST_F(ChainStateTest, PendingDataFollowsTheLayers) {
    auto child = root().NewSubBranchTemporaryChainState().value();
    Bytes32 hash;
    hash.bytes.fill(0x5A);
    child->SetPendingBlockHeight(12);
    child->SetPendingBlockHash(hash);
    ASSERT_FALSE(child->SetPendingSubmitStoreDiamond(Smelt(1)));

    auto grandchild = child->NewSubBranchTemporaryChainState().value();
    EXPECT_EQ(grandchild->GetPendingBlockHeight(), 12u);
    EXPECT_EQ(grandchild->GetPendingBlockHash(), hash);  // from the layer whose height is set
    grandchild->SetPendingBlockHash(Bytes32());          // no height of its own: not its answer
    EXPECT_EQ(grandchild->GetPendingBlockHash(), hash);
    // Lookups go only towards the root; what a child has pending does not show in the layer below
    // it.
    EXPECT_EQ(root().GetPendingBlockHeight(), 0u);
    EXPECT_FALSE(root().GetPendingBlockHash().has_value());

    Bytes32 other;
    other.bytes.fill(0x77);
    // The grandchild has no pending diamond of its own. The hash is written into the one its
    // parent holds, which is why the change is read back from the child.
    grandchild->SetPendingDiamondContainBlockHash(other);
    EXPECT_EQ(child->GetPendingSubmitStoreDiamond().value()->ContainBlockHash, other);
}

TEST_F(ChainStateTest, SubmitStoresThePendingDiamondAndTheLatestDiamondWithTheBlockHash) {
    const BlockPtr block = NextBlock(testing::TestGenesis(), 2);
    // The commit is done step by step here so that a diamond can be added between writing the
    // block and merging. Height and hash are set on the child before the block is written into it.
    auto child = root().NewSubBranchTemporaryChainState().value();
    child->SetPendingBlockHeight(1);
    child->SetPendingBlockHash(block->HashFresh());
    ASSERT_FALSE(block->WriteinChainState(*child));
    // The two calls feed two records: the pending diamond goes to the block store, and the latest
    // diamond to the state's own database.
    ASSERT_FALSE(child->SetPendingSubmitStoreDiamond(Smelt(1)));
    ASSERT_FALSE(child->SetLastestDiamond(Smelt(1)));
    ASSERT_FALSE(root().MergeCoverWriteChainState(*child));
    ASSERT_FALSE(root().SubmitDataStoreWriteToInvariableDisk(block));

    auto stored = chain_.store->ReadDiamond(Smelt(1).Diamond);
    ASSERT_TRUE(stored.ok() && stored->has_value());
    // Smelt() left the hash unset, so finding the block's hash here shows that the submit put it
    // into the stored diamond.
    EXPECT_EQ((*stored)->ContainBlockHash, block->Hash());
    auto latest = root().ReadLastestDiamond();
    ASSERT_TRUE(latest.ok() && latest->has_value());
    EXPECT_EQ((*latest)->ContainBlockHash, block->Hash());

    DiamondSmelt want = Smelt(1);
    want.ContainBlockHash = block->Hash();
    chain_.Close();
    auto raw = RawValue(StateFolder(), Cat(AsBytes("lastest_diamond"), AsBytes("laststatus")));
    ASSERT_TRUE(raw.has_value());
    EXPECT_EQ(*raw, want.Serialize().value());
}

TEST_F(ChainStateTest, BitcoinMoveCheckSource) {
    core::stores::SatoshiGenesis entry;
    entry.TransferNo = 3;
    struct Case {
        std::string name;
        bool enabled;
        bool in_pool;
        int64_t number;
        bool want_entry;
        bool want_check;
    };
    // The check flag is set when checking is enabled or the layer belongs to the pool, so only the
    // first case clears it. An entry needs checking enabled and a known number. The unchecked pool
    // case therefore asks for a check but has no entry to offer.
    std::vector<Case> cases = {
        {"unchecked block", false, false, 3, false, false},
        {"unchecked pool", false, true, 3, false, true},
        {"checked, found", true, false, 3, true, true},
        {"checked, unknown", true, true, 4, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A folder per case, so each state starts fresh with its own configuration.
        testing::ScratchDir dir;
        ChainStateConfig config;
        config.Datadir = dir / "chainstate";
        config.BTCMoveCheckEnable = c.enabled;
        config.Genesis = testing::TestGenesis();
        auto state = ChainState::NewChainState(config).value();
        // The lookup refers to `entry` without copying it; that works because `entry` is declared
        // outside the loop and outlives each state.
        state->SetSatoshiGenesisLookup([&](int64_t n) -> std::optional<core::stores::SatoshiGenesis> {
            if (n == entry.TransferNo.value) return entry;
            return std::nullopt;
        });
        // The lookup is set on the root and the pool flag on the child, while the question goes to
        // the child: it has to combine its own flag with what the root knows.
        auto child = state->NewSubBranchTemporaryChainState().value();
        child->SetInMemTxPool(c.in_pool);
        auto [found, check] = child->LoadValidatedSatoshiGenesis(c.number);
        EXPECT_EQ(found.has_value(), c.want_entry);
        EXPECT_EQ(check, c.want_check);
        state->Close();
    }
}

TEST(ChainStateConfig, FromTheIniFile) {
    auto doc =
        core::sys::IniDocument::Parse("[btcmovecheck]\nenable = true\nlogs_url = http://logs.example/x\n");
    ASSERT_TRUE(doc.ok()) << doc.error().text();
    core::sys::Inicnf cnf(std::move(*doc));
    cnf.SetMustDataDir("/data/v7");
    const BlockPtr genesis = testing::TestGenesis();
    const ChainStateConfig config = NewChainStateConfig(cnf, genesis);
    // The state's folder is "chainstate" below the data directory.
    EXPECT_EQ(config.Datadir, "/data/v7/chainstate");
    EXPECT_TRUE(config.BTCMoveCheckEnable);
    EXPECT_EQ(config.BTCMoveCheckLogsURL, "http://logs.example/x");
    EXPECT_FALSE(config.DatabaseVersionRebuildMode);
    EXPECT_EQ(config.Genesis, genesis);
    // With no btcmovecheck section at all, the check must default to off.
    core::sys::Inicnf empty;
    empty.SetMustDataDir("/data/v7");
    EXPECT_FALSE(NewChainStateConfig(empty, genesis).BTCMoveCheckEnable);
}

TEST_F(ChainStateTest, SubmitMisuse) {
    const BlockPtr block = NextBlock(testing::TestGenesis(), 2);
    ASSERT_FALSE(ApplyAndCommit(root(), block));
    // The commit above cleared the pending hash, so a second submit of the same block aborts the
    // process. EXPECT_DEATH runs the call in a child process, and the root here stays as it was.
    EXPECT_DEATH((void)root().SubmitDataStoreWriteToInvariableDisk(block), "pending block hash not be set.");
    auto child = root().NewSubBranchTemporaryChainState().value();
    // With a hash set, the call is refused for being made on a child and not for the missing hash.
    child->SetPendingBlockHash(block->Hash());
    EXPECT_DEATH((void)child->SubmitDataStoreWriteToInvariableDisk(block),
                 "Can only be saved in the final state.");
    EXPECT_EQ(child->SetBlockStore(chain_.store).text(), "Can only be set chainstore in the final state.");

    testing::ScratchDir dir;
    ChainStateConfig config;
    config.Datadir = dir / "chainstate";
    config.Genesis = testing::TestGenesis();
    // This root never gets a block store. Its pending hash is set to get past the check that
    // aborts above; the missing store is returned as an error instead.
    auto bare = ChainState::NewChainState(config).value();
    bare->SetPendingBlockHash(block->Hash());
    EXPECT_EQ(bare->SubmitDataStoreWriteToInvariableDisk(block).text(), "Not find BlockStore object.");
    bare->Close();
}

// A block store whose block commits fail on demand.
class FailingStore : public testing::FakeBlockStore {
  public:
    bool fail = false;
    core::sys::Error SaveBlockUniteTransactions(const core::interfaces::Block& block) override {
        if (fail) return Error("disk full");
        return FakeBlockStore::SaveBlockUniteTransactions(block);
    }
};

TEST_F(ChainStateTest, FailedCommitLeavesNoTrace) {
    FailingStore store;
    // The root keeps a pointer to this local store, so the chain has to be closed before the test
    // body ends.
    ASSERT_FALSE(root().SetBlockStore(&store));
    const BlockPtr first = NextBlock(testing::TestGenesis(), 1);
    ASSERT_FALSE(ApplyAndCommit(root(), first));
    // Taken after the first block, as the value the root must return to.
    const Bytes supply_before = root().ReadTotalSupply()->Serialize();

    // The failing block pays account 2 and changes the supply and the latest diamond.
    const BlockPtr failing = NextBlock(first, 2);
    auto child = root().NewSubBranchTemporaryChainState().value();
    child->SetPendingBlockHeight(2);
    child->SetPendingBlockHash(failing->HashFresh());
    ASSERT_FALSE(failing->WriteinChainState(*child));
    ASSERT_FALSE(child->SetLastestDiamond(Smelt(1)));
    ASSERT_FALSE(root().MergeCoverWriteChainState(*child));
    // Switched on only after the merge, when the root already holds the block's changes and has
    // something to undo.
    store.fail = true;
    EXPECT_EQ(root().SubmitDataStoreWriteToInvariableDisk(failing).text(), "disk full");

    // The root must fall back to the first block in everything the merge touched: latest block,
    // supply, diamond, balance and pending height.
    EXPECT_EQ(Latest(root())->Hash(), first->Hash());
    EXPECT_EQ(root().ReadTotalSupply()->Serialize(), supply_before);
    EXPECT_FALSE(root().ReadLastestDiamond()->has_value());
    EXPECT_EQ(Serialized(BalanceOf(root(), 2)), Serialized(core::stores::NewEmptyBalance()));
    EXPECT_EQ(root().GetPendingBlockHeight(), 0u);

    // A commit abandoned between merge and submit is dropped the same way.
    auto abandoned = root().NewSubBranchTemporaryChainState().value();
    ASSERT_FALSE(abandoned->BalanceSet(TestAddress(6), Coins(9)));
    ASSERT_FALSE(root().MergeCoverWriteChainState(*abandoned));
    // Nothing was submitted here, so no failure triggers the cleanup; the caller has to ask for
    // it.
    root().DiscardUncommitted();
    EXPECT_EQ(Serialized(BalanceOf(root(), 6)), Serialized(core::stores::NewEmptyBalance()));

    // The next block commits without anything of the failed one.
    store.fail = false;
    // Built on `first`, so it has height 2 like the failed block and takes its place.
    const BlockPtr next = NextBlock(first, 3);
    ASSERT_FALSE(ApplyAndCommit(root(), next));
    chain_.Close();
    // Checked on disk as well: leftovers of the failed or abandoned changes could have been
    // written along with this good block.
    EXPECT_FALSE(RawValue(StateFolder(), Cat(TestAddress(2).View(), AsBytes("balance"))).has_value());
    EXPECT_FALSE(RawValue(StateFolder(), Cat(TestAddress(6).View(), AsBytes("balance"))).has_value());
    EXPECT_FALSE(RawValue(StateFolder(), Cat(AsBytes("lastest_diamond"), AsBytes("laststatus"))).has_value());
    EXPECT_EQ(RawValue(StateFolder(), Cat(AsBytes("lastest_block_head_meta"), AsBytes("laststatus"))),
              next->SerializeExcludeTransactions().value());
    EXPECT_EQ(RawValue(StateFolder(), Cat(TestAddress(3).View(), AsBytes("balance"))), Serialized(Coins(1)));
}

TEST_F(ChainStateTest, BlocksStagedTogetherReadAsStoredAboveTheRootAndAreWrittenOnce) {
    const BlockPtr zero = NextBlock(testing::TestGenesis(), 0);
    ASSERT_FALSE(ApplyAndCommit(root(), zero));  // the block files exist from here on
    const BlockPtr first = NextBlock(zero, 1);
    // Staged, not written: the coin that account 1 spends in the next block exists only in the
    // root's memory.
    ASSERT_FALSE(testing::ApplyAndStage(root(), first));
    // The second block spends what the first paid and creates a diamond.
    const auto transfer = MakeTransfer(TestAccount(1), TestAddress(4), Fin("ㄜ3:247"), Fin("ㄜ1:244"));
    const BlockPtr second = NextBlock(first, 2, {transfer});
    auto child = root().NewSubBranchTemporaryChainState().value();
    child->SetPendingBlockHeight(3);
    child->SetPendingBlockHash(second->HashFresh());
    ASSERT_FALSE(second->WriteinChainState(*child));
    ASSERT_FALSE(child->SetPendingSubmitStoreDiamond(Smelt(1)));
    ASSERT_FALSE(child->SetLastestDiamond(Smelt(1)));
    ASSERT_FALSE(root().MergeCoverWriteChainState(*child));
    // Staging returns the block's diamond with the hash filled in, as a submit would have stored
    // it.
    auto diamond = root().StageBlock(second);
    ASSERT_TRUE(diamond.ok() && diamond->has_value());
    EXPECT_EQ((*diamond)->ContainBlockHash, second->Hash());
    EXPECT_EQ(root().StagedBlockCount(), 2u);
    // Timestamps are kept for staged heights only. Height 2 is staged; height 1 is already in the
    // store, so there is none for it.
    EXPECT_EQ(root().StagedBlockTimestamp(2), first->GetTimestamp());
    EXPECT_FALSE(root().StagedBlockTimestamp(1).has_value());
    EXPECT_EQ(root().GetPendingBlockHeight(), 0u);  // ready for the next block

    // A layer over the root sees both blocks as stored; the store and readers see neither yet.
    auto above = root().NewSubBranchTemporaryChainState().value();
    EXPECT_EQ(Latest(*above)->Hash(), second->Hash());
    // The block store obtained through a layer answers from the staged blocks and the real store
    // together: height 2 is staged, height 1 is on disk. chain_.store goes past that view and
    // knows height 1 only.
    EXPECT_TRUE(*above->BlockStore()->TransactionIsExist(transfer->Hash()));
    EXPECT_EQ(**above->BlockStore()->ReadBlockHashByHeight(2), first->Hash());
    EXPECT_EQ(**above->BlockStore()->ReadBlockHashByHeight(1), zero->Hash());
    auto staged_diamond = above->BlockStore()->ReadDiamond(Smelt(1).Diamond);
    ASSERT_TRUE(staged_diamond.ok() && staged_diamond->has_value());
    EXPECT_EQ((*staged_diamond)->ContainBlockHash, second->Hash());
    EXPECT_EQ((*root().ReadLastestDiamond())->ContainBlockHash, second->Hash());
    EXPECT_FALSE((*chain_.store->ReadBlockHashByHeight(2)).has_value());
    EXPECT_EQ(Latest(*root().Published())->GetHeight(), 1u);

    // Counted around the write alone. Two blocks cost 3 syncs in total, not 3 each, which is the
    // gain of staging them together.
    const uint64_t before = statedomaindb::SyncedWrites();
    ASSERT_FALSE(root().WriteStaged());
    EXPECT_EQ(statedomaindb::SyncedWrites(), before + 3) << "the block files, the block store, the state";
    // Writing does not change what readers see; that takes a separate publish.
    ASSERT_FALSE(root().Publish());
    EXPECT_EQ(root().StagedBlockCount(), 0u);
    Reopen();
    EXPECT_EQ(Latest(root())->Hash(), second->Hash());
    EXPECT_FALSE(root().StoredHeightMismatch()->has_value());
    EXPECT_EQ(Serialized(BalanceOf(root(), 4)),
              Serialized(core::stores::NewBalanceWithAmount(Fin("ㄜ3:247"))));
    // Height 3, the block that carried the transfer: genesis is 0, and `zero`, `first` and
    // `second` follow.
    EXPECT_EQ((*chain_.store->ReadTransactionBytesByHash(transfer->Hash())).first, 3u);
    EXPECT_EQ((**chain_.store->ReadDiamond(Smelt(1).Diamond)).ContainBlockHash, second->Hash());
}

TEST_F(ChainStateTest, AFailedWriteOfStagedBlocksDropsThemAll) {
    FailingStore store;
    ASSERT_FALSE(root().SetBlockStore(&store));
    const BlockPtr first = NextBlock(testing::TestGenesis(), 1);
    ASSERT_FALSE(ApplyAndCommit(root(), first));
    const BlockPtr second = NextBlock(first, 2);
    const BlockPtr third = NextBlock(second, 3);
    // Both blocks are staged while the store still works; the third stands on a block that exists
    // only in memory.
    ASSERT_FALSE(testing::ApplyAndStage(root(), second));
    ASSERT_FALSE(testing::ApplyAndStage(root(), third));
    store.fail = true;
    EXPECT_EQ(root().WriteStaged().text(), "disk full");
    // The failure empties the whole queue and takes the root back to the last block written.
    // Keeping the third block without the second would leave it without a parent.
    EXPECT_EQ(root().StagedBlockCount(), 0u);
    EXPECT_EQ(Latest(root())->Hash(), first->Hash());
    // Accounts 2 and 3 mined the dropped blocks, so a balance here would be a leftover reward.
    for (int account : {2, 3}) {
        EXPECT_EQ(Serialized(BalanceOf(root(), account)), Serialized(core::stores::NewEmptyBalance()));
    }
    // The view through a layer must forget the staged blocks too, or the next block at height 2
    // would look as if it were already stored.
    auto above = root().NewSubBranchTemporaryChainState().value();
    EXPECT_FALSE((*above->BlockStore()->ReadBlockHashByHeight(2)).has_value());
    chain_.Close();  // before the store goes
}

TEST_F(ChainStateTest, BlockStoreAheadOfTheStateIsFoundAndReplayedOnce) {
    BlockPtr tip = testing::TestGenesis();
    for (int h = 1; h <= 3; ++h) {
        tip = NextBlock(tip, h);
        ASSERT_FALSE(ApplyAndCommit(root(), tip));
    }
    // A crash after the block store's commit of block 4 and before the state's.
    const BlockPtr lost =
        NextBlock(tip, 0, {MakeTransfer(TestAccount(1), TestAddress(5), Fin("ㄜ5:247"), Fin("ㄜ1:244"))});
    // Given straight to the block store, past the state, which leaves the store at height 4 and
    // the state at 3.
    ASSERT_FALSE(chain_.store->CommitBlock(*lost, nullptr));
    Reopen();
    auto mismatch = root().StoredHeightMismatch();
    ASSERT_TRUE(mismatch.ok()) << mismatch.error().text();
    ASSERT_TRUE(mismatch->has_value());
    EXPECT_EQ((*mismatch)->state, 3u);
    EXPECT_EQ((*mismatch)->store, 4u);

    // Replayed through the normal commit; the block files do not take the block a second time.
    const auto part = std::filesystem::path(dir_.path()) / "blockstore/blockdata/part0.dat";
    // Taken before the replay, since the unchanged file size is the proof that the block was not
    // appended again.
    const auto size_before = std::filesystem::file_size(part);
    auto bytes = chain_.store->ReadBlockBytesByHeight(4, 0);
    ASSERT_TRUE(bytes.ok());
    auto parsed = core::blocks::ParseBlock(bytes->second, 0);
    ASSERT_TRUE(parsed.ok()) << parsed.error().text();
    // The block is rebuilt from the stored bytes, so the repair needs nothing but the block store
    // itself.
    ASSERT_FALSE(ApplyAndCommit(root(), parsed->first));
    EXPECT_EQ(std::filesystem::file_size(part), size_before);
    EXPECT_FALSE(root().StoredHeightMismatch()->has_value());
    // Account 5 was paid only in block 4, so its balance shows that the replay brought the state
    // up to date.
    EXPECT_EQ(Serialized(BalanceOf(root(), 5)),
              Serialized(core::stores::NewBalanceWithAmount(Fin("ㄜ5:247"))));

    // A store that lost blocks the state has applied is reported too.
    chain_.Close();
    // The opposite case: with the block folder gone, a new store starts at height 0 while the
    // state stays at 4.
    std::filesystem::remove_all(dir_ / "blockstore");
    Open();
    mismatch = root().StoredHeightMismatch();
    ASSERT_TRUE(mismatch.ok() && mismatch->has_value());
    EXPECT_EQ((*mismatch)->state, 4u);
    EXPECT_EQ((*mismatch)->store, 0u);
}

// A read that hits damaged data must fail. If it were taken for an absent record, the state would
// present itself as a fresh one at genesis.
TEST_F(ChainStateTest, DamagedStoreIsAnErrorNotAnEmptyState) {
    ASSERT_FALSE(ApplyAndCommit(root(), NextBlock(testing::TestGenesis(), 1)));
    Reopen();  // moves the writes from the log into table files
    chain_.Close();
    // At least one table must have been damaged, or the reads below would prove nothing.
    ASSERT_GT(testing::DamageStoreTables(StateFolder()), 0);
    Open();
    EXPECT_FALSE(root().ReadLastestBlockHeadAndMeta().ok());
    EXPECT_FALSE(root().ReadTotalSupply().ok());
    EXPECT_FALSE(root().ReadLastestDiamond().ok());
    EXPECT_FALSE(root().Balance(TestAddress(1)).ok());
    // The child has no record of its own, so the root's error has to come up through it and not
    // turn into an empty balance.
    auto child = root().NewSubBranchTemporaryChainState().value();
    EXPECT_FALSE(child->Balance(TestAddress(1)).ok());
}

TEST_F(ChainStateTest, UnreadableStoredValues) {
    struct Case {
        std::string name;
        Bytes key;
        Bytes value;
        std::string error;  // of the read named by `read`
        int read;           // 0 latest block, 1 latest diamond, 2 balance
    };
    const Bytes balance_key = Cat(TestAddress(1).View(), AsBytes("balance"));
    // The latest block value is 78 bytes, one short of a head. The empty values test that a key
    // which exists with nothing in it is an error, unlike a key that is absent.
    std::vector<Case> cases = {
        {"short latest block", Cat(AsBytes("lastest_block_head_meta"), AsBytes("laststatus")), Bytes(78, 1),
         "lastest_block_head store file error.", 0},
        {"empty latest diamond", Cat(AsBytes("lastest_diamond"), AsBytes("laststatus")), Bytes(),
         "lastest_diamond store file error.", 1},
        {"empty balance", balance_key, Bytes(), "", 2},
        {"broken balance", balance_key, Bytes{0, 0, 0}, "", 2},
    };
    chain_.Close();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            // The inner scope releases the database before the chain opens the same folder.
            auto db = statedomaindb::Database::Open(StateFolder()).value();
            ASSERT_FALSE(db->Put(c.key, c.value));
        }
        Open();
        // Only the read chosen by the case sets this; a read that succeeds leaves no failure, and
        // the check below catches that.
        Error err;
        if (c.read == 0) err = root().ReadLastestBlockHeadAndMeta().error();
        if (c.read == 1) err = root().ReadLastestDiamond().error();
        if (c.read == 2) err = root().Balance(TestAddress(1)).error();
        EXPECT_TRUE(err.failed());
        // The balance cases name no text: there it matters only that the read fails.
        if (!c.error.empty()) {
            EXPECT_EQ(err.text(), c.error);
        }
        chain_.Close();
        auto db = statedomaindb::Database::Open(StateFolder()).value();
        // Removes the bad record so that the next case meets only its own.
        ASSERT_FALSE(db->Delete(c.key));
    }
    Open();
}

// Readers see a block only once it is submitted and published, and a published state keeps showing the
// block it was taken at, records included, while later blocks are committed.
TEST_F(ChainStateTest, PublishedStateShowsOnlySubmittedBlocksAndStaysAsTaken) {
    const BlockPtr first = NextBlock(testing::TestGenesis(), 1);
    ASSERT_FALSE(ApplyAndCommit(root(), first));
    // Held until the end of the test, to show that later commits do not change a view already
    // handed out.
    const std::shared_ptr<ChainState> at_first = root().Published();
    ASSERT_TRUE(at_first);
    EXPECT_EQ(Latest(*at_first)->Hash(), first->Hash());
    EXPECT_EQ(Serialized(BalanceOf(*at_first, 1)), Serialized(Coins(1)));

    // Block 2 pays account 2 and sets a latest diamond; each stage of its commit is looked at.
    const BlockPtr second = NextBlock(first, 2);
    auto child = root().NewSubBranchTemporaryChainState().value();
    child->SetPendingBlockHeight(2);
    child->SetPendingBlockHash(second->HashFresh());
    ASSERT_FALSE(second->WriteinChainState(*child));
    ASSERT_FALSE(child->SetLastestDiamond(Smelt(1)));
    ASSERT_FALSE(root().MergeCoverWriteChainState(*child));
    ASSERT_FALSE(root().Publish());  // publishing while a block is staged shows the submitted state
    // Fetches the published state anew at each stage, since the question is what a reader arriving
    // now would get. Block 1 alone means a reward total of 1, no diamond and nothing for account
    // 2.
    auto shows_first = [&](const std::string& stage) {
        SCOPED_TRACE(stage);
        const std::shared_ptr<ChainState> now = root().Published();
        EXPECT_EQ(Latest(*now)->Hash(), first->Hash());
        EXPECT_FALSE(now->ReadLastestDiamond().value().has_value());
        EXPECT_EQ(now->ReadTotalSupply()->Get(TotalSupply::kBlockReward), 1);
        EXPECT_EQ(Serialized(BalanceOf(*now, 2)), Serialized(core::stores::NewEmptyBalance()));
    };
    shows_first("merged");
    ASSERT_FALSE(root().SubmitDataStoreWriteToInvariableDisk(second));
    shows_first("submitted, not published");  // the records are on disk, but not in its snapshot

    ASSERT_FALSE(root().Publish());
    const std::shared_ptr<ChainState> at_second = root().Published();
    EXPECT_EQ(Latest(*at_second)->Hash(), second->Hash());
    EXPECT_EQ(at_second->ReadLastestDiamond().value()->Number.value, 1u);
    EXPECT_EQ(at_second->ReadTotalSupply()->Get(TotalSupply::kBlockReward), 2);
    EXPECT_EQ(Serialized(BalanceOf(*at_second, 2)), Serialized(Coins(1)));
    // The published state hands out the real block store.
    EXPECT_EQ(at_second->BlockStore(), chain_.store);
    // The one taken before still shows block 1.
    EXPECT_EQ(Latest(*at_first)->Hash(), first->Hash());
    EXPECT_EQ(Serialized(BalanceOf(*at_first, 2)), Serialized(core::stores::NewEmptyBalance()));
    EXPECT_EQ(at_first->ReadTotalSupply()->Get(TotalSupply::kBlockReward), 1);

    // Readers share it, so it takes no write; a fork of it reads through it and takes writes.
    const std::string read_only = kPublishedReadOnly;
    // Each kind of write is tried, because one setter without the check would let a reader change
    // what all the others see.
    EXPECT_EQ(at_second->BalanceSet(TestAddress(5), Coins(3)).text(), read_only);
    EXPECT_EQ(at_second->SetLastestBlockHeadAndMeta(first).text(), read_only);
    EXPECT_EQ(at_second->SetLastestDiamond(Smelt(2)).text(), read_only);
    EXPECT_EQ(at_second->UpdateSetTotalSupply(core::stores::NewTotalSupplyStoreData()).text(), read_only);
    EXPECT_EQ(at_second->SaveMoveBTCBelongTxHash(1, Bytes(32, 1)).text(), read_only);
    auto fork = at_second->NewSubBranchTemporaryChainState().value();
    ASSERT_FALSE(fork->BalanceSet(TestAddress(5), Coins(3)));
    // The fork takes writes, but they cannot be merged back into the published state, so they
    // remain the fork's own.
    EXPECT_EQ(at_second->MergeCoverWriteChainState(*fork).text(), read_only);
    EXPECT_EQ(Serialized(BalanceOf(*fork, 5)), Serialized(Coins(3)));
    EXPECT_EQ(Serialized(BalanceOf(*fork, 2)), Serialized(Coins(1)));
    EXPECT_EQ(Latest(*fork)->Hash(), second->Hash());
    EXPECT_EQ(Serialized(BalanceOf(*at_second, 5)), Serialized(core::stores::NewEmptyBalance()));

    // Held past the close of the root, it refuses reads like the root.
    chain_.Close();
    EXPECT_EQ(at_first->Balance(TestAddress(1)).error().text(), kChainStateClosed);
    EXPECT_EQ(at_second->ReadTotalSupply().error().text(), kChainStateClosed);
    EXPECT_EQ(fork->Balance(TestAddress(2)).error().text(), kChainStateClosed);
}

TEST_F(ChainStateTest, ClosedStateRefusesCalls) {
    const BlockPtr block = NextBlock(testing::TestGenesis(), 1);
    ASSERT_FALSE(ApplyAndCommit(root(), block));
    auto child = root().NewSubBranchTemporaryChainState().value();
    ASSERT_FALSE(child->BalanceSet(TestAddress(8), Coins(2)));
    // Loads the latest block before the close. Afterwards the root must refuse even this read,
    // which it could still answer from memory.
    ASSERT_TRUE(Latest(root()));  // kept in memory
    root().Close();
    // The second call checks that closing again does no harm.
    root().Close();

    const std::string closed = kChainStateClosed;
    EXPECT_EQ(root().ReadLastestBlockHeadAndMeta().error().text(), closed);
    EXPECT_EQ(root().ReadTotalSupply().error().text(), closed);
    EXPECT_EQ(root().ReadLastestDiamond().error().text(), closed);
    EXPECT_EQ(root().Balance(TestAddress(1)).error().text(), closed);
    EXPECT_EQ(root().Fork().error().text(), closed);
    EXPECT_EQ(root().BalanceSet(TestAddress(1), Coins(1)).text(), closed);
    // The child holds a record for account 8 only, so this read goes down to the closed root and
    // returns its error.
    EXPECT_EQ(child->Balance(TestAddress(1)).error().text(), closed);
    EXPECT_EQ(child->NewSubBranchTemporaryChainState().error().text(), closed);
    EXPECT_EQ(root().MergeCoverWriteChainState(*child).text(), closed);
    // The pending hash is no longer set after the commit, which would abort on an open root. That
    // an error comes back shows that the closed check runs first.
    EXPECT_EQ(root().SubmitDataStoreWriteToInvariableDisk(block).text(), closed);
    EXPECT_EQ(root().StoredHeightMismatch().error().text(), closed);
    // The block store reached through the closed root fails as well; only the failure is checked
    // here, not its text.
    EXPECT_TRUE(root().BlockStore()->ReadBlockHashByHeight(1).error().failed());
}

}  // namespace
}  // namespace tevrin::chain::chainstatev2
