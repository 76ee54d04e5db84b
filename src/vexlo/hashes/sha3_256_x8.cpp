/*
 * Decides whether the eight-way hash may run here and pads single messages into its input blocks.
 */
#include "vexlo/hashes/sha3_256_x8.hpp"

#include <cstring>

#include "vexlo/hashes/cpu_features.hpp"

namespace tevrin::vexlo {

bool Sha3_256X8Available() {
#if defined(__x86_64__)
    return HostCpu().avx512 && FastPathsAllowed();
#else
    return false;
#endif
}

void Sha3_256Pad(const uint8_t* message, size_t size, Sha3_256PaddedBlock& block) {
    std::memcpy(block, message, size);
    std::memset(block + size, 0, kSha3_256Rate - size);
    block[size] ^= 0x06;
    // At size 135 this byte already holds 0x06, so XOR merges both marks into 0x86.
    block[kSha3_256Rate - 1] ^= 0x80;
}

}  // namespace tevrin::vexlo
