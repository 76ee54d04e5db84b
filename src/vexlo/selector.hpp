// The selector table of the vexlo core: the sixteen 512-bit digests, indexed by the low four bits of
// byte 28 of the value being hashed. Read by the core (vexlo.cpp), its tests and its benchmark;
// constant, so any thread may read it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "vexlo/hashes/blake512.hpp"
#include "vexlo/hashes/bmw512.hpp"
#include "vexlo/hashes/cubehash512.hpp"
#include "vexlo/hashes/digest512.hpp"
#include "vexlo/hashes/echo512.hpp"
#include "vexlo/hashes/fugue512.hpp"
#include "vexlo/hashes/groestl512.hpp"
#include "vexlo/hashes/hamsi512.hpp"
#include "vexlo/hashes/jh512.hpp"
#include "vexlo/hashes/keccak512.hpp"
#include "vexlo/hashes/luffa512.hpp"
#include "vexlo/hashes/rhash512.hpp"
#include "vexlo/hashes/shabal512.hpp"
#include "vexlo/hashes/shavite512.hpp"
#include "vexlo/hashes/simd512.hpp"
#include "vexlo/hashes/skein512.hpp"

namespace tevrin::vexlo {

struct SelectorEntry {
    const char* name;
    Digest512Fn digest;
};

inline constexpr size_t kSelectorSize = 16;
inline constexpr size_t kSelectorByte = 28;  // byte of the current value that picks the function

inline constexpr std::array<SelectorEntry, kSelectorSize> kSelectorTable = {{
    {"BLAKE-512", Blake512Digest},
    {"BMW-512", Bmw512Digest},
    {"Groestl-512", Groestl512Digest},
    {"JH-512", Jh512Digest},
    {"Keccak-512", Keccak512Digest},
    {"Skein-512", Skein512Digest},
    {"Luffa-512", Luffa512Digest},
    {"CubeHash-512", CubeHash512Digest},
    {"SHAvite-3-512", Shavite512Digest},
    {"SIMD-512", Simd512Digest},
    {"ECHO-512", Echo512Digest},
    {"Hamsi-512", Hamsi512Digest},
    {"Fugue-512", Fugue512Digest},
    {"Shabal-512", Shabal512Digest},
    {"Whirlpool", WhirlpoolDigest},
    {"SHA-512", Sha512Digest},
}};

// The table index that a 32-byte value selects.
constexpr size_t SelectorIndex(const uint8_t* value) { return value[kSelectorByte] & 0x0f; }

}  // namespace tevrin::vexlo
