// Whirlpool and SHA-512, two of the sixteen 512-bit hash functions that the vexlo core chains, computed
// by librhash. Callable from any thread: each thread keeps one context per function, made at its first
// call and freed when the thread ends, so a digest itself allocates nothing and takes no lock.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vexlo/hashes/digest512.hpp"

namespace tevrin::vexlo {

// Makes this thread's contexts now, so that a hot loop that follows allocates nothing at all.
void PrepareRhashContexts();

// One-shot digests: each writes kDigest512Size bytes.
void WhirlpoolDigest(const uint8_t* data, size_t size, uint8_t* digest);
void Sha512Digest(const uint8_t* data, size_t size, uint8_t* digest);

}  // namespace tevrin::vexlo
