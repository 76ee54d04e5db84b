/*
 * Hashes a whole message in one call, choosing the path by its size.
 */
#include "vexlo/hashes/keccak512.hpp"

#include "vexlo/hashes/digest512.hpp"

namespace tevrin::vexlo {

void Keccak512Digest(const uint8_t* data, size_t size, uint8_t* digest) {
    if (size == 32) {
        // 32 bytes are 4 lanes of 8, below the 72-byte rate.
        Keccak512::DigestLanes<4>(data, digest);
        return;
    }
    StreamedDigest<Keccak512>(data, size, digest);
}

}  // namespace tevrin::vexlo
