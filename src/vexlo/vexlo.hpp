// The vexlo hash: a 32-byte value taken through rounds of sixteen 512-bit hash functions, each round's
// function chosen by the value itself; the block hash and the miners' nonce search built on it.
// Pure functions: any number of threads may call them at once, each on its own buffers.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>

namespace tevrin::vexlo {

inline constexpr size_t kHashSize = 32;          // bytes
inline constexpr size_t kBlockStuffSize = 89;    // bytes: block head and meta
inline constexpr size_t kNonceOffset = 79;       // bytes: the meta's nonce inside the stuff
inline constexpr int kMaxRounds = 16;

using Hash32 = std::array<uint8_t, kHashSize>;

// The core: `rounds` rounds over 32 bytes; 0 or fewer rounds give the input.
void vexlo_hash(int rounds, const uint8_t* input, uint8_t* output);
Hash32 HashVEXLO(int rounds, std::span<const uint8_t, kHashSize> input);

// min(height / 50000 + 1, 16).
int BlockRounds(uint64_t height);

// vexlo(block rounds of height, SHA3-256(stuff)); the stuff is the block's 89-byte head and meta.
Hash32 CalculateBlockHash(uint64_t height, std::span<const uint8_t, kBlockStuffSize> stuff);

enum class StopKind : uint8_t { kExhausted = 0, kStopped = 1, kFound = 2 };

struct NonceSearchResult {
    StopKind stop_kind = StopKind::kExhausted;
    bool success = false;
    std::array<uint8_t, 4> nonce{};  // as written into the stuff: least significant byte first
    Hash32 hash{};
};

// Searches nonces [first, end) for a hash below `target` (strictly); polls `stop` every 5000 nonces.
// In power-hash mode the result is always the best (smallest) hash seen and its nonce.
NonceSearchResult MinerNonceHashVEXLO(uint64_t height, bool power_hash, const std::atomic<uint8_t>& stop,
                                      uint32_t first, uint32_t end, std::span<const uint8_t, kHashSize> target,
                                      std::span<const uint8_t, kBlockStuffSize> stuff);

}  // namespace tevrin::vexlo
