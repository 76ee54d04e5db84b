// The shared test fixtures themselves: the in-memory state's layers (fork, merge, drop), copies on read,
// the root's answers for what was never stored, the fake block store's pages and blocks, the test keys
// and the settings reset.
#include "support/mem_chain_state.hpp"

#include <gtest/gtest.h>

#include "core/fields/amount.hpp"
#include "core/stores/total_supply.hpp"
#include "support/fake_block_store.hpp"
#include "support/hex.hpp"
#include "support/keys.hpp"
#include "support/ledger_test.hpp"

namespace tevrin::testing {
namespace {

using core::sys::Bytes;

// Exercises the in-memory chain state and the other shared fixtures that ledger tests rely on. A
// forked layer answers from its own writes first and then from the layers below it; merging moves
// its writes down, and dropping it leaves the parent as it was. Records are kept as bytes, so a
// value that was read has to be set again before a change counts. The block store, key and
// settings tests stand apart from the layers.
stores::Balance Coins(int64_t n) { return stores::NewBalanceWithAmount(core::fields::NewAmountByUnit248(n)); }

// Reads through the given layer, so the same address can show different amounts in a parent and
// its child.
std::string TevrinOf(MemChainState& s, const fields::Bytes21& addr) {
    return s.BalanceOf(addr).Tevrin.ToFinString();
}

class MemChainStateTest : public LedgerTest {};

// What was never stored comes back in different ways: a balance as an empty record, a diamond,
// channel or lending as a successful but empty optional, and the latest block head as an error.
// Callers must tell these apart.
TEST_F(MemChainStateTest, FreshRootAnswers) {
    const auto addr = TestAddress(1);
    auto balance = state->Balance(addr);
    ASSERT_TRUE(balance.ok());
    ASSERT_TRUE(balance->has_value()) << "an unknown address has an empty balance";
    // Three diamond bytes, eight satoshi bytes and an amount of two zero bytes.
    EXPECT_EQ(core::sys::ToHex((*balance)->Serialize().value()), NoSpaces("000000 0000000000000000 0000"));
    EXPECT_FALSE(state->Diamond(fields::Bytes6()).value().has_value());
    EXPECT_FALSE(state->Channel(fields::Bytes16()).value().has_value());
    EXPECT_FALSE(state->UserLending(fields::Bytes17()).value().has_value());
    EXPECT_FALSE(state->ReadLastestDiamond().value().has_value());
    EXPECT_FALSE(state->ReadLastestBlockHeadAndMeta().ok());
    EXPECT_FALSE(state->GetPendingSubmitStoreDiamond().value().has_value());
    EXPECT_EQ(state->GetPendingBlockHeight(), 0u);
    EXPECT_FALSE(state->GetPendingBlockHash().has_value());
    EXPECT_TRUE(state->ReadMoveBTCTxHashByNumber(1).value().empty());
    const auto supply = state->ReadTotalSupply().value();
    for (size_t i = 0; i < stores::TotalSupply::kSlotCount; ++i) EXPECT_FALSE(supply.IsMarked(i));
    // Checked last, so that a read above which stored its default would be caught.
    EXPECT_TRUE(state->OwnWrites().empty());
}

TEST_F(MemChainStateTest, ReadsAreFreshCopiesOfTheStoredBytes) {
    const fields::Bytes16 id(Hex(Repeat("01", 16)));
    stores::Channel c = stores::CreateEmptyChannel();
    // The binary form leaves this field out, so reading 0 back shows that the state kept bytes and
    // not the object.
    c.InterestAttribution = 1;  // never stored
    c.LeftAddress = TestAddress(1);
    ASSERT_FALSE(state->ChannelCreate(id, c));

    auto first = state->Channel(id).value();
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->InterestAttribution.value, 0);
    first->LeftAddress = TestAddress(2);  // changed but not written back
    EXPECT_EQ(state->Channel(id).value()->LeftAddress, TestAddress(1));

    auto supply = state->ReadTotalSupply().value();
    // Adds to the local copy only; the slot stays unmarked in the state until the whole supply is
    // set.
    supply.DoAdd(stores::TotalSupply::kBlockReward, 1.5);
    EXPECT_FALSE(state->ReadTotalSupply().value().IsMarked(stores::TotalSupply::kBlockReward));
    ASSERT_FALSE(state->UpdateSetTotalSupply(supply));
    EXPECT_EQ(state->ReadTotalSupply().value().Get(stores::TotalSupply::kBlockReward), 1.5);
}

TEST_F(MemChainStateTest, ChildLayersForkMergeAndDrop) {
    const auto a = TestAddress(1);
    const auto b = TestAddress(2);
    // Ten at unit 248 is shown as 1:249, since a trailing decimal zero moves into the unit.
    ASSERT_FALSE(state->BalanceSet(a, Coins(10)));
    // Taken before the fork, to prove later that a dropped child left no trace.
    const StateDump before = state->Contents();

    auto child = state->ForkMem();
    EXPECT_EQ(TevrinOf(*child, a), "ㄜ1:249") << "reads fall through to the parent";
    ASSERT_FALSE(child->BalanceSet(b, Coins(3)));
    ASSERT_FALSE(child->BalanceSet(a, Coins(7)));
    child->SetPendingBlockHeight(5);
    EXPECT_EQ(TevrinOf(*child, a), "ㄜ7:248");
    EXPECT_EQ(TevrinOf(*state, a), "ㄜ1:249") << "the parent does not see the child's writes";
    // The two balances and the pending height count as one write each; the amount read from the
    // parent is not copied in.
    EXPECT_EQ(child->OwnWrites().size(), 3u);
    EXPECT_EQ(child->OwnWrites().count("balance/" + b.ToHex()), 1u);

    auto grandchild = child->ForkMem();
    EXPECT_EQ(TevrinOf(*grandchild, b), "ㄜ3:248") << "two layers down";
    EXPECT_EQ(grandchild->GetPendingBlockHeight(), 5u);

    // The grandchild goes first because it reads through the child.
    grandchild.reset();
    child.reset();  // dropped: nothing reached the root
    EXPECT_EQ(state->Contents(), before);

    child = state->ForkMem();
    ASSERT_FALSE(child->BalanceSet(a, Coins(7)));
    auto supply = child->ReadTotalSupply().value();
    supply.DoAdd(stores::TotalSupply::kBurnedFee, 2.0);
    ASSERT_FALSE(child->UpdateSetTotalSupply(supply));
    // The supply follows the same rule as balances: the parent sees nothing before the merge.
    EXPECT_FALSE(state->ReadTotalSupply().value().IsMarked(stores::TotalSupply::kBurnedFee));
    child->Merge();
    EXPECT_EQ(TevrinOf(*state, a), "ㄜ7:248");
    EXPECT_EQ(state->ReadTotalSupply().value().Get(stores::TotalSupply::kBurnedFee), 2.0);
    // After the merge both layers must show the same full contents, whichever of them held a value
    // before.
    EXPECT_EQ(state->Contents(), child->Contents());
}

TEST_F(MemChainStateTest, PendingBlockAcrossLayers) {
    const fields::Bytes32 hash(Hex(Repeat("ab", 32)));
    state->SetPendingBlockHeight(9);
    state->SetPendingBlockHash(hash);
    stores::DiamondSmelt d;
    d.Number = 1;
    // Stored in the root only; the child never writes this diamond itself, yet its merge has to
    // update it.
    ASSERT_FALSE(state->SetPendingSubmitStoreDiamond(d));

    auto child = state->ForkMem();
    EXPECT_EQ(child->GetPendingBlockHash(), hash) << "a child without a pending height gives its base's hash";
    EXPECT_EQ(child->GetPendingSubmitStoreDiamond().value()->Number.value, 1u);

    const fields::Bytes32 other(Hex(Repeat("cd", 32)));
    // With a pending height of its own the child stops answering with its base's hash, so the new
    // height is set along with the new hash.
    child->SetPendingBlockHeight(10);
    child->SetPendingBlockHash(other);
    child->Merge();
    EXPECT_EQ(state->GetPendingBlockHeight(), 10u);
    EXPECT_EQ(state->GetPendingSubmitStoreDiamond().value()->ContainBlockHash, other)
        << "the merged hash reaches the pending diamond";
}

// The loader answers with a pair: the record, if known, and whether it has to be checked. With
// nothing set up that is no record and false.
TEST_F(MemChainStateTest, SatoshiGenesisCheckAndBlockStore) {
    auto child = state->ForkMem();
    EXPECT_EQ(child->LoadValidatedSatoshiGenesis(1),
              std::make_pair(std::optional<stores::SatoshiGenesis>(), false));
    // Marking the child as a transaction pool raises the check flag but brings no record.
    child->SetInMemTxPool(true);
    EXPECT_EQ(child->LoadValidatedSatoshiGenesis(1).second, true);
    EXPECT_FALSE(child->LoadValidatedSatoshiGenesis(1).first.has_value());

    stores::SatoshiGenesis g;
    g.TransferNo = 3;
    g.BitcoinQuantity = 2;
    // Record and flag are set on the root and asked for through the child, so the lookup must pass
    // down the layers.
    state->AddValidatedSatoshiGenesis(g);
    state->SetSatoshiGenesisCheck(true);
    auto [found, check] = child->LoadValidatedSatoshiGenesis(3);
    EXPECT_TRUE(check);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->BitcoinQuantity.value, 2u);
    EXPECT_FALSE(child->LoadValidatedSatoshiGenesis(4).first.has_value());
    // A source takes over the whole answer. It returns the record for any number and the flag only
    // for 3, so asking for 4 gives the reverse of a stored lookup: a record, but no check.
    state->SetSatoshiGenesisSource([g](int64_t n) { return std::make_pair(std::optional(g), n == 3); });
    EXPECT_FALSE(child->LoadValidatedSatoshiGenesis(4).second);
    EXPECT_TRUE(child->LoadValidatedSatoshiGenesis(4).first.has_value());

    FakeBlockStore store;
    // Only the root accepts a block store; a child refuses it and later hands out the root's.
    EXPECT_EQ(child->SetBlockStore(&store).text(), "Can only be set chainstore in the final state.");
    ASSERT_FALSE(state->SetBlockStore(&store));
    EXPECT_EQ(child->BlockStore(), &store);
    state->SetDatabaseVersionRebuildMode(true);
    EXPECT_TRUE(child->IsDatabaseVersionRebuildMode());
}

TEST(FakeBlockStore, MoveLogPagesBlocksAndDiamonds) {
    FakeBlockStore store;
    EXPECT_EQ(store.GetBTCMoveLogPageData(1).error().text(), "overflow data page");
    stores::SatoshiGenesis g;
    g.TransferNo = 101;
    // Page 3 is saved before page 2, so the total of 3 is the highest page number and not the
    // count of saved pages. Page 1 then lies inside the range and reads as empty, where the same
    // page was an overflow in the empty store.
    ASSERT_FALSE(store.SaveBTCMoveLogPageData(3, {g}));
    ASSERT_FALSE(store.SaveBTCMoveLogPageData(2, {g, g}));
    EXPECT_EQ(store.GetBTCMoveLogTotalPage().value(), 3);
    EXPECT_EQ(store.GetBTCMoveLogPageData(2).value().size(), 2u);
    EXPECT_TRUE(store.GetBTCMoveLogPageData(1).value().empty());
    EXPECT_EQ(store.GetBTCMoveLogPageData(3).value().at(0).TransferNo.value, 101u);

    const fields::Bytes32 hash(Hex(Repeat("0e", 32)));
    Bytes block(FakeBlockStore::kBlockHeadSize + 30, 0x11);
    store.PutBlockBytes(5, hash, block);
    // Zero asks for the whole block. Ten gives 89 bytes, ten more than the 79 of the head.
    EXPECT_EQ(store.ReadBlockBytesByHeight(5, 0).value().second, block);
    EXPECT_EQ(store.ReadBlockBytesByHeight(5, 10).value().second.size(), 89u);
    EXPECT_EQ(store.ReadBlockBytesByHeight(5, 10).value().first, hash.Serialize());
    EXPECT_EQ(store.ReadBlockHeadBytesByHeight(5).value().size(), 79u);
    // An unknown height is no error: the bytes come back empty and the hash as an empty optional.
    EXPECT_TRUE(store.ReadBlockBytesByHeight(6, 0).value().second.empty());
    EXPECT_FALSE(store.ReadBlockHashByHeight(6).value().has_value());

    stores::DiamondSmelt d;
    d.Diamond = fields::Bytes6(core::sys::AsBytes("WTYUIA"));
    d.Number = 12;
    ASSERT_FALSE(store.SaveDiamond(d));
    EXPECT_EQ(store.ReadDiamondByNumber(12).value()->Diamond, d.Diamond);
    EXPECT_FALSE(store.ReadDiamond(fields::Bytes6(core::sys::AsBytes("HXVMEK"))).value().has_value());
    EXPECT_FALSE(store.ReadDiamondByNumber(13).value().has_value());
}

// The same number must give the same account every time, since tests name accounts by number and
// expect matching addresses and keys.
TEST(TestKeys, StableDistinctAndMapped) {
    EXPECT_EQ(TestAccount(1).Address, TestAccount(1).Address);
    EXPECT_NE(TestAddress(1), TestAddress(2));
    const auto keys = KeyMapFor({1, 2});
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys.at(TestAddress(2)), TestAccount(2).PrivateKey);
}

TEST(LedgerTestBase, ResetsTheSettingsAroundEveryTest) {
    // A fixture made by hand: TestBody is overridden so that it can be constructed, and the using
    // line makes the setter callable from outside. No runner calls SetUp or TearDown on it, so the
    // resets seen here come from its constructor and destructor.
    struct Probe : LedgerTest {
        void TestBody() override {}
        using LedgerTest::SetDevelopment;
    };
    auto& s = core::sys::GlobalSettings();
    // Spoiled before the probe exists, so the defaults read inside the block prove a reset on
    // construction.
    s.development = true;
    s.retarget_interval = 5;
    s.target_block_time = 6;
    {
        Probe probe;
        EXPECT_FALSE(core::sys::IsDevelopment());
        EXPECT_EQ(core::sys::RetargetInterval(), 288u);
        EXPECT_EQ(core::sys::TargetBlockTime(), 300u);
        // Spoiled again while the probe lives, so the checks after the block prove a reset on
        // destruction.
        Probe::SetDevelopment(true);
        s.target_block_time = 7;
    }
    EXPECT_FALSE(core::sys::IsDevelopment());
    EXPECT_EQ(core::sys::TargetBlockTime(), 300u);
}

}  // namespace
}  // namespace tevrin::testing
