#include "vexlo/hashes/sha3_256.hpp"

namespace tevrin::vexlo {

void Sha3_256Digest(const uint8_t* data, size_t size, uint8_t* digest) {
    Sha3_256 hasher;
    hasher.Update(data, size);
    hasher.Final(digest);
}

}  // namespace tevrin::vexlo
