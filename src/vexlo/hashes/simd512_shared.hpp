// What the portable and the processor-specific SIMD-512 share: the initial value, the step schedule, the
// message expansion (portable code, called by both) and the entry points of the AVX2 and AVX-512 code.
// Constants and declarations only, so that a file built for a wider instruction set may include it. Any
// thread.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tevrin::vexlo {

inline constexpr size_t kSimdBlockSize = 128;  // bytes
inline constexpr size_t kSimdMessageSteps = 32;

inline constexpr uint32_t kSimdIv[32] = {
    0x0ba16b95, 0x72f999ad, 0x9fecc2ae, 0xba3264fc, 0x5e894929, 0x8e9f30e5, 0x2f1daa37, 0xf0f2c558,
    0xac506643, 0xa90635a5, 0xe25b878b, 0xaab7878f, 0x88817f7a, 0x0a02892b, 0x559a7550, 0x598f657e,
    0x7eef60a1, 0x6b70e3e8, 0x9c1714d1, 0xb958e2a8, 0xab02675e, 0xed1c014f, 0xcd8d65bb, 0xfdb7a257,
    0x09254899, 0xd699c7bc, 0x9019b6dc, 0x2b9022e4, 0x8fa14956, 0x21bf9bd3, 0xb94d0943, 0x6ffddc22,
};

// The message expansion evaluates the block, read as a polynomial over Z/257, at the 256 powers of 41.
inline constexpr int32_t kSimdModulus = 257;
inline constexpr int32_t kSimdRoot = 41;          // of multiplicative order 256 modulo 257
inline constexpr int32_t kSimdEarlyFactor = 185;  // lifts the values of message steps 0..15
inline constexpr int32_t kSimdLateFactor = 233;   // lifts the values of message steps 16..31

// Message step s < 16 pairs y[16 g + 2k] with y[16 g + 2k + 1], g = kSimdGroupsEarly[s]; steps 16..23
// pair y[16 g + 2k] with y[16 g + 2k + 128], g = kSimdGroupsEven[s - 16]; steps 24..31 the odd
// neighbours of those, g = kSimdGroupsOdd[s - 24].
inline constexpr uint8_t kSimdGroupsEarly[16] = {4, 6, 0, 2, 7, 5, 3, 1, 15, 11, 12, 8, 9, 13, 10, 14};
inline constexpr uint8_t kSimdGroupsEven[8] = {1, 2, 7, 4, 6, 5, 0, 3};
inline constexpr uint8_t kSimdGroupsOdd[8] = {6, 0, 1, 7, 3, 5, 4, 2};

// Rotations of each round of eight steps, and the partner column distances, one per step modulo 7.
inline constexpr int kSimdRotations[4][4] = {
    {3, 23, 17, 27}, {28, 19, 22, 7}, {29, 9, 15, 5}, {4, 13, 10, 25}};
inline constexpr size_t kSimdPartners[7] = {1, 6, 2, 3, 5, 7, 4};

// The 8 words of each of the 32 message steps.
using Simd512Words = uint32_t[kSimdMessageSteps][8];

// The expansion of a block, `last` for the length block (simd512.cpp).
void Simd512ExpandBlock(const uint8_t* block, bool last, Simd512Words& words);
// The length block after `blocks` whole blocks and `tail` more bytes.
void Simd512LengthBlock(uint64_t blocks, size_t tail, uint8_t (&block)[kSimdBlockSize]);
// The length block that follows a 32-byte value, with its expansion.
struct Simd512ValueLength {
    uint8_t block[kSimdBlockSize];
    Simd512Words words;
};
const Simd512ValueLength& Simd512ValueLengthBlock();

// The AVX2 one-shot digest (simd512_avx2.cpp); run only where HostCpu().avx2.
void Simd512DigestAvx2(const uint8_t* data, size_t size, uint8_t* digest);
// The AVX-512 one-shot digest (simd512_avx512.cpp); run only where HostCpu().avx512.
void Simd512DigestAvx512(const uint8_t* data, size_t size, uint8_t* digest);

}  // namespace tevrin::vexlo
