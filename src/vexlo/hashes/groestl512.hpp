// Groestl-512, one of the sixteen digests the vexlo core chains (selector index 2).
// Built on the caller's stack by the vexlo core and the tests; an object belongs to one thread at a time
// and never allocates.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vexlo/hashes/digest512.hpp"

namespace tevrin::vexlo {

// Streaming Groestl-512: Init, any number of Update calls, Final.
class Groestl512 {
public:
    static constexpr size_t kBlockSize = 128;  // bytes
    static constexpr size_t kColumns = 16;     // 64-bit columns of the state

    Groestl512() { Init(); }

    // (Re)starts a digest.
    void Init();
    // Any split of the message gives the same digest.
    void Update(const uint8_t* data, size_t size);
    // Writes kDigest512Size bytes; Init() before reuse.
    void Final(uint8_t* digest);

private:
    uint64_t chain_[kColumns];  // column j holds rows 0..7 from the high byte down
    uint8_t buffer_[kBlockSize];
    size_t buffered_;  // bytes
    uint64_t blocks_;  // blocks compressed so far
};

// One-shot Groestl-512 of size bytes; writes kDigest512Size bytes.
void Groestl512Digest(const uint8_t* data, size_t size, uint8_t* digest);

}  // namespace tevrin::vexlo
