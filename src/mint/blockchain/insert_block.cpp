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
#include "mint/blockchain/disk_space.hpp"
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
// Both arrays are read with the same index, so a credit without its address must not build.
static_assert(std::size(kHeightOneCredits) == core::genesis::kHeightOneCreditAddresses.size());

// Month/day hours:minutes:seconds in local time.
std::string BlockTimeText(uint64_t timestamp) {
    const time_t seconds = static_cast<time_t>(timestamp);
    struct tm local {};
    // Fills a struct of our own; the shared buffer of localtime could be overwritten by another
    // thread.
    localtime_r(&seconds, &local);
    // tm_mon counts from 0, so January's 0 has to be shown as 01.
    return fmt::format("{:02d}/{:02d} {:02d}:{:02d}:{:02d}", local.tm_mon + 1, local.tm_mday, local.tm_hour,
                       local.tm_min, local.tm_sec);
}

// The first bytes of the block's wire form, without writing the whole block.
Bytes BlockPrefix(const core::interfaces::Block& block) {
    // A head that cannot be written is left out and the transactions alone are shown, since the
    // result only serves a warning.
    auto head = block.SerializeExcludeTransactions();
    Bytes out = head.ok() ? std::move(*head) : Bytes();
    for (const auto& trs : block.GetTransactions()) {
        // Tested before each transaction, so the buffer can pass the limit by one of them at most:
        // with 250 bytes so far, a 300-byte transaction is still written whole, and the 550 bytes
        // are then cut to 256.
        if (out.size() >= kMerkleErrorShownBytes) break;
        // An error ends the collecting; what was gathered up to then is still shown.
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
    // A block of 1000 bytes is shown as 512 hex digits followed by "... (first 256 of 1000
    // bytes)"; one that fits whole gets no suffix.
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
        // The texts are compiled in, so a failure here cannot come from a block or from the data
        // folder, and there is no caller that could handle it.
        if (!address.ok() || !amount.ok()) core::sys::Fatal("height 1 credit constants do not read");
        TEVRIN_TRY(layer.BalanceSet(*address, core::stores::NewBalanceWithAmount(*amount)));
    }
    return Error();
}

}  // namespace

// A batch of one, so a single block takes the same lock, checks, commit and notifications as many.
Error BlockChain::InsertBlock(const BlockPtr& block, std::string_view origin) {
    return InsertBlocks({block}, origin).error;
}

// The returned count and error can both be set: the count says how many blocks from the front of
// `blocks` were committed, the error why the rest were not.
core::interfaces::InsertedBlocks BlockChain::InsertBlocks(const std::vector<BlockPtr>& blocks,
                                                          std::string_view origin) {
    std::lock_guard insert(insert_mutex_);
    Outcome outcome = Commit(blocks, origin, /*checked=*/true);
    // Sent under the insert lock once the blocks are visible, so subscribers get blocks and diamonds in
    // chain order and find each in State().
    for (const Committed& done : outcome.committed) {
        // Diamonds are announced for synced blocks too; the origin test below holds back only the
        // block itself.
        if (done.diamond) diamondCreateFeed_.Send(*done.diamond);
        const std::string mark = done.block->OriginMark();
        if (!mark.empty() && mark != core::interfaces::kOriginSync)
            validatedBlockInsertFeed_.Send(done.block);
    }
    return {outcome.committed.size(), std::move(outcome.error)};
}

// Runs from cheap to costly: head fields, merkle root, coinbase, proof of work, signatures, and
// last a store lookup for each transaction. The order also decides which error a block with
// several faults gets, so moving a check changes the reported text.
Error BlockChain::CheckNextBlock(const BlockPtr& block, const Bytes32& hash,
                                 core::interfaces::BlockStore& store) {
    const std::string prefix = core::sys::Sprintf(
        "Warning: try insert append new block height:%d, hx:%s to chain, ", block->GetHeight(), hash.ToHex());
    // Puts the height and hash in front of a refusal. Errors passed on by the macros below, such
    // as a failed store read, go out without this prefix because they say nothing about the block.
    auto refuse = [&prefix](const Error& err) { return Error(prefix + err.text()); };

    // Read from the root for each block: the second block of a batch can pass only if this gives
    // the one staged just before it, not the last one published.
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
    // A block stamped with the current second passes; only a later one is refused.
    if (block->GetTimestamp() > now) {
        return refuse(Error::Format("Block create timestamp cannot equal or more than now %s but got %s.",
                                    BlockTimeText(now), BlockTimeText(block->GetTimestamp())));
    }
    // Timestamps must strictly rise, so a block with the same second as its parent is refused.
    if (block->GetTimestamp() <= latest->GetTimestamp()) {
        return refuse(Error::Format("Block create timestamp cannot equal or less than prev %s but got %s.",
                                    BlockTimeText(latest->GetTimestamp()),
                                    BlockTimeText(block->GetTimestamp())));
    }
    const auto& transactions = block->GetTransactions();
    // The count is a field of the head while the list is what really came along; a block whose two
    // disagree is refused before the list is used.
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
    // Keeps the access to transactions[0] below within bounds.
    if (transactions.empty()) return refuse(Error("Block not included any transactions."));
    // The type number is compared first, and the cast then confirms the class. A null from either
    // way ends in the same refusal.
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
    // A period may start at a block staged in this batch, not stored yet.
    TEVRIN_ASSIGN_OR_RETURN(difficulty::NextTarget next,
                            prev288BlockTimestamp_.CalculateNextDiffculty(*latest, [this](uint64_t height) {
                                return root_->StagedBlockTimestamp(height);
                            }));
    // A hash equal to the target is accepted. Since this stands before the signature check, that
    // work is spent only on blocks that carry their proof of work.
    if (hash > next.target) {
        return refuse(Error::Format("Maximum accepted hash diffculty is %s but got %s.", next.target.ToHex(),
                                    hash.ToHex()));
    }
    // The signatures do not depend on the ledger: checked on every checker thread, same first error.
    TEVRIN_ASSIGN_OR_RETURN(bool signed_ok,
                            core::blocks::VerifyNeedSignsInParallel(signature_checks_, transactions));
    if (!signed_ok) return refuse(Error("Block signature verify faild."));

    // The clock is read again because checking the signatures takes time; the transactions are
    // measured against the later moment.
    const uint64_t trs_now = Now();
    uint64_t total_size = 0;  // bytes
    // Starts after the coinbase, which is neither looked up nor counted in the size.
    // CreateNextBlockByValidateTxs leaves it out of its total as well, so a block it fills to the
    // limit passes here.
    for (size_t i = 1; i < transactions.size(); ++i) {
        const auto& trs = *transactions[i];
        if (trs.GetTimestamp() > trs_now) {
            return refuse(
                Error::Format("Tx timestamps %d is not more than now %d.", trs.GetTimestamp(), trs_now));
        }
        const Bytes32 trs_hash = trs.Hash();
        TEVRIN_ASSIGN_OR_RETURN(bool stored, store.TransactionIsExist(trs_hash));
        if (stored) return refuse(Error::Format("Tx %s is exist.", trs_hash.ToHex()));
        total_size += trs.Size();
    }
    if (total_size > SingleBlockMaxSize) {
        return refuse(
            Error::Format("Txs total size %d is overflow max size %d.", total_size, SingleBlockMaxSize));
    }
    return Error();
}

// Runs one block on a fresh layer over the root and hands the layer back unmerged. Merging is left
// to Commit, so a block that fails a check or breaks off while applying costs no more than
// dropping the layer.
Result<std::shared_ptr<chain::chainstatev2::ChainState>> BlockChain::Apply(const BlockPtr& block,
                                                                           const Bytes32& hash,
                                                                           bool checked) {
    TEVRIN_ASSIGN_OR_RETURN(std::shared_ptr<chain::chainstatev2::ChainState> layer,
                            root_->NewSubBranchTemporaryChainState());
    // The layer reads the blocks staged before as stored.
    if (checked) TEVRIN_TRY(CheckNextBlock(block, hash, *layer->BlockStore()));
    // Height and hashes are set before the block is written, so that they are in place on the
    // layer while its transactions run.
    layer->SetPendingBlockHeight(block->GetHeight());
    layer->SetPendingBlockHash(hash);
    layer->SetPendingDiamondContainBlockHash(hash);
    // BalanceSet replaces a balance instead of adding to it, so this has to come before the
    // block's own writes, or it would wipe what they credit to the same addresses. It does not
    // depend on `checked`, so a replay sets the same balances.
    if (block->GetHeight() == 1) TEVRIN_TRY(SetupDebugChainState(*layer));
    TEVRIN_TRY(block->WriteinChainState(*layer));
    return layer;
}

// Works in three stages: every block is applied and staged in the root, the staged ones are
// written together, then they are published. A refused block ends the staging but keeps those
// before it: if the third of three fails its checks, the first two are still written, and the
// outcome holds two blocks plus the error.
BlockChain::Outcome BlockChain::Commit(const std::vector<BlockPtr>& blocks, std::string_view origin,
                                       bool checked) {
    Outcome outcome;
    if (blocks.empty()) return outcome;
    uint64_t bytes = 0;
    for (const BlockPtr& block : blocks) bytes += block->Size();
    // Asked once for the whole batch before anything is staged, since all of it is written in one
    // go. An Error is true when it holds a failure.
    if ((outcome.error = CheckCanWrite(bytes))) return outcome;

    std::vector<Committed> staged;
    for (const BlockPtr& block : blocks) {
        // An empty origin leaves the mark as it is. InsertBlocks reads the mark back to decide
        // whether to announce the block.
        if (!origin.empty()) block->SetOriginMark(origin);
        // Replayed blocks were stored with their hash, so the cached one is theirs.
        const Bytes32 hash = checked ? block->HashFresh() : block->Hash();
        auto layer = Apply(block, hash, checked);
        if (!layer.ok()) {
            outcome.error = layer.error();  // nothing of it reached the root
            break;
        }
        Error err = root_->MergeCoverWriteChainState(**layer);
        // A failed merge is folded into the result of staging, so both failures take the same way
        // out and StageBlock never runs after a failed merge.
        Result<std::optional<DiamondSmelt>> diamond =
            err ? Result<std::optional<DiamondSmelt>>(err) : root_->StageBlock(block);
        if (!diamond.ok()) {
            // The root may hold part of this block: the whole batch is dropped.
            root_->DiscardUncommitted();
            outcome.error = diamond.error();
            return outcome;
        }
        staged.push_back({block, std::move(*diamond)});
    }
    // The first block was already refused: there is nothing to write, and its error goes back to
    // the caller.
    if (staged.empty()) return outcome;
    // The durable point of the whole batch.
    if (Error err = root_->WriteStaged()) {
        // Recorded first, because the refusal returned next is built from the recorded failure. It
        // replaces the error of a block refused earlier in the batch.
        NoteWriteFailure(err);
        outcome.error = RefusalAfterWriteFailure();
        return outcome;
    }
    // Stored and synced: readers may see the blocks now, all of them at once.
    if (Error err = root_->Publish()) {
        outcome.error = err;
        return outcome;
    }
    // Filled only after publishing, because InsertBlocks announces exactly these blocks and
    // subscribers look them up in State().
    outcome.committed = std::move(staged);
    return outcome;
}

Error BlockChain::InsertBlockToChainStateAndStoreUnsafe(const BlockPtr& block) {
    return InsertBlocksToChainStateAndStoreUnsafe({block}).error;
}

// The same commit without CheckNextBlock, for blocks that were checked before they were stored. It
// takes no insert lock and announces nothing, but still refuses on short disk space or after a
// failed write.
core::interfaces::InsertedBlocks BlockChain::InsertBlocksToChainStateAndStoreUnsafe(
    const std::vector<BlockPtr>& blocks) {
    Outcome outcome = Commit(blocks, "", /*checked=*/false);
    return {outcome.committed.size(), std::move(outcome.error)};
}

// The next block is not known yet, so the size limit stands in for its bytes.
Error BlockChain::ReadyToInsert() { return CheckCanWrite(SingleBlockMaxSize); }

Error BlockChain::CheckCanWrite(uint64_t bytes) {
    // An earlier write failure outranks the disk space: freeing space does not lift it.
    TEVRIN_TRY(RefusalAfterWriteFailure());
    Error short_of_space = CheckDiskSpace(config_.Datadir, bytes);
    // exchange gives the previous state in one step, so a change is printed once even when several
    // threads ask together, and repeated refusals stay silent. Free space that cannot be read
    // counts as short too.
    const bool was_short = space_short_.exchange(static_cast<bool>(short_of_space));
    if (short_of_space && !was_short) core::sys::PrintLine("[BlockChain] " + short_of_space.text() + ".");
    if (!short_of_space && was_short) {
        core::sys::Printf("[BlockChain] disk space of %s is back above %d MiB: blocks are written again.\n",
                          config_.Datadir, kDiskSpaceMarginMiB);
    }
    return short_of_space;
}

void BlockChain::NoteWriteFailure(const Error& err) {
    {
        std::lock_guard lock(write_failure_mutex_);
        // The first failure is kept and printed; later ones are dropped, so the refusals go on
        // naming the original cause.
        if (write_failure_) return;
        write_failure_ = err;
    }
    // Printed after the lock is released, so slow output does not hold up threads asking whether
    // they may insert.
    core::sys::Printf(
        "[BlockChain] Writing to the data folder \"%s\" failed: %s. No block is inserted any more, so that "
        "nothing is written after a failed write: free disk space (or mend the disk), then restart the "
        "node; it goes on from the blocks it stored.\n",
        config_.Datadir, err.text());
}

// Gives an empty Error, meaning go on, until NoteWriteFailure has recorded something. Inserting,
// ReadyToInsert and rollback all ask here first.
Error BlockChain::RefusalAfterWriteFailure() const {
    std::lock_guard lock(write_failure_mutex_);
    if (!write_failure_) return Error();
    return Error::Format(
        "[BlockChain] no block is inserted until the node is restarted, since a write to the data folder "
        "failed: %s",
        write_failure_.text());
}

}  // namespace tevrin::mint::blockchain
