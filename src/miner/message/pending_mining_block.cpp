/*
 * Packs the work for mining one block, reads it back, and computes the block hash for a given pair
 * of nonces. The work is built from a full block, but only the coinbase and its merkle siblings
 * travel with the head, which is enough to recompute the root. Solutions are tried on copies, so
 * one work object can serve many of them.
 */
#include "miner/message/pending_mining_block.hpp"

#include "core/blocks/block_v1.hpp"
#include "core/blocks/merkle.hpp"
#include "core/blocks/parse_block.hpp"
#include "core/sys/output.hpp"
#include "core/transactions/dispatch.hpp"

namespace tevrin::miner::message {

using core::sys::Bytes;
using core::sys::Error;
using core::sys::Result;
using core::transactions::Transaction_0_Coinbase;

namespace {

constexpr uint32_t kHashSize = core::fields::Bytes32::kSize;  // bytes of one branch entry

// Gives null for a null transaction, another type number or another class, so callers need a
// single test.
std::shared_ptr<Transaction_0_Coinbase> AsCoinbase(const core::interfaces::TransactionPtr& trs) {
    if (!trs || trs->Type() != Transaction_0_Coinbase::kType) return nullptr;
    return std::dynamic_pointer_cast<Transaction_0_Coinbase>(trs);
}

}  // namespace

Result<Bytes> MsgPendingMiningBlockStuff::Serialize() const {
    if (!BlockHeadMeta || !CoinbaseTx) return Error("pending mining block stuff is incomplete");
    TEVRIN_ASSIGN_OR_RETURN(Bytes out, BlockHeadMeta->SerializeExcludeTransactions());
    TEVRIN_TRY(CoinbaseTx->SerializeTo(out));
    const size_t count = MrklRelatedTreeListForCoinbaseTxModify.size();
    // The count goes high byte first: 12 siblings are written as 0, 12.
    out.push_back(static_cast<uint8_t>(count >> 8));
    out.push_back(static_cast<uint8_t>(count));
    for (const core::fields::Bytes32& hash : MrklRelatedTreeListForCoinbaseTxModify) hash.SerializeTo(out);
    return out;
}

Result<uint32_t> MsgPendingMiningBlockStuff::Parse(core::sys::ByteView buf, uint32_t seek) {
    // Members are filled as parsing goes on, so after an error the object may be half new and must
    // not be used.
    TEVRIN_ASSIGN_OR_RETURN(core::blocks::ParsedBlock head,
                            core::blocks::ParseExcludeTransactions(buf, seek));
    BlockHeadMeta = std::move(head.first);
    seek = head.second;
    TEVRIN_ASSIGN_OR_RETURN(auto parsed, core::transactions::ParseTransaction(buf, seek));
    CoinbaseTx = AsCoinbase(parsed.first);
    if (!CoinbaseTx) return Error("tx must be Transaction_0_Coinbase");
    seek = parsed.second;
    // The position is compared first because the unsigned subtraction would wrap if it lay past
    // the end.
    if (seek > buf.size() || buf.size() - seek < kMrklBranchCountSize) return Error("buf len error");
    const uint32_t count = uint32_t{buf[seek]} << 8 | buf[seek + 1];
    seek += kMrklBranchCountSize;
    // Checked before the list is allocated, so a count larger than the data costs no memory: 12
    // entries need 384 remaining bytes.
    if (buf.size() - seek < uint64_t{count} * kHashSize) return Error("buf len error");
    MrklRelatedTreeListForCoinbaseTxModify.assign(count, core::fields::Bytes32{});
    for (core::fields::Bytes32& hash : MrklRelatedTreeListForCoinbaseTxModify) {
        TEVRIN_ASSIGN_OR_RETURN(seek, hash.Parse(buf, seek));
    }
    return seek;
}

// A missing coinbase counts as 0 bytes here, whereas Serialize fails without one.
uint32_t MsgPendingMiningBlockStuff::Size() const {
    const uint32_t coinbase = CoinbaseTx ? CoinbaseTx->Size() : 0;
    return core::blocks::kBlockHeadAndMetaSize + coinbase + kMrklBranchCountSize +
           static_cast<uint32_t>(MrklRelatedTreeListForCoinbaseTxModify.size()) * kHashSize;
}

BothNonceResult MsgPendingMiningBlockStuff::CalculateBlockHashByBothNonce(
    bool make_new_work, const core::fields::Bytes4& head_nonce,
    const core::fields::Bytes32& coinbase_nonce) const {
    // The result type has no place for an error, so incomplete work is fatal; callers must pass
    // only work that was built or parsed successfully.
    if (!BlockHeadMeta || !CoinbaseTx) core::sys::Fatal("pending mining block stuff is incomplete");
    core::interfaces::BlockPtr copy = BlockHeadMeta->CopyForMining();
    const auto& n = head_nonce.bytes;
    // The first byte is the highest: 0, 0, 1, 2 gives nonce 258.
    copy->SetNonce(uint32_t{n[0]} << 24 | uint32_t{n[1]} << 16 | uint32_t{n[2]} << 8 | uint32_t{n[3]});
    // The nonce is written into a copy, since this work's own coinbase must stay as it is for the
    // next solution.
    std::shared_ptr<Transaction_0_Coinbase> coinbase = AsCoinbase(CoinbaseTx->Copy());
    if (!coinbase) core::sys::Fatal("a copy of a coinbase is not a coinbase");
    coinbase->MinerNonce = coinbase_nonce;
    copy->SetMrklRoot(core::blocks::CalculateMrklRootByCoinbaseTxModify(
        coinbase->HashWithFee(), MrklRelatedTreeListForCoinbaseTxModify));
    BothNonceResult result;
    // Must follow both SetNonce and SetMrklRoot, because the hash covers the nonce and the root.
    result.hash = copy->HashFresh();
    if (make_new_work) {
        std::vector<core::interfaces::TransactionPtr> transactions = copy->GetTransactions();
        // Parsed work has no transactions, so the coinbase becomes the only one; work built from a
        // block has the old coinbase in slot 0, which is replaced.
        if (transactions.empty()) {
            transactions.push_back(coinbase);
        } else {
            transactions[0] = coinbase;
        }
        copy->SetTransactions(std::move(transactions));
        // The siblings do not depend on the coinbase, so the branch is reused unchanged.
        result.work = MsgPendingMiningBlockStuff{copy, coinbase, MrklRelatedTreeListForCoinbaseTxModify};
    }
    return result;
}

Result<MsgPendingMiningBlockStuff> CreatePendingMiningBlockStuffByBlock(
    const core::interfaces::Block& block) {
    core::interfaces::BlockPtr copy = block.CopyForMining();
    const std::vector<core::interfaces::TransactionPtr>& transactions = copy->GetTransactions();
    if (transactions.empty()) return Error("Block Transactions len error");
    // This is the same object as slot 0 of the mining copy, not a second copy, so a change to one
    // shows in the other.
    std::shared_ptr<Transaction_0_Coinbase> coinbase = AsCoinbase(transactions[0]);
    if (!coinbase) return Error("Block Transaction_0_Coinbase error");
    MsgPendingMiningBlockStuff work;
    work.MrklRelatedTreeListForCoinbaseTxModify = core::blocks::PickMrklListForCoinbaseTxModify(transactions);
    work.BlockHeadMeta = std::move(copy);
    work.CoinbaseTx = std::move(coinbase);
    return work;
}

}  // namespace tevrin::miner::message
