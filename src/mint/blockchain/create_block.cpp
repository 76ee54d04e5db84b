// CreateNextBlockByValidateTxs: the next block's template from the offered transactions that apply in
// order on top of the current state, within the block's count and size limits.
#include "core/blocks/parse_block.hpp"
#include "core/sys/settings.hpp"
#include "mint/blockchain/block_chain.hpp"
#include "mint/blockchain/block_limits.hpp"
#include "mint/coinbase/coinbase_tx.hpp"
#include "mint/difficulty/constants.hpp"

namespace tevrin::mint::blockchain {

using core::interfaces::BlockPtr;
using core::interfaces::TransactionPtr;
using core::sys::Result;

// Accepted transactions pile up in one working layer over the current state, so the offered order
// decides what applies: a later candidate is tried on top of what earlier ones left. Failing ones
// go to `rejected`; those not reached once a limit is hit are neither in the block nor in that
// list.
Result<core::interfaces::CreatedBlock> BlockChain::CreateNextBlockByValidateTxs(
    const std::vector<TransactionPtr>& candidates) {
    // The latest head, the store and the layers all come from this one state, so a block published
    // meanwhile cannot mix two chain tips.
    const std::shared_ptr<chain::chainstatev2::ChainState> state = Published();
    core::interfaces::BlockStore* store = state->BlockStore();
    if (store == nullptr) return core::sys::Error("Not find BlockStore object.");
    TEVRIN_ASSIGN_OR_RETURN(BlockPtr latest, state->ReadLastestBlockHeadAndMeta());
    auto block = core::blocks::NewEmptyBlock_v1(latest.get(), Now());
    const uint64_t height = block->GetHeight();
    if (height < core::sys::RetargetInterval()) {
        block->SetDifficulty(difficulty::LowestDifficultyCompact);
    } else {
        TEVRIN_ASSIGN_OR_RETURN(difficulty::NextTarget next, CalculateNextDiffculty(*latest));
        block->SetDifficulty(next.compact);
    }
    std::vector<TransactionPtr> transactions{coinbase::CreateCoinbaseTx(height)};
    TEVRIN_ASSIGN_OR_RETURN(std::shared_ptr<chain::chainstatev2::ChainState> layer,
                            state->NewSubBranchTemporaryChainState());
    // Only the height can be pending here: the block's hash depends on the transactions still
    // being picked.
    layer->SetPendingBlockHeight(height);

    core::interfaces::CreatedBlock created;
    uint32_t taken = 0;
    for (const TransactionPtr& trs : candidates) {
        auto stored = store->TransactionIsExist(trs->Hash());
        // A lookup that fails counts as a rejection, just like a transaction already stored.
        if (!stored.ok() || *stored) {
            created.rejected.push_back(trs);
            continue;
        }
        const uint32_t size = trs->Size();
        // The coinbase counts towards neither limit. The sum is widened to 64 bits so that it
        // cannot wrap, and a total of exactly SingleBlockMaxSize still fits. The first candidate
        // that does not fit ends the picking, even if a smaller one follows.
        if (taken >= kCreateBlockMaxTransactions || uint64_t{created.total_size} + size > SingleBlockMaxSize)
            break;
        // Its own layer, so that a transaction that fails half-way leaves nothing behind.
        TEVRIN_ASSIGN_OR_RETURN(std::shared_ptr<chain::chainstatev2::ChainState> trial,
                                layer->NewSubBranchTemporaryChainState());
        if (trs->WriteinChainState(*trial)) {
            created.rejected.push_back(trs);
            continue;
        }
        transactions.push_back(trs);
        ++taken;
        created.total_size += size;
        TEVRIN_TRY(layer->MergeCoverWriteChainState(*trial));
    }
    // Includes the coinbase: 3 taken transactions give 4. It has to be read before the move below
    // empties the vector.
    block->SetTransactionCount(static_cast<uint32_t>(transactions.size()));
    block->SetTransactions(std::move(transactions));
    created.block = std::move(block);
    return created;
}

}  // namespace tevrin::mint::blockchain
