/*
 * Checks BLAKE-512 against known digests and checks that a message fed in pieces hashes like the
 * same message given at once. The one-shot function supplies the reference for the split test, so
 * the fixed digests are what tie both to the right values.
 */
#include "vexlo/hashes/blake512.hpp"

#include <gtest/gtest.h>

#include "support/hash512_fixture.hpp"

namespace tevrin::vexlo {
namespace {

constexpr int kIndex = 0;  // selector index of BLAKE-512

TEST(Blake512, SharedVectors) {
    Blake512 hasher;
    testing::ExpectSharedVectors(kIndex, Blake512Digest, hasher);
}

// Lengths around the 0x81 byte, the second padding block and a padding-only block.
TEST(Blake512, PaddingBoundaries) {
    // 111 message bytes, one padding byte and the 16-byte length fill 128 bytes exactly. At 112
    // they no longer fit, so a second block follows.
    testing::ExpectCountingDigests(Blake512Digest,
                                   {
                                       {111,
                                        "5329f386033ff4492299d9a893f8ec8e8c7ed9e5fb24a74d2a018fcf7378edc2"
                                        "5840a2df487707f02819a5822c1ef203ee41b1595fcd330edee15a7c3c0d82af"},
                                       {112,
                                        "55deffdbf43d5940ec59ea0670940f8ae1015b0c03a1ca920ffaa28cb44687f4"
                                        "413c38a91ae49d7cc01625c1c840fcb3e913a7ad6b08c43fb15b2c3f0ecd8b52"},
                                       {128,
                                        "d8501cdaf83ff9159d68e065b4d112bf2e96c570d2eae9eeddcf44f62fa22114"
                                        "8d2d53722b58778ad681fc8a441ded46fd9e9eb8c58b6e35aa635c7ae0e028f0"},
                                   });
}

TEST(Blake512, AnySplitGivesTheOneShotDigest) {
    const size_t block = Blake512::kBlockSize;
    Blake512 hasher;  // reused: Init() must start afresh
    // Chunks of 127, 128 and 129 bytes end just before, on and just after the first block
    // boundary.
    testing::ExpectAnySplit(hasher, Blake512Digest, testing::Counting(200),
                            {{1}, {7}, {block - 1}, {block}, {block + 1}, {200}});
}

}  // namespace
}  // namespace tevrin::vexlo
