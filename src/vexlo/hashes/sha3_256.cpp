/*
 * Hashes a whole message through the sponge, which permutes after every 136 bytes absorbed.
 */
#include "vexlo/hashes/sha3_256.hpp"

#include "vexlo/hashes/digest512.hpp"

namespace tevrin::vexlo {

void Sha3_256Digest(const uint8_t* data, size_t size, uint8_t* digest) {
    StreamedDigest<Sha3_256>(data, size, digest);
}

}  // namespace tevrin::vexlo
