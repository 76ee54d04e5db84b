// Consensus constants of the proof-of-work target. Read by the difficulty functions, block creation
// and the engine's checks; plain constants, any thread.
#pragma once

#include <cstdint>

namespace tevrin::mint::difficulty {

// Stands in for a compact form of 0, and is the difficulty of blocks below the first retarget.
inline constexpr uint32_t LowestDifficultyCompact = 0xFFFFFFFE;
// Heights at or above use the second generation of compact form and retarget rule.
inline constexpr uint64_t DifficultyV2SwitchHeight = 46080;  // block height
// From this height on the second generation counts the last block's time one block later.
inline constexpr uint64_t kSpanShiftHeight = 129600;  // block height

inline constexpr uint32_t kHashSize = 32;  // bytes of a block hash and a target

}  // namespace tevrin::mint::difficulty
