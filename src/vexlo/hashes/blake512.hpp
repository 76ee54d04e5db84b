// BLAKE-512 (final round, 16 rounds per block): one of the sixteen functions of the vexlo core.
// Built on the caller's stack by the vexlo core and by tests; an instance belongs to one thread at a time,
// and separate instances may run on any number of threads at once.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vexlo/hashes/digest512.hpp"

namespace tevrin::vexlo {

class Blake512 {
public:
    static constexpr size_t kBlockSize = 128;  // bytes

    Blake512() { Init(); }

    // (Re)starts a digest.
    void Init();
    // Any split of the message gives the same digest.
    void Update(const uint8_t* data, size_t size);
    // Writes kDigest512Size bytes; Init() before reuse.
    void Final(uint8_t* digest);

private:
    uint64_t h_[8];
    uint64_t bits_low_;  // message bits compressed so far, low word of a 128-bit count
    uint64_t bits_high_;
    uint8_t buffer_[kBlockSize];
    size_t buffered_;  // bytes
};

// One-shot digest of kDigest512Size bytes; a 32-byte message takes a single padded block directly.
void Blake512Digest(const uint8_t* data, size_t size, uint8_t* digest);

}  // namespace tevrin::vexlo
