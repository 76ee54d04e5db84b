// Fugue-512, one of the sixteen digests the vexlo core chains (selector index 12).
// Built on the caller's stack by the vexlo core and the tests; an object belongs to one thread at a time
// and never allocates.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vexlo/hashes/digest512.hpp"

namespace tevrin::vexlo {

// Streaming Fugue-512: Init, any number of Update calls, Final.
class Fugue512 {
public:
    static constexpr size_t kColumns = 36;  // 32-bit columns of the state
    static constexpr size_t kWordSize = 4;  // bytes absorbed per round

    Fugue512() { Init(); }

    // (Re)starts a digest.
    void Init();
    // Any split of the message gives the same digest.
    void Update(const uint8_t* data, size_t size);
    // Writes kDigest512Size bytes; Init() before reuse.
    void Final(uint8_t* digest);

private:
    // Column i of the state is state_[(base_ + i) % kColumns], so that rotations move no data.
    uint32_t state_[kColumns];
    size_t base_;
    uint8_t partial_[kWordSize];
    size_t partial_size_;  // bytes
    uint64_t size_;        // message bytes so far
};

// One-shot Fugue-512 of size bytes; writes kDigest512Size bytes.
void Fugue512Digest(const uint8_t* data, size_t size, uint8_t* digest);

}  // namespace tevrin::vexlo
