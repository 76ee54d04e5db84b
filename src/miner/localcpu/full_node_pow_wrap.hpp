// FullNodePowWrap: the block miner's proof-of-work back end on the local processor. Excavate runs search
// passes over the block with coinbase message numbers 0, 1, 2, ... (each changes the coinbase and so the
// merkle root) until one finds a nonce or the task is stopped. Built by start-up when neither the worker
// server nor the mining pool is on; Excavate runs on the miner's mining task and blocks it, StopMining
// comes from the miner's loop.
#pragma once

#include <memory>

#include "core/interfaces/pow_server.hpp"
#include "core/sys/config.hpp"
#include "miner/localcpu/local_cpu_pow_master.hpp"

namespace tevrin::miner::localcpu {

// More workers than this many per hardware thread is taken for a typing error.
inline constexpr uint32_t kMaxWorkersPerHardwareThread = 4;

struct FullNodePowWrapConfig {
    const core::sys::Inicnf& cnf;  // the loaded configuration; `supervene` of section `miner` is read
};

// The workers per pass from `supervene` of section `miner` (default 1). A value of 0, or more than four
// times the hardware threads, is a configuration error that ends the process (status 1).
LocalCPUPowMasterConfig NewLocalCPUPowMasterConfig(const core::sys::Inicnf& cnf);

class FullNodePowWrap final : public core::interfaces::PowServer {
  public:
    explicit FullNodePowWrap(LocalCPUPowMasterConfig config,
                             NonceSearchFn search = vexlo::MinerNonceHashVEXLO)
        : master_(config, std::move(search)) {}

    // Searches until a pass finds a nonce, then sets it into the block and sends the block on `result`;
    // returns without sending once `stop` (or StopMining) stops it, even between two passes.
    void Excavate(const core::interfaces::BlockPtr& block,
                  std::shared_ptr<core::sys::Channel<core::interfaces::BlockPtr>> result,
                  const core::interfaces::MiningStopPtr& stop) override;
    void StopMining() override { master_.StopMining(); }

    const LocalCPUPowMaster& Master() const { return master_; }

  private:
    LocalCPUPowMaster master_;
};

std::shared_ptr<FullNodePowWrap> NewFullNodePowWrap(const FullNodePowWrapConfig& config);

}  // namespace tevrin::miner::localcpu
