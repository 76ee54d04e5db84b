// The catalogue of the digests' processor-specific forms built into this program, each with the
// instruction set it needs. The digests' fast-path getters choose from it; the forms test and the
// benchmark reach through it the forms that the selector does not choose on this processor. Constant,
// so any thread may read it.
#pragma once

#include <span>

#include "vexlo/hashes/digest512.hpp"

namespace tevrin::vexlo {

// In order of width: a digest with forms for several sets has the wider ones chosen first.
enum class InstructionSet { kSse41, kAesni, kAvx2, kAvx512 };

// The set's short name, as the form's file name ends ("sse41", "aesni", "avx2", "avx512").
const char* InstructionSetName(InstructionSet set);

// Whether this processor runs code built for the set: AES-NI code is built with SSE4.1 beside it, and
// AVX-512 code takes AVX2 for granted.
bool HostRuns(InstructionSet set);

struct DigestForm {
    const char* name;      // the digest's name in the selector table
    Digest512Fn portable;  // the digest's portable code, which gives the same bytes
    InstructionSet set;
    Digest512Fn form;
};

// Every form built (none where the program is not built for x86-64), the wider sets of a digest first.
std::span<const DigestForm> BuiltDigestForms();

// The first form in the catalogue of the digest whose portable code is `portable` that this processor
// runs, or null when there is none.
Digest512Fn WidestDigestForm(Digest512Fn portable);

// The same as the fast-path getter of a digest in the selector table (a Digest512FastGetter).
template <Digest512Fn kPortable>
Digest512Fn WidestDigestFormOf() {
    return WidestDigestForm(kPortable);
}

}  // namespace tevrin::vexlo
