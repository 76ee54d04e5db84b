// What the portable and the AES-NI SHAvite-3-512 share: the initial value, the round count and where the
// trailer of the last block starts. Constants only, so that a file built for a wider instruction set may
// include it. Any thread.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tevrin::vexlo {

inline constexpr size_t kShaviteChainWords = 16;  // 32-bit words
inline constexpr size_t kShaviteTrailerAt = 110;  // bytes: bit length (16 bytes) then digest size (2 bytes)
inline constexpr int kShaviteRounds = 14;

inline constexpr uint32_t kShaviteIv[kShaviteChainWords] = {
    0x72fccdd8, 0x79ca4727, 0x128a077b, 0x40d55aec, 0xd1901a06, 0x430ae307, 0xb29f5cd1, 0xdf07fbfc,
    0x8e45d73d, 0x681ab538, 0xbde86578, 0xdd577e47, 0xe275eade, 0x502d9fcd, 0xb9357178, 0x022a4b9a,
};

}  // namespace tevrin::vexlo
