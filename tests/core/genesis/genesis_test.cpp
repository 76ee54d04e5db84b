// The genesis block and this network's constants.
#include "core/genesis/genesis.hpp"

#include <gtest/gtest.h>

#include <string>

#include "core/account/address.hpp"
#include "core/blocks/merkle.hpp"
#include "core/genesis/network.hpp"
#include "support/hex.hpp"

namespace tevrin::core::genesis {
namespace {

// Checks the genesis block twice: the shared object against fixed header values and the coinbase's
// exact bytes, then a newly built block against the shared one. A change to a constant that feeds
// the block therefore shows up as a different hash.
TEST(Genesis, BlockAndHash) {
    const interfaces::BlockPtr block = GetGenesisBlock();
    EXPECT_EQ(GetGenesisBlock(), block);  // the same object on every call
    EXPECT_EQ(block->Hash().ToHex(), kGenesisBlockHash);
    EXPECT_EQ(block->GetHeight(), 0u);
    EXPECT_EQ(block->GetTimestamp(), 1549250700u);
    EXPECT_EQ(block->GetNonce(), 160117829u);
    EXPECT_EQ(block->GetDifficulty(), 0u);
    EXPECT_EQ(block->GetPrevHash(), fields::Bytes32{});
    EXPECT_EQ(block->GetTransactionCount(), 1u);
    EXPECT_EQ(block->OriginMark(), "sync");

    ASSERT_EQ(block->GetTransactions().size(), 1u);
    const interfaces::Transaction& coinbase = *block->GetTransactions()[0];
    // With a single transaction there is nothing to pair, so the root is that transaction's own
    // hash.
    EXPECT_EQ(block->GetMrklRoot(), coinbase.HashWithFee());
    const sys::Bytes bytes = *coinbase.Serialize();
    const std::string address = account::CheckReadableAddress(kGenesisCoinbaseAddress)->ToHex();
    // 1 type byte, 21 of address, 3 of amount, 16 of message and 1 closing zero make 42.
    EXPECT_EQ(bytes.size(), 42u);
    EXPECT_EQ(sys::ToHex(bytes),
              "00" + address + "f80101" + sys::ToHex(sys::AsBytes("hardertodobetter")) + "00");

    // Built again from the constants, it is the same block.
    auto again = BuildGenesisBlock();
    EXPECT_EQ(*again->Serialize(), *block->Serialize());
    EXPECT_EQ(again->HashFresh(), block->Hash());
}

}  // namespace
}  // namespace tevrin::core::genesis
