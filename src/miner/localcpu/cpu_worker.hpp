// One worker of a local search pass: runs the nonce search over its own part of the 32-bit nonce space
// and, when it is the pass's first to succeed, stops the others and hands over its result. Built by the
// pass for each of its worker threads; the stop mark, success mark and result queue are the pass's.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <span>

#include "core/interfaces/block.hpp"
#include "core/sys/channel.hpp"
#include "vexlo/vexlo.hpp"

namespace tevrin::miner::localcpu {

// The nonce search a worker runs; vexlo::MinerNonceHashVEXLO in the node, a stand-in in tests. Called
// once per worker and pass, never per nonce.
using NonceSearchFn = std::function<vexlo::NonceSearchResult(
    uint64_t height, bool power_hash, const std::atomic<uint8_t>& stop, uint32_t first, uint32_t end,
    std::span<const uint8_t, vexlo::kHashSize> target,
    std::span<const uint8_t, vexlo::kBlockStuffSize> stuff)>;

// What the successful worker hands to its pass.
struct MiningBlockReturn {
    vexlo::StopKind stopKind = vexlo::StopKind::kExhausted;
    bool isSuccess = false;
    uint32_t coinbaseMsgNum = 0;
    std::array<uint8_t, 4> nonceBytes{};  // as the search wrote them into the head
    core::interfaces::BlockPtr blockHeadMeta;
};

class CPUWorker {
  public:
    CPUWorker(std::atomic<uint8_t>& stop_mark, uint32_t coinbase_msg_num, std::atomic<uint32_t>& success_mark,
              core::sys::Channel<MiningBlockReturn>& success_block_ch, const NonceSearchFn& search,
              bool power_hash)
        : stopMark_(stop_mark),
          coinbaseMsgNum_(coinbase_msg_num),
          successMiningMark_(success_mark),
          successBlockCh_(success_block_ch),
          search_(search),
          powerHash_(power_hash) {}

    // Searches [start, end) of the block's nonces; true when this worker found the nonce (and only the
    // first of the pass's successful workers does).
    bool RunMining(const core::interfaces::BlockPtr& block, uint32_t start, uint32_t end);

  private:
    std::atomic<uint8_t>& stopMark_;
    const uint32_t coinbaseMsgNum_;
    std::atomic<uint32_t>& successMiningMark_;
    core::sys::Channel<MiningBlockReturn>& successBlockCh_;
    const NonceSearchFn& search_;
    const bool powerHash_;
};

}  // namespace tevrin::miner::localcpu
