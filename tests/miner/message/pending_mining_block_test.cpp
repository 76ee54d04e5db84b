/*
 * Checks the mining work taken from a block: its byte form, the input it refuses and the block
 * hash that a pair of nonces gives. CreatePendingMiningBlockStuffByBlock reduces a block to its
 * head, its coinbase and the Merkle branch beside the coinbase, and the tests compare this with
 * values worked out from the block itself. The branch is enough to find the root again after the
 * coinbase nonce changes. Work parsed from bytes, without the transfers, must therefore reach the
 * same hash as the full block.
 */
#include "miner/message/pending_mining_block.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/blocks/merkle.hpp"
#include "core/fields/amount.hpp"
#include "core/transactions/sha3.hpp"
#include "mint/coinbase/coinbase_tx.hpp"
#include "support/block_builder.hpp"
#include "support/hex.hpp"
#include "support/keys.hpp"

namespace tevrin::miner::message {
namespace {

using core::interfaces::TransactionPtr;
using core::sys::Bytes;
using core::sys::ToHex;

// A block at height 9: an extended coinbase followed by two transfers.
std::shared_ptr<core::blocks::Block_v1> ThreeTransactionBlock() {
    // The coinbase has to come first: the work takes its coinbase from the first transaction, and
    // the branch is the one for that leaf.
    std::vector<TransactionPtr> txs = {mint::coinbase::CreateCoinbaseTx(9)};
    // Two transfers make three leaves, an odd number, so the tree has to pair its last leaf with
    // itself. The accounts and amounts differ, which keeps the two transfers' hashes apart.
    for (int i = 1; i <= 2; ++i) {
        txs.push_back(testing::MakeTransfer(testing::TestAccount(i), testing::TestAddress(3),
                                            core::fields::NewAmountByUnit248(i),
                                            core::fields::NewAmountByUnit248(1)));
    }
    auto block = testing::MakeBlock(9, std::move(txs));
    block->SetDifficulty(0xFFFFFFFE);
    // A nonce other than zero lets a later test see that checking nonces leaves this block's head
    // alone.
    block->Nonce = 77;
    return block;
}

// A failed result becomes a text that is not hexadecimal, so a comparison with real bytes fails
// readably instead of touching a missing value.
std::string HexOf(const core::sys::Result<Bytes>& bytes) { return bytes.ok() ? ToHex(*bytes) : "<error>"; }

TEST(PendingMiningBlock, SerializesHeadCoinbaseAndBranch) {
    auto block = ThreeTransactionBlock();
    auto work = CreatePendingMiningBlockStuffByBlock(*block);
    ASSERT_TRUE(work.ok()) << work.error().text();
    const auto& txs = block->Transactions;
    // The coinbase's sibling is transaction 1. One level up its sibling is the hash of transaction
    // 2 paired with itself, so the branch for three transactions has two hashes.
    const core::fields::Bytes32 h2 = txs[2]->HashWithFee();
    // The layout is the head, the whole coinbase, a two-byte hash count and then the hashes from
    // the leaves upwards.
    const std::string expected = HexOf(block->SerializeExcludeTransactions()) + HexOf(txs[0]->Serialize()) +
                                 "0002" + txs[1]->HashWithFee().ToHex() +
                                 core::transactions::Sha3_256Pair(h2, h2).ToHex();
    auto bytes = work->Serialize();
    EXPECT_EQ(HexOf(bytes), expected);
    EXPECT_EQ(bytes->size(), work->Size());
    // The work's coinbase is its own copy.
    EXPECT_NE(work->CoinbaseTx.get(), txs[0].get());

    MsgPendingMiningBlockStuff back;
    auto end = back.Parse(*bytes, 0);
    ASSERT_TRUE(end.ok()) << end.error().text();
    // Parse returns the position behind the last byte it used, here the whole buffer.
    EXPECT_EQ(*end, bytes->size());
    EXPECT_EQ(HexOf(back.Serialize()), expected);
}

TEST(PendingMiningBlock, RefusesWhatIsNotWork) {
    auto block = ThreeTransactionBlock();
    const std::string head = HexOf(block->SerializeExcludeTransactions());
    const std::string coinbase = HexOf(block->Transactions[0]->Serialize());
    const std::string transfer = HexOf(block->Transactions[1]->Serialize());
    // 64 hexadecimal digits make one 32-byte hash.
    const std::string hash(64, 'c');
    struct Case {
        std::string name;
        std::string hex;
        std::string error;
    };
    // Each case breaks one part and keeps those before it intact: a transfer where the coinbase
    // belongs, one byte of the two-byte count, and a count of 2 followed by a single hash.
    const std::vector<Case> cases = {
        {"not a coinbase", head + transfer + "0000", "tx must be Transaction_0_Coinbase"},
        {"no count", head + coinbase + "00", "buf len error"},
        {"count past the end", head + coinbase + "0002" + hash, "buf len error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MsgPendingMiningBlockStuff work;
        auto parsed = work.Parse(testing::Hex(c.hex), 0);
        ASSERT_FALSE(parsed.ok());
        EXPECT_EQ(parsed.error().text(), c.error);
    }

    auto empty = testing::MakeBlock(3, {});
    EXPECT_EQ(CreatePendingMiningBlockStuffByBlock(*empty).error().text(), "Block Transactions len error");
    // The list is not empty here, but its first transaction is a transfer, so this reaches a
    // different check from the empty block above.
    auto no_coinbase = testing::MakeBlock(3, {block->Transactions[1]});
    EXPECT_EQ(CreatePendingMiningBlockStuffByBlock(*no_coinbase).error().text(),
              "Block Transaction_0_Coinbase error");
}

TEST(PendingMiningBlock, BothNoncesGiveTheHashOfTheWholeBlock) {
    auto block = ThreeTransactionBlock();
    auto work = CreatePendingMiningBlockStuffByBlock(*block);
    ASSERT_TRUE(work.ok());
    // The four bytes are read big-endian, so they equal the number 0x01020304 set on the block
    // below.
    const core::fields::Bytes4 head_nonce(testing::Hex("01020304"));
    core::fields::Bytes32 coinbase_nonce;
    coinbase_nonce.bytes.fill(0xE7);

    // The same block built the long way: a new coinbase, the root over every transaction.
    auto solved = std::dynamic_pointer_cast<core::blocks::Block_v1>(block->CopyForMining());
    auto coinbase =
        std::dynamic_pointer_cast<core::transactions::Transaction_0_Coinbase>(solved->Transactions[0]);
    // The order matters: the root covers the coinbase, so the nonce must be in place before the
    // root is calculated, and the hash is taken last, when the head holds both the new root and
    // its own nonce.
    coinbase->MinerNonce = coinbase_nonce;
    solved->SetMrklRoot(core::blocks::CalculateMrklRoot(solved->Transactions));
    solved->SetNonce(0x01020304);
    const core::fields::Bytes32 expected = solved->HashFresh();

    // With true the result also carries a filled-in copy of the work; with false, as checked
    // further down, it has no work.
    BothNonceResult checked = work->CalculateBlockHashByBothNonce(true, head_nonce, coinbase_nonce);
    EXPECT_EQ(checked.hash, expected);
    ASSERT_TRUE(checked.work.has_value());
    EXPECT_EQ(checked.work->BlockHeadMeta->GetNonce(), 0x01020304u);
    EXPECT_EQ(checked.work->BlockHeadMeta->GetMrklRoot(), solved->MrklRoot);
    // The block's list and CoinbaseTx must share one object, so that the solved coinbase nonce
    // shows in both.
    EXPECT_EQ(checked.work->BlockHeadMeta->GetTransactions()[0], checked.work->CoinbaseTx);
    EXPECT_EQ(checked.work->CoinbaseTx->MinerNonce, coinbase_nonce);
    // The work checked is left as it was.
    EXPECT_EQ(work->CoinbaseTx->MinerNonce, core::fields::Bytes32{});
    EXPECT_EQ(work->BlockHeadMeta->GetNonce(), 77u);

    EXPECT_FALSE(work->CalculateBlockHashByBothNonce(false, head_nonce, coinbase_nonce).work.has_value());

    // A worker's side: the parsed work, which carries the coinbase alone, checks the same.
    MsgPendingMiningBlockStuff parsed;
    ASSERT_TRUE(parsed.Parse(*work->Serialize(), 0).ok());
    BothNonceResult remote = parsed.CalculateBlockHashByBothNonce(true, head_nonce, coinbase_nonce);
    EXPECT_EQ(remote.hash, expected);
    ASSERT_TRUE(remote.work.has_value());
    // The rebuilt block lists the coinbase alone, so a root taken over its list would differ; the
    // matching hash shows that the root came from the branch.
    EXPECT_EQ(remote.work->BlockHeadMeta->GetTransactions().size(), 1u);
}

}  // namespace
}  // namespace tevrin::miner::message
