// InsertBlock: the checks of the next block in their fixed order, and the commit that applies it to a
// temporary layer, merges the layer into the root, writes the block and then shows it to readers.
#include <time.h>

#include <string>
#include <string_view>

#include "core/account/address.hpp"
#include "core/blocks/block_signatures.hpp"
#include "core/blocks/merkle.hpp"
#include "core/fields/amount.hpp"
#include "core/genesis/network.hpp"
#include "core/stores/balance.hpp"
#include "core/sys/output.hpp"
#include "core/sys/sprintf.hpp"
#include "core/transactions/transaction_0_coinbase.hpp"
#include "mint/blockchain/block_chain.hpp"
#include "mint/blockchain/block_limits.hpp"
#include "mint/coinbase/reward_schedule.hpp"

namespace tevrin::mint::blockchain {

using core::fields::Amount;
using core::fields::Bytes32;
using core::interfaces::BlockPtr;
using core::stores::DiamondSmelt;
using core::sys::Bytes;
using core::sys::Error;
using core::sys::Result;

namespace {

// Bytes of a block with a wrong merkle root shown in the warning: the root is checked before the
// proof of work, so whatever is shown can be sent by anyone for free.
constexpr size_t kMerkleErrorShownBytes = 256;  // bytes

// Coin balances that height 1 sets, in the order of kHeightOneCreditAddresses.
constexpr std::string_view kHeightOneCredits[] = {"ㄜ12:244", "ㄜ1:244", "ㄜ1:244"};
static_assert(std::size(kHeightOneCredits) == core::genesis::kHeightOneCreditAddresses.size());

// Month/day hours:minutes:seconds in local time.
std::string BlockTimeText(uint64_t timestamp) {
    const time_t seconds = static_cast<time_t>(timestamp);
    struct tm local {};
    localtime_r(&seconds, &local);
    return fmt::format("{:02d}/{:02d} {:02d}:{:02d}:{:02d}", local.tm_mon + 1, local.tm_mday, local.tm_hour,
                       local.tm_min, local.tm_sec);
}

// The first bytes of the block's wire form, without writing the whole block.
Bytes BlockPrefix(const core::interfaces::Block& block) {
    auto head = block.SerializeExcludeTransactions();
    Bytes out = head.ok() ? std::move(*head) : Bytes();
    for (const auto& trs : block.GetTransactions()) {
        if (out.size() >= kMerkleErrorShownBytes) break;
        if (trs->SerializeTo(out)) break;
    }
    if (out.size() > kMerkleErrorShownBytes) out.resize(kMerkleErrorShownBytes);
    return out;
}

void PrintMerkleMismatch(const Error& err, const core::interfaces::Block& block) {
    core::sys::PrintLine(err.text());
    const Bytes prefix = BlockPrefix(block);
    std::string shown = core::sys::ToHex(prefix);
    const uint32_t size = block.Size();
    if (size > prefix.size()) shown += fmt::format("... (first {} of {} bytes)", prefix.size(), size);
    core::sys::PrintLine("- - - - - - - - - - - - - mkrl error block body hex - - - - - - - - - - - - -");
    core::sys::PrintLine(shown);
    core::sys::PrintLine("- - - - - - - - - - - - - mkrl error block body hex end - - - - - - - - - - -");
}

// The coinbase reward of a height: that many whole coins as unit 248 with a one-byte numeral.
Amount RewardOf(uint64_t height) {
    Amount reward;
    reward.Unit = core::fields::kCoinUnit;
    reward.Dist = 1;
    reward.Numeral = {coinbase::BlockCoinBaseRewardNumber(height)};
    return reward;
}

// Height 1 sets three fixed balances before anything of the block is applied.
Error SetupDebugChainState(core::interfaces::ChainStateOperation& layer) {
    for (size_t i = 0; i < std::size(kHeightOneCredits); ++i) {
        auto address = core::account::CheckReadableAddress(core::genesis::kHeightOneCreditAddresses[i]);
        auto amount = core::fields::NewAmountFromFinString(kHeightOneCredits[i]);
        if (!address.ok() || !amount.ok()) core::sys::Fatal("height 1 credit constants do not read");
        TEVRIN_TRY(layer.BalanceSet(*address, core::stores::NewBalanceWithAmount(*amount)));
    }
    return Error();
}

}  // namespace

Error BlockChain::InsertBlock(const BlockPtr& block, std::string_view origin) {
    std::lock_guard insert(insert_mutex_);
    if (!origin.empty()) block->SetOriginMark(origin);
    const Bytes32 hash = block->HashFresh();
    TEVRIN_TRY(CheckNextBlock(block, hash));
    TEVRIN_ASSIGN_OR_RETURN(std::optional<DiamondSmelt> diamond, Commit(block, hash));
    // Sent under the insert lock once the block is visible, so subscribers get blocks and diamonds in
    // chain order and find each in State().
    if (diamond) diamondCreateFeed_.Send(*diamond);
    const std::string mark = block->OriginMark();
    if (!mark.empty() && mark != core::interfaces::kOriginSync) validatedBlockInsertFeed_.Send(block);
    return Error();
}

Error BlockChain::CheckNextBlock(const BlockPtr& block, const Bytes32& hash) {
    const std::string prefix = core::sys::Sprintf(
        "Warning: try insert append new block height:%d, hx:%s to chain, ", block->GetHeight(), hash.ToHex());
    auto refuse = [&prefix](const Error& err) { return Error(prefix + err.text()); };

    TEVRIN_ASSIGN_OR_RETURN(BlockPtr latest, root_->ReadLastestBlockHeadAndMeta());
    const uint64_t need_height = latest->GetHeight() + 1;
    if (block->GetHeight() != need_height) {
        return refuse(Error::Format("Need block height %d but got %d.", need_height, block->GetHeight()));
    }
    const Bytes32 latest_hash = latest->HashFresh();
    if (block->GetPrevHash() != latest_hash) {
        return refuse(Error::Format("Need block prev hash %s but got %s.", latest_hash.ToHex(),
                                    block->GetPrevHash().ToHex()));
    }
    const uint64_t now = Now();
    if (block->GetTimestamp() > now) {
        return refuse(Error::Format("Block create timestamp cannot equal or more than now %s but got %s.",
                                    BlockTimeText(now), BlockTimeText(block->GetTimestamp())));
    }
    if (block->GetTimestamp() <= latest->GetTimestamp()) {
        return refuse(Error::Format("Block create timestamp cannot equal or less than prev %s but got %s.",
                                    BlockTimeText(latest->GetTimestamp()),
                                    BlockTimeText(block->GetTimestamp())));
    }
    const auto& transactions = block->GetTransactions();
    if (block->GetTransactionCount() != transactions.size()) {
        return refuse(Error::Format("Transaction count wrong, accept %d, but got %d.", transactions.size(),
                                    block->GetTransactionCount()));
    }
    const Bytes32 root = core::blocks::CalculateMrklRoot(transactions);
    if (root != block->GetMrklRoot()) {
        Error err = refuse(
            Error::Format("Need block mkrl root %s but got %s.", root.ToHex(), block->GetMrklRoot().ToHex()));
        PrintMerkleMismatch(err, *block);
        return err;
    }
    if (transactions.empty()) return refuse(Error("Block not included any transactions."));
    const auto* coinbase =
        transactions[0]->Type() == core::transactions::Transaction_0_Coinbase::kType
            ? dynamic_cast<const core::transactions::Transaction_0_Coinbase*>(transactions[0].get())
            : nullptr;
    if (coinbase == nullptr) return refuse(Error("Not find coinbase tx in transactions at first."));
    const Amount reward = RewardOf(block->GetHeight());
    if (!coinbase->Reward.Equal(reward)) {
        return refuse(Error::Format("Block coinbase reward need %s got %s.", reward.ToFinString(),
                                    coinbase->Reward.ToFinString()));
    }
    TEVRIN_ASSIGN_OR_RETURN(difficulty::NextTarget next, CalculateNextDiffculty(*latest));
    if (hash > next.target) {
        return refuse(Error::Format("Maximum accepted hash diffculty is %s but got %s.", next.target.ToHex(),
                                    hash.ToHex()));
    }
    // The signatures do not depend on the ledger: checked on every checker thread, same first error.
    TEVRIN_ASSIGN_OR_RETURN(bool signed_ok,
                            core::blocks::VerifyNeedSignsInParallel(signature_checks_, transactions));
    if (!signed_ok) return refuse(Error("Block signature verify faild."));

    const uint64_t trs_now = Now();
    uint64_t total_size = 0;  // bytes
    for (size_t i = 1; i < transactions.size(); ++i) {
        const auto& trs = *transactions[i];
        if (trs.GetTimestamp() > trs_now) {
            return refuse(
                Error::Format("Tx timestamps %d is not more than now %d.", trs.GetTimestamp(), trs_now));
        }
        const Bytes32 trs_hash = trs.Hash();
        TEVRIN_ASSIGN_OR_RETURN(bool stored, store_->TransactionIsExist(trs_hash));
        if (stored) return refuse(Error::Format("Tx %s is exist.", trs_hash.ToHex()));
        total_size += trs.Size();
    }
    if (total_size > SingleBlockMaxSize) {
        return refuse(
            Error::Format("Txs total size %d is overflow max size %d.", total_size, SingleBlockMaxSize));
    }
    return Error();
}

Result<std::optional<DiamondSmelt>> BlockChain::Commit(const BlockPtr& block, const Bytes32& hash) {
    TEVRIN_ASSIGN_OR_RETURN(std::shared_ptr<chain::chainstatev2::ChainState> layer,
                            root_->NewSubBranchTemporaryChainState());
    auto applied = [&]() -> Result<std::optional<DiamondSmelt>> {
        layer->SetPendingBlockHeight(block->GetHeight());
        layer->SetPendingBlockHash(hash);
        layer->SetPendingDiamondContainBlockHash(hash);
        if (block->GetHeight() == 1) TEVRIN_TRY(SetupDebugChainState(*layer));
        TEVRIN_TRY(block->WriteinChainState(*layer));
        TEVRIN_TRY(root_->MergeCoverWriteChainState(*layer));
        TEVRIN_ASSIGN_OR_RETURN(std::optional<DiamondSmelt> diamond, layer->GetPendingSubmitStoreDiamond());
        TEVRIN_TRY(root_->SubmitDataStoreWriteToInvariableDisk(block));
        // Stored and synced: readers may see it now, all of it at once.
        TEVRIN_TRY(root_->Publish());
        // As stored: the submit gave the stored record the block's hash.
        if (diamond) diamond->ContainBlockHash = hash;
        return diamond;
    }();
    // Whatever failed, the root is left exactly as before the block.
    if (!applied.ok()) root_->DiscardUncommitted();
    return applied;
}

Error BlockChain::InsertBlockToChainStateAndStoreUnsafe(const BlockPtr& block) {
    return Commit(block, block->Hash()).error();
}

}  // namespace tevrin::mint::blockchain
