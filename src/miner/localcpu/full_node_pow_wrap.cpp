/*
 * Turns the configured worker count into a checked setting and drives search passes over one
 * block. Each pass gets a queue of its own, and the loop waits there for the pass's message. That
 * message decides whether the coinbase is changed for another pass, the block is delivered, or the
 * method returns.
 */
#include "miner/localcpu/full_node_pow_wrap.hpp"

#include <algorithm>
#include <thread>

#include "core/blocks/merkle.hpp"
#include "core/sys/output.hpp"
#include "mint/coinbase/coinbase_tx.hpp"

namespace tevrin::miner::localcpu {

using core::interfaces::BlockPtr;
using message::PowMasterMsg;

LocalCPUPowMasterConfig NewLocalCPUPowMasterConfig(const core::sys::Inicnf& cnf) {
    // hardware_concurrency may return 0 when the count is unknown; it is then taken as 1, so the
    // limit is 4. With 8 hardware threads, 32 workers are accepted and 33 refused.
    const uint64_t hardware = std::max(1u, std::thread::hardware_concurrency());
    const uint64_t limit = hardware * kMaxWorkersPerHardwareThread;
    const uint64_t supervene = cnf.Section("miner").Key("supervene").MustUint(1);
    if (supervene == 0 || supervene > limit)
        core::sys::ExitOnConfigError(core::sys::Sprintf(
            "[Config Error] miner supervene = %d: the number of mining threads must be from 1 to %d "
            "(four times the %d hardware threads).",
            supervene, limit, hardware));
    LocalCPUPowMasterConfig config;
    config.Concurrent = static_cast<uint32_t>(supervene);
    return config;
}

std::shared_ptr<FullNodePowWrap> NewFullNodePowWrap(const FullNodePowWrapConfig& config) {
    return std::make_shared<FullNodePowWrap>(NewLocalCPUPowMasterConfig(config.cnf));
}

void FullNodePowWrap::Excavate(const BlockPtr& block, std::shared_ptr<core::sys::Channel<BlockPtr>> result,
                               const core::interfaces::MiningStopPtr& stop) {
    uint32_t coinbase_msg_num = 0;
    while (true) {
        // The first pass takes the block as given. Later ones change the coinbase and then compute
        // the root from it. The previous pass joined its workers before sending its message, so
        // none of them still reads the block.
        if (coinbase_msg_num > 0) {
            mint::coinbase::UpdateBlockCoinbaseMessageForMiner(*block, coinbase_msg_num);
            block->SetMrklRoot(core::blocks::CalculateMrklRoot(block->GetTransactions()));
        }
        auto out = std::make_shared<core::sys::Channel<PowMasterMsg>>(1);
        master_.Excavate(block, coinbase_msg_num, stop, out);
        std::optional<PowMasterMsg> msg = out->Receive();
        if (!msg) core::sys::Fatal("a search pass ended without its message");
        switch (msg->Status.value) {
            case message::kPowStatusExhausted:
                ++coinbase_msg_num;
                continue;
            case message::kPowStatusStopped:
                return;
            case message::kPowStatusFound: {
                const auto& n = msg->NonceBytes.bytes;
                // The first byte is the highest: bytes 0, 0, 1, 2 give nonce 258.
                block->SetNonce(uint32_t{n[0]} << 24 | uint32_t{n[1]} << 16 | uint32_t{n[2]} << 8 |
                                uint32_t{n[3]});
                block->Fresh();
                result->Send(block);
                return;
            }
            default:
                core::sys::Printf("[Mining Error] %d\n", msg->Status.value);
                continue;
        }
    }
}

}  // namespace tevrin::miner::localcpu
