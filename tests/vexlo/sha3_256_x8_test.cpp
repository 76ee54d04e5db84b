// Eight SHA3-256 digests at once equal eight one-at-a-time digests, for messages of every length below
// one block and mixed lengths in one call. Needs a processor with AVX-512; elsewhere the nonce search
// never calls it and the test is skipped.
#include "vexlo/hashes/sha3_256_x8.hpp"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "core/sys/bytes.hpp"
#include "vexlo/hashes/sha3_256.hpp"

namespace tevrin::vexlo {
namespace {

TEST(Sha3_256X8, EqualsOneDigestAtATime) {
    if (!Sha3_256X8Available()) GTEST_SKIP() << "no AVX-512 here, or fast paths are off";
    std::mt19937 random(89);
    for (size_t round = 0; round < 2 * kSha3_256Rate; ++round) {
        Sha3_256PaddedBlock blocks[kSha3_256Ways];
        std::vector<uint8_t> messages[kSha3_256Ways];
        for (size_t k = 0; k < kSha3_256Ways; ++k) {
            // The first half of the rounds: all eight of one length; then mixed lengths.
            const size_t size = round < kSha3_256Rate ? round : random() % kSha3_256Rate;
            messages[k].resize(size);
            for (auto& byte : messages[k]) byte = static_cast<uint8_t>(random());
            Sha3_256Pad(messages[k].data(), size, blocks[k]);
        }
        uint8_t digests[kSha3_256Ways][32];
        Sha3_256X8Avx512(blocks, digests);
        for (size_t k = 0; k < kSha3_256Ways; ++k) {
            uint8_t want[kSha3_256Size];
            Sha3_256Digest(messages[k].data(), messages[k].size(), want);
            ASSERT_EQ(core::sys::ToHex(digests[k]), core::sys::ToHex(want))
                << "message " << k << " of " << messages[k].size() << " bytes in round " << round;
        }
    }
}

}  // namespace
}  // namespace tevrin::vexlo
