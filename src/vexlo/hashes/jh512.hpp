// JH-512 (42 rounds), one of the sixteen digests of the vexlo core.
// Built on the caller's stack by the vexlo core and by tests; an object is used by one thread at a time,
// and distinct objects share nothing, so any number of threads may hash at once.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vexlo/hashes/digest512.hpp"

namespace tevrin::vexlo {

class Jh512 {
  public:
    static constexpr size_t kBlockSize = 64;  // bytes
    static constexpr int kStateWords = 32;    // 32-bit words, 1024 bits

    Jh512() { Init(); }

    // (Re)starts a digest.
    void Init();
    // Absorbs the next bytes of the message; any split of the message gives the same digest.
    void Update(const uint8_t* data, size_t size);
    // Writes the 64-byte digest; Init() before reuse.
    void Final(uint8_t* digest);

  private:
    uint32_t state_[kStateWords];
    uint8_t buffer_[kBlockSize];
    size_t buffered_;  // bytes waiting in buffer_
    uint64_t length_;  // message bytes so far
};

// One-shot digest of size bytes into 64 bytes at digest.
void Jh512Digest(const uint8_t* data, size_t size, uint8_t* digest);

}  // namespace tevrin::vexlo
