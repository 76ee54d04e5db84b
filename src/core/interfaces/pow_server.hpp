// The interface of a proof-of-work back end of the block miner (local processor, worker server or mining
// pool). Called from the miner's loop.
#pragma once

#include <memory>

#include "core/interfaces/block.hpp"
#include "core/sys/channel.hpp"

namespace tevrin::core::interfaces {

class PowServer {
public:
    virtual ~PowServer() = default;
    // Starts the search for a block template; the solved block is sent on `result`.
    virtual void Excavate(const BlockPtr& block, std::shared_ptr<sys::Channel<BlockPtr>> result) = 0;
    // Stops the current search.
    virtual void StopMining() = 0;
};

}  // namespace tevrin::core::interfaces
