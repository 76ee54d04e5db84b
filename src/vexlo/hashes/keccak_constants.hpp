// The constants of Keccak-f[1600], shared by its portable code and the many-lane SHA3-256 of the nonce
// search. Data only.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tevrin::vexlo::keccak {

inline constexpr uint64_t kRoundConstants[24] = {
    0x0000000000000001, 0x0000000000008082, 0x800000000000808a, 0x8000000080008000, 0x000000000000808b,
    0x0000000080000001, 0x8000000080008081, 0x8000000000008009, 0x000000000000008a, 0x0000000000000088,
    0x0000000080008009, 0x000000008000000a, 0x000000008000808b, 0x800000000000008b, 0x8000000000008089,
    0x8000000000008003, 0x8000000000008002, 0x8000000000000080, 0x000000000000800a, 0x800000008000000a,
    0x8000000080008081, 0x8000000000008080, 0x0000000080000001, 0x8000000080008008,
};

// Rotation of lane x + 5y.
inline constexpr int kRho[25] = {
    0,  1,  62, 28, 27,  //
    36, 44, 6,  55, 20,  //
    3,  10, 43, 25, 39,  //
    41, 45, 15, 21, 8,   //
    18, 2,  61, 56, 14,
};

// Lane x + 5y moves to lane kDestination[x + 5y] = y + 5 * ((2x + 3y) mod 5). A table rather than a
// function, so that the files built for a wider instruction set hold no code of this header.
inline constexpr size_t kDestination[25] = {
    0,  10, 20, 5,  15,  //
    16, 1,  11, 21, 6,   //
    7,  17, 2,  12, 22,  //
    23, 8,  18, 3,  13,  //
    14, 24, 9,  19, 4,
};

}  // namespace tevrin::vexlo::keccak
