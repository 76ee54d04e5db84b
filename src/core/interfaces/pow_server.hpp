// The interface of a proof-of-work back end of the block miner (local processor, worker server or mining
// pool), and the stop mark that each mining task hands it with its work. Called from the miner's mining
// tasks (Excavate) and from its loop (StopMining); implementations are thread-safe.
#pragma once

#include <atomic>
#include <memory>

#include "core/interfaces/block.hpp"
#include "core/sys/channel.hpp"

namespace tevrin::core::interfaces {

// The stop mark of one mining task. Set once, by whoever stops that task, and never cleared: a back end
// that finds it set before or between its searches starts none, so a stop meant for one task can never
// be lost before the search begins, nor reach the work of a later task.
class MiningStop {
public:
    void Stop() { stopped_.store(true, std::memory_order_seq_cst); }
    bool Stopped() const { return stopped_.load(std::memory_order_seq_cst); }

private:
    std::atomic<bool> stopped_{false};
};

using MiningStopPtr = std::shared_ptr<MiningStop>;

class PowServer {
public:
    virtual ~PowServer() = default;
    // Starts the search for a block template; the solved block is sent on `result`. `stop` is the mark
    // of the calling task (may be null): once it is set, no further search for this work is started.
    virtual void Excavate(const BlockPtr& block, std::shared_ptr<sys::Channel<BlockPtr>> result,
                          const MiningStopPtr& stop) = 0;
    // Stops the current search. Must not call back into the miner and returns promptly.
    virtual void StopMining() = 0;
};

}  // namespace tevrin::core::interfaces
