/*
 * Turns a block into the search's input, runs the search over one nonce range, and lets the first
 * successful worker of a pass stop the others and queue its result.
 */
#include "miner/localcpu/cpu_worker.hpp"

#include "core/blocks/block_hash.hpp"
#include "core/sys/output.hpp"
#include "mint/difficulty/next_target.hpp"

namespace tevrin::miner::localcpu {

bool CPUWorker::RunMining(const core::interfaces::BlockPtr& block, uint32_t start, uint32_t end) {
    const core::sys::Bytes stuff = core::blocks::CalculateBlockHashBaseStuff(*block);
    if (stuff.size() != vexlo::kBlockStuffSize) core::sys::Fatal("block hash stuff is not 89 bytes");
    const core::fields::Bytes32 target =
        mint::difficulty::Uint32ToHash(block->GetHeight(), block->GetDifficulty());
    const vexlo::NonceSearchResult found =
        search_(block->GetHeight(), powerHash_, stopMark_, start, end, target.bytes,
                std::span<const uint8_t, vexlo::kBlockStuffSize>(stuff.data(), vexlo::kBlockStuffSize));
    if (!found.success) return false;
    uint32_t expected = 0;
    // Two workers can both find a nonce before the stop mark reaches them. Only the one that
    // changes this mark from 0 to 1 sends, so the pass gets a single result.
    if (!successMiningMark_.compare_exchange_strong(expected, 1)) return false;
    stopMark_.store(1);
    MiningBlockReturn result;
    result.stopKind = found.stop_kind;
    result.isSuccess = true;
    result.coinbaseMsgNum = coinbaseMsgNum_;
    result.nonceBytes = found.nonce;
    result.blockHeadMeta = block;
    successBlockCh_.Send(std::move(result));
    return true;
}

}  // namespace tevrin::miner::localcpu
