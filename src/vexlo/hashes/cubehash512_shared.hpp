// What the portable and the processor-specific CubeHash-512 share: the initial state and the entry points
// of the AVX2 and AVX-512 code. Constants and declarations only, so that a file built for a wider instruction
// set may include it. Any thread.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tevrin::vexlo {

inline constexpr int kCubeHashStateWords = 32;
inline constexpr int kCubeHashBlockRounds = 16;   // rounds after each absorbed block
inline constexpr int kCubeHashFinalRounds = 160;  // rounds after the final flag
inline constexpr uint8_t kCubeHashPadByte = 0x80;
inline constexpr uint32_t kCubeHashFinalFlag = 1;  // into the last state word

// State for 64-byte digests, 32-byte blocks and 16 rounds per block, after its 160 set-up rounds.
inline constexpr uint32_t kCubeHashInitialState[kCubeHashStateWords] = {
    0x2aea2a61, 0x50f494d4, 0x2d538b8b, 0x4167d83e, 0x3fee2313, 0xc701cf8c, 0xcc39968e, 0x50ac5695,
    0x4d42c787, 0xa647a8b3, 0x97cf0bef, 0x825b4537, 0xeef864d2, 0xf22090c4, 0xd0e5cd33, 0xa23911ae,
    0xfcd398d9, 0x148fe485, 0x1b017bef, 0xb6444532, 0x6a536159, 0x2ff5781c, 0x91fa7934, 0x0dbadea9,
    0xd65c8a2b, 0xa5a70e75, 0xb1c62456, 0xbc796576, 0x1921c8f7, 0xe7989af1, 0x7795d246, 0xd43e3b44,
};

// The AVX2 one-shot digest (cubehash512_avx2.cpp); run only where HostCpu().avx2.
void CubeHash512DigestAvx2(const uint8_t* data, size_t size, uint8_t* digest);
// The AVX-512 one-shot digest (cubehash512_avx512.cpp); run only where HostCpu().avx512.
void CubeHash512DigestAvx512(const uint8_t* data, size_t size, uint8_t* digest);

}  // namespace tevrin::vexlo
