/*
 * Rebuilds the block from the stored work and the worker's two nonces, and lets the hash computed
 * here alone decide between returning a marked block and printing a miss.
 */
#include "miner/minerserver/solution_check.hpp"

#include "core/blocks/block_hash.hpp"
#include "core/sys/bytes.hpp"
#include "core/sys/output.hpp"
#include "mint/difficulty/next_target.hpp"

namespace tevrin::miner::minerserver {

core::interfaces::BlockPtr CheckMiningResult(const message::MsgPendingMiningBlockStuff& work,
                                             const message::MsgReportMiningResult& result) {
    message::BothNonceResult solved =
        work.CalculateBlockHashByBothNonce(true, result.HeadNonce, result.CoinbaseNonce);
    // Any pair of nonces is expected to give a block, so its absence ends the program instead of
    // counting as a bad result; a nonce that merely misses the target takes the null return below.
    if (!solved.work || !solved.work->BlockHeadMeta) core::sys::Fatal("a checked solution gave no block");
    core::interfaces::BlockPtr block = solved.work->BlockHeadMeta;
    if (mint::difficulty::CheckHashDifficultySatisfyByBlock(solved.hash.bytes, *block)) {
        block->SetOriginMark(core::interfaces::kOriginMining);
        return block;
    }
    // The nonce's first four bytes are printed as decimals beside its hex form: bytes 0, 255, 1
    // and 2 show as [0 255 1 2].
    const uint64_t height = block->GetHeight();
    const auto& nonce = result.HeadNonce.bytes;
    core::sys::PrintLine("不满足难度， 什么都不做");
    core::sys::PrintLine(
        core::sys::Sprintf("%d %s %s %s [%d %d %d %d]", height, solved.hash.ToHex(),
                           mint::difficulty::Uint32ToHash(height, block->GetDifficulty()).ToHex(),
                           result.HeadNonce.ToHex(), nonce[0], nonce[1], nonce[2], nonce[3]));
    core::sys::PrintLine(core::sys::ToHex(core::blocks::CalculateBlockHashBaseStuff(*block)));
    return nullptr;
}

}  // namespace tevrin::miner::minerserver
