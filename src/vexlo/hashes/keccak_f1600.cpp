/*
 * Each round writes its rotated and moved lanes into a second state and combines them back into
 * the caller's, so no lane is overwritten while still needed.
 */
#include "vexlo/hashes/keccak_f1600.hpp"

#include <bit>
#include <utility>

#include "vexlo/hashes/keccak_constants.hpp"

namespace tevrin::vexlo {

namespace {

using keccak::kDestination;
using keccak::kRho;
using keccak::kRoundConstants;

// Adds theta's column terms d, then rotates (rho) and moves (pi) every lane; the lane indices are
// compile-time constants so that the round unrolls into straight-line code.
template <size_t... L>
inline void ThetaRhoPi(const KeccakState& a, KeccakState& b, const uint64_t* d, std::index_sequence<L...>) {
    ((b[kDestination[L]] = std::rotl(a[L] ^ d[L % 5], kRho[L])), ...);
}

// L / 5 * 5 starts the row and the mod 5 wraps inside it: lane 9 reads lanes 5 and 6. The states
// must be distinct, as a row's last lanes read its first.
template <size_t... L>
inline void Chi(KeccakState& a, const KeccakState& b, std::index_sequence<L...>) {
    ((a[L] = b[L] ^ (~b[L / 5 * 5 + (L + 1) % 5] & b[L / 5 * 5 + (L + 2) % 5])), ...);
}

}  // namespace

void KeccakF1600(KeccakState& state) {
    // Needs no initial value: kDestination holds each index 0 to 24 once, so every lane is written
    // before Chi reads it.
    KeccakState b;
    for (uint64_t constant : kRoundConstants) {
        const uint64_t c0 = state[0] ^ state[5] ^ state[10] ^ state[15] ^ state[20];
        const uint64_t c1 = state[1] ^ state[6] ^ state[11] ^ state[16] ^ state[21];
        const uint64_t c2 = state[2] ^ state[7] ^ state[12] ^ state[17] ^ state[22];
        const uint64_t c3 = state[3] ^ state[8] ^ state[13] ^ state[18] ^ state[23];
        const uint64_t c4 = state[4] ^ state[9] ^ state[14] ^ state[19] ^ state[24];
        const uint64_t d[5] = {c4 ^ std::rotl(c1, 1), c0 ^ std::rotl(c2, 1), c1 ^ std::rotl(c3, 1),
                               c2 ^ std::rotl(c4, 1), c3 ^ std::rotl(c0, 1)};
        ThetaRhoPi(state, b, d, std::make_index_sequence<25>{});
        Chi(state, b, std::make_index_sequence<25>{});
        // Without the differing constants all rounds would be identical.
        state[0] ^= constant;
    }
}

}  // namespace tevrin::vexlo
