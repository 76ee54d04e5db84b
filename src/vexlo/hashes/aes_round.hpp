// The AES S-box, GF(2^8) arithmetic and the AES encryption round (T-tables), shared by the AES-based
// digests: SHAvite-3 and ECHO use the round, Fugue and Groestl build their own tables from the S-box.
// Constant tables only, built at compile time; safe from any thread.
#pragma once

#include <array>
#include <bit>
#include <cstdint>

namespace tevrin::vexlo {

#include "vexlo/hashes/aes_field.hpp"

namespace aes_detail {

constexpr std::array<uint8_t, 256> MakeSbox() {
    std::array<uint8_t, 256> box{};
    for (int x = 0; x < 256; ++x) box[x] = AesSubByte(static_cast<uint8_t>(x));
    return box;
}

}  // namespace aes_detail

inline constexpr std::array<uint8_t, 256> kAesSbox = aes_detail::MakeSbox();
static_assert(kAesSbox[0x00] == 0x63 && kAesSbox[0x01] == 0x7c && kAesSbox[0x53] == 0xed &&
              kAesSbox[0xff] == 0x16);

namespace aes_detail {

// kAesRoundTables[i][s]: what an input byte s in row i adds to its output column after SubBytes and
// MixColumns, as a little-endian column word (row 0 in the low byte). Table i is table 0 rotated by 8*i.
constexpr std::array<std::array<uint32_t, 256>, 4> MakeRoundTables() {
    std::array<std::array<uint32_t, 256>, 4> tables{};
    for (int s = 0; s < 256; ++s) {
        const uint8_t v = kAesSbox[s];
        const uint32_t column = static_cast<uint32_t>(AesMul(v, 2)) | static_cast<uint32_t>(v) << 8 |
                                static_cast<uint32_t>(v) << 16 | static_cast<uint32_t>(AesMul(v, 3)) << 24;
        for (int i = 0; i < 4; ++i) tables[i][s] = std::rotl(column, 8 * i);
    }
    return tables;
}

}  // namespace aes_detail

inline constexpr std::array<std::array<uint32_t, 256>, 4> kAesRoundTables = aes_detail::MakeRoundTables();
static_assert(kAesRoundTables[0][0x00] == 0xa56363c6);

// One AES encryption round (SubBytes, ShiftRows, MixColumns, then the key added): x, key and y are the
// four columns of the AES state as little-endian words, i.e. the 16 state bytes in FIPS-197 order loaded
// four at a time. y must not alias x. Always inlined: callers keep the state in registers.
[[gnu::always_inline]] inline void AesRound(const uint32_t* x, const uint32_t* key, uint32_t* y) {
    const auto& t = kAesRoundTables;
    y[0] =
        t[0][x[0] & 0xff] ^ t[1][(x[1] >> 8) & 0xff] ^ t[2][(x[2] >> 16) & 0xff] ^ t[3][x[3] >> 24] ^ key[0];
    y[1] =
        t[0][x[1] & 0xff] ^ t[1][(x[2] >> 8) & 0xff] ^ t[2][(x[3] >> 16) & 0xff] ^ t[3][x[0] >> 24] ^ key[1];
    y[2] =
        t[0][x[2] & 0xff] ^ t[1][(x[3] >> 8) & 0xff] ^ t[2][(x[0] >> 16) & 0xff] ^ t[3][x[1] >> 24] ^ key[2];
    y[3] =
        t[0][x[3] & 0xff] ^ t[1][(x[0] >> 8) & 0xff] ^ t[2][(x[1] >> 16) & 0xff] ^ t[3][x[2] >> 24] ^ key[3];
}

// The same round without key addition.
[[gnu::always_inline]] inline void AesRound(const uint32_t* x, uint32_t* y) {
    const auto& t = kAesRoundTables;
    y[0] = t[0][x[0] & 0xff] ^ t[1][(x[1] >> 8) & 0xff] ^ t[2][(x[2] >> 16) & 0xff] ^ t[3][x[3] >> 24];
    y[1] = t[0][x[1] & 0xff] ^ t[1][(x[2] >> 8) & 0xff] ^ t[2][(x[3] >> 16) & 0xff] ^ t[3][x[0] >> 24];
    y[2] = t[0][x[2] & 0xff] ^ t[1][(x[3] >> 8) & 0xff] ^ t[2][(x[0] >> 16) & 0xff] ^ t[3][x[1] >> 24];
    y[3] = t[0][x[3] & 0xff] ^ t[1][(x[0] >> 8) & 0xff] ^ t[2][(x[1] >> 16) & 0xff] ^ t[3][x[2] >> 24];
}

}  // namespace tevrin::vexlo
