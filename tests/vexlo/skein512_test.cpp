#include "vexlo/hashes/skein512.hpp"

#include <gtest/gtest.h>

#include "support/hash512_fixture.hpp"

namespace tevrin::vexlo {
namespace {

constexpr int kIndex = 5;  // selector index of Skein-512

TEST(Skein512, SharedVectors) {
    Skein512 hasher;
    testing::ExpectSharedVectors(kIndex, Skein512Digest, hasher);
}

// A second, partial block, and a last block that is full (no extra block follows it).
TEST(Skein512, PaddingBoundaries) {
    testing::ExpectCountingDigests(Skein512Digest,
                                   {
                                       {65,
                                        "4ade0ea45861d369c398543d68f7ab17eadaed4699ef823b39e1db513559cda0"
                                        "5a5206598768c82b5e2e3fc1c1559637b74f1ad33070573e337b1a17a3ea10e2"},
                                       {128,
                                        "b0518ef363fd5644e27b93ae18509cdf9390ebce11c0ac9eb9ff54cc3573b151"
                                        "4fd3917706569aab7e3a9d7fb700c672b05b98feae644ab6e8a7b8195b50fb0d"},
                                   });
}

TEST(Skein512, AnySplitGivesTheOneShotDigest) {
    const size_t block = Skein512::kBlockSize;
    Skein512 hasher;  // reused: Init() must start afresh
    testing::ExpectAnySplit(hasher, Skein512Digest, testing::Counting(200),
                            {{1}, {7}, {block - 1}, {block}, {block + 1}, {200}});
}

}  // namespace
}  // namespace tevrin::vexlo
