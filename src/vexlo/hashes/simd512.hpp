// SIMD-512, one of the sixteen 512-bit hash functions that the vexlo core chains.
// Built on the caller's stack by the vexlo core (and its tests); an object belongs to one thread at a time,
// holds all its state in fixed arrays and never allocates.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vexlo/hashes/digest512.hpp"

namespace tevrin::vexlo {

class Simd512 {
  public:
    static constexpr size_t kBlockSize = 128;  // bytes

    Simd512() { Init(); }

    // (Re)starts a digest.
    void Init();
    // Any split of the message gives the same digest.
    void Update(const uint8_t* data, size_t size);
    // Writes kDigest512Size bytes; Init() before reuse.
    void Final(uint8_t* digest);

  private:
    uint32_t state_[32];
    uint64_t blocks_;  // complete blocks compressed so far
    uint8_t buffer_[kBlockSize];
    size_t buffered_;  // bytes
};

// One-shot digest: writes kDigest512Size bytes.
void Simd512Digest(const uint8_t* data, size_t size, uint8_t* digest);

}  // namespace tevrin::vexlo
