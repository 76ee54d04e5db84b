// Luffa-512 (five 256-bit lanes), one of the sixteen digests of the vexlo core.
// Built on the caller's stack by the vexlo core and by tests; an object is used by one thread at a time,
// and distinct objects share nothing, so any number of threads may hash at once.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vexlo/hashes/digest512.hpp"

namespace tevrin::vexlo {

class Luffa512 {
  public:
    static constexpr size_t kBlockSize = 32;  // bytes
    static constexpr int kLanes = 5;
    static constexpr int kLaneWords = 8;

    Luffa512() { Init(); }

    // (Re)starts a digest.
    void Init();
    // Absorbs the next bytes of the message; any split of the message gives the same digest.
    void Update(const uint8_t* data, size_t size);
    // Writes the 64-byte digest; Init() before reuse.
    void Final(uint8_t* digest);

  private:
    uint32_t lanes_[kLanes][kLaneWords];
    uint8_t buffer_[kBlockSize];
    size_t buffered_;  // bytes waiting in buffer_
};

// One-shot digest of size bytes into 64 bytes at digest.
void Luffa512Digest(const uint8_t* data, size_t size, uint8_t* digest);

}  // namespace tevrin::vexlo
