// The block reward schedule: whole coins per block by height. Pure; the engine checks coinbases against
// it and the miners and services read it, from any thread.
#pragma once

#include <cstdint>

namespace tevrin::mint::coinbase {

// The reward of a block at `height`, in whole coins.
uint8_t BlockCoinBaseRewardNumber(uint64_t height);

}  // namespace tevrin::mint::coinbase
