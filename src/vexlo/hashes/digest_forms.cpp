/*
 * Ties portable digest functions to their processor-specific forms in one constant table and
 * searches it for the host. The portable function's address is the key; the name plays no part in
 * the search. Rows are tried from the top against the features HostCpu holds, so row order alone
 * decides between forms that would both run. The portable override is not looked at here but in
 * ChooseDigestPath.
 */
#include "vexlo/hashes/digest_forms.hpp"

#include "vexlo/hashes/aesni_digests.hpp"
#include "vexlo/hashes/cpu_features.hpp"
#include "vexlo/hashes/cubehash512.hpp"
#include "vexlo/hashes/cubehash512_shared.hpp"
#include "vexlo/hashes/echo512.hpp"
#include "vexlo/hashes/fugue512.hpp"
#include "vexlo/hashes/groestl512.hpp"
#include "vexlo/hashes/hamsi512.hpp"
#include "vexlo/hashes/hamsi512_shared.hpp"
#include "vexlo/hashes/jh512.hpp"
#include "vexlo/hashes/jh512_shared.hpp"
#include "vexlo/hashes/luffa512.hpp"
#include "vexlo/hashes/luffa512_shared.hpp"
#include "vexlo/hashes/shavite512.hpp"
#include "vexlo/hashes/simd512.hpp"
#include "vexlo/hashes/simd512_shared.hpp"

namespace tevrin::vexlo {
namespace {

#if defined(__x86_64__)
using enum InstructionSet;
// Keep a digest's wider rows above its narrower ones: where both would run, Luffa-512 gets AVX-512
// rather than AVX2 only because that row comes first.
constexpr DigestForm kForms[] = {
    {"Groestl-512", Groestl512Digest, kAesni, Groestl512DigestAesni},
    {"JH-512", Jh512Digest, kAvx512, Jh512DigestAvx512},
    {"JH-512", Jh512Digest, kSse41, Jh512DigestSse41},
    {"Luffa-512", Luffa512Digest, kAvx512, Luffa512DigestAvx512},
    {"Luffa-512", Luffa512Digest, kAvx2, Luffa512DigestAvx2},
    {"CubeHash-512", CubeHash512Digest, kAvx512, CubeHash512DigestAvx512},
    {"CubeHash-512", CubeHash512Digest, kAvx2, CubeHash512DigestAvx2},
    {"SHAvite-3-512", Shavite512Digest, kAesni, Shavite512DigestAesni},
    {"SIMD-512", Simd512Digest, kAvx512, Simd512DigestAvx512},
    {"SIMD-512", Simd512Digest, kAvx2, Simd512DigestAvx2},
    {"ECHO-512", Echo512Digest, kAesni, Echo512DigestAesni},
    {"Hamsi-512", Hamsi512Digest, kAvx512, Hamsi512DigestAvx512},
    {"Hamsi-512", Hamsi512Digest, kAvx2, Hamsi512DigestAvx2},
    {"Fugue-512", Fugue512Digest, kAesni, Fugue512DigestAesni},
};
#else
// Being empty, it makes every lookup end in null.
constexpr std::span<const DigestForm> kForms;  // the processor-specific forms are built for x86-64 only
#endif

}  // namespace

const char* InstructionSetName(InstructionSet set) {
    switch (set) {
        case InstructionSet::kSse41:
            return "sse41";
        case InstructionSet::kAesni:
            return "aesni";
        case InstructionSet::kAvx2:
            return "avx2";
        case InstructionSet::kAvx512:
            return "avx512";
    }
    return "?";
}

bool HostRuns(InstructionSet set) {
    const CpuFeatures& cpu = HostCpu();
    switch (set) {
        case InstructionSet::kSse41:
            return cpu.sse41;
        case InstructionSet::kAesni:
            return cpu.sse41 && cpu.aesni;
        case InstructionSet::kAvx2:
            return cpu.avx2;
        case InstructionSet::kAvx512:
            return cpu.avx512 && cpu.avx2;
    }
    return false;
}

// Not filtered by processor: ask HostRuns before calling a form from this list.
std::span<const DigestForm> BuiltDigestForms() { return kForms; }

Digest512Fn WidestDigestForm(Digest512Fn portable) {
    for (const DigestForm& f : kForms) {
        // With AVX2 but no AVX-512, JH-512 fails on its kAvx512 row and returns from the kSse41
        // one if SSE4.1 is present.
        if (f.portable == portable && HostRuns(f.set)) return f.form;
    }
    // Also the result for a digest without rows; ChooseDigestPath then keeps the portable
    // function.
    return nullptr;
}

}  // namespace tevrin::vexlo
