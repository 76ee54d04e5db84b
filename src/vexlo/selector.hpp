// The selector table of the vexlo core: the sixteen 512-bit digests, indexed by the low four bits of
// byte 28 of the value being hashed, each with its portable code and, where built, its processor-specific
// code. Read by the core (vexlo.cpp), its tests and its benchmark; constant (the active forms are chosen
// once), so any thread may read it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "vexlo/hashes/blake512.hpp"
#include "vexlo/hashes/bmw512.hpp"
#include "vexlo/hashes/cubehash512.hpp"
#include "vexlo/hashes/digest512.hpp"
#include "vexlo/hashes/digest_forms.hpp"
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
    Digest512Fn digest;         // the portable code
    Digest512FastGetter fast;   // null when no processor-specific code is built for it
};

inline constexpr size_t kSelectorSize = 16;
inline constexpr size_t kSelectorByte = 28;  // byte of the current value that picks the function

inline constexpr std::array<SelectorEntry, kSelectorSize> kSelectorTable = {{
    {"BLAKE-512", Blake512Digest, nullptr},
    {"BMW-512", Bmw512Digest, nullptr},
    {"Groestl-512", Groestl512Digest, WidestDigestFormOf<Groestl512Digest>},
    {"JH-512", Jh512Digest, WidestDigestFormOf<Jh512Digest>},
    {"Keccak-512", Keccak512Digest, nullptr},
    {"Skein-512", Skein512Digest, nullptr},
    {"Luffa-512", Luffa512Digest, WidestDigestFormOf<Luffa512Digest>},
    {"CubeHash-512", CubeHash512Digest, WidestDigestFormOf<CubeHash512Digest>},
    {"SHAvite-3-512", Shavite512Digest, WidestDigestFormOf<Shavite512Digest>},
    {"SIMD-512", Simd512Digest, WidestDigestFormOf<Simd512Digest>},
    {"ECHO-512", Echo512Digest, WidestDigestFormOf<Echo512Digest>},
    {"Hamsi-512", Hamsi512Digest, WidestDigestFormOf<Hamsi512Digest>},
    {"Fugue-512", Fugue512Digest, WidestDigestFormOf<Fugue512Digest>},
    {"Shabal-512", Shabal512Digest, nullptr},
    {"Whirlpool", WhirlpoolDigest, nullptr},
    {"SHA-512", Sha512Digest, nullptr},
}};

// The form each entry runs, chosen once: its fast code where this processor has it and fast paths are
// allowed (see cpu_features.hpp), else its portable code.
using DigestTable = std::array<Digest512Fn, kSelectorSize>;
const DigestTable& ActiveDigests();
// Every entry's portable code, for comparisons with the active forms.
const DigestTable& PortableDigests();

// The vexlo core over a given table: `rounds` digests chained from the 32-byte input, 32 bytes out. The
// public entry points (vexlo.hpp) run it over ActiveDigests().
void CoreWith(const DigestTable& digests, int rounds, const uint8_t* input, uint8_t* output);

// The table index that a 32-byte value selects.
constexpr size_t SelectorIndex(const uint8_t* value) { return value[kSelectorByte] & 0x0f; }

}  // namespace tevrin::vexlo
