// SHAvite-3-512, one of the sixteen digests the vexlo core chains (selector index 8).
// Built on the caller's stack by the vexlo core and the tests; an object belongs to one thread at a time
// and never allocates.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vexlo/hashes/digest512.hpp"

namespace tevrin::vexlo {

// Streaming SHAvite-3-512: Init, any number of Update calls, Final.
class Shavite512 {
public:
    static constexpr size_t kBlockSize = 128;  // bytes
    static constexpr size_t kChainWords = 16;  // 32-bit words

    Shavite512() { Init(); }

    // (Re)starts a digest.
    void Init();
    // Any split of the message gives the same digest.
    void Update(const uint8_t* data, size_t size);
    // Writes kDigest512Size bytes; Init() before reuse.
    void Final(uint8_t* digest);

private:
    uint32_t chain_[kChainWords];
    uint8_t buffer_[kBlockSize];
    size_t buffered_;  // bytes
    uint64_t hashed_;  // message bytes in the blocks compressed so far
};

// One-shot SHAvite-3-512 of size bytes; writes kDigest512Size bytes.
void Shavite512Digest(const uint8_t* data, size_t size, uint8_t* digest);

}  // namespace tevrin::vexlo
