/*
 * Assembles coinbases, signed transfers and blocks for tests out of the real core types. A block
 * takes its transactions finished: the merkle root is computed from them as they stand, so
 * changing one afterwards leaves the root stale until it is set again. Nothing here mines or
 * validates, and failures while building a transfer show up as gtest expectations instead of a
 * returned error.
 */
#include "support/block_builder.hpp"

#include <gtest/gtest.h>

#include "core/actions/transfer_actions.hpp"
#include "core/blocks/merkle.hpp"
#include "core/blocks/parse_block.hpp"

namespace tevrin::testing {

using namespace tevrin::core;

std::shared_ptr<transactions::Transaction_0_Coinbase> MakeCoinbase(const fields::Bytes21& address,
                                                                   uint8_t coins) {
    auto cb = std::make_shared<transactions::Transaction_0_Coinbase>();
    cb->Address = address;
    cb->Reward = fields::NewAmountByUnit248(coins);
    cb->Message = fields::TrimString16("test coinbase");
    return cb;
}

std::shared_ptr<transactions::Transaction_2_Simple> MakeTransfer(const account::Account& from,
                                                                 const fields::Bytes21& to,
                                                                 const fields::Amount& amount,
                                                                 const fields::Amount& fee,
                                                                 uint64_t timestamp) {
    auto made = transactions::NewEmptyTransaction_2_Simple(from.Address.View(), timestamp);
    EXPECT_TRUE(made.ok());
    auto trs = *made;
    trs->SetFee(fee);
    auto action = std::make_unique<actions::Action_1_SimpleToTransfer>();
    action->ToAddress = to;
    action->Amount = amount;
    // An Error converts to true on failure, so EXPECT_FALSE checks for success. The fee and the
    // action go in before FillNeedSigns because the signature covers them; changing either later
    // calls for signing again.
    EXPECT_FALSE(trs->AppendAction(std::move(action)));
    EXPECT_FALSE(trs->FillNeedSigns({{from.Address, from.PrivateKey}}, {}));
    return trs;
}

std::shared_ptr<blocks::Block_v1> MakeBlock(uint64_t height,
                                            std::vector<interfaces::TransactionPtr> transactions,
                                            const fields::Bytes32& prev_hash, uint64_t timestamp) {
    auto block = blocks::NewEmptyBlock_v1(nullptr, timestamp);
    block->SetHeight(height);
    block->SetPrevHash(prev_hash);
    block->SetTransactionCount(static_cast<uint32_t>(transactions.size()));
    // The count and the root are read while the vector still holds the transactions, since the
    // move below may leave it empty.
    block->SetMrklRoot(blocks::CalculateMrklRoot(transactions));
    block->SetTransactions(std::move(transactions));
    block->Fresh();
    return block;
}

}  // namespace tevrin::testing
