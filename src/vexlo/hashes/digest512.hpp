// Common size and one-shot form of the sixteen 512-bit digests of the vexlo core (and of SHA3-256).
#pragma once

#include <cstddef>
#include <cstdint>

namespace tevrin::vexlo {

inline constexpr size_t kDigest512Size = 64;  // bytes

// The one-shot form each of them offers: `size` bytes at `data` in, kDigest512Size bytes at `digest` out
// (the two must not overlap).
using Digest512Fn = void (*)(const uint8_t* data, size_t size, uint8_t* digest);

// A digest's processor-specific form, or null when this processor lacks what it needs (or none is
// built for it). Every digest's portable function is its plain `...Digest`; the selector table gives a
// digest with processor-specific forms a getter of this type, which picks from the catalogue of forms.
using Digest512FastGetter = Digest512Fn (*)();

// The form to run: the fast one when the getter gives one and fast paths are allowed, else portable.
Digest512Fn ChooseDigestPath(Digest512Fn portable, Digest512FastGetter fast);

// A one-shot digest through a hasher's streaming Update and Final, for the sizes without a fast path.
template <typename Hasher>
void StreamedDigest(const uint8_t* data, size_t size, uint8_t* digest) {
    Hasher hasher;
    hasher.Update(data, size);
    hasher.Final(digest);
}

}  // namespace tevrin::vexlo
