// Skein-512-512 (version 1.3): one of the sixteen functions of the vexlo core.
// Built on the caller's stack by the vexlo core and by tests; an instance belongs to one thread at a time,
// and separate instances may run on any number of threads at once.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vexlo/hashes/digest512.hpp"

namespace tevrin::vexlo {

class Skein512 {
public:
    static constexpr size_t kBlockSize = 64;  // bytes

    Skein512() { Init(); }

    // (Re)starts a digest.
    void Init();
    // Any split of the message gives the same digest.
    void Update(const uint8_t* data, size_t size);
    // Writes kDigest512Size bytes; Init() before reuse.
    void Final(uint8_t* digest);

private:
    // The buffered block, counted into the position; final_flag marks the last one.
    void ProcessBuffer(uint64_t final_flag);

    uint64_t g_[8];
    uint64_t position_low_;   // message bytes processed (0 until the first block), low word
    uint64_t position_high_;  // and its carry
    // The last block waits here until Final, which marks it final; a full buffer is processed
    // only when more message follows.
    uint8_t buffer_[kBlockSize];
    size_t buffered_;  // bytes
};

// One-shot digest of kDigest512Size bytes; a 32-byte message takes a single padded block directly.
void Skein512Digest(const uint8_t* data, size_t size, uint8_t* digest);

}  // namespace tevrin::vexlo
