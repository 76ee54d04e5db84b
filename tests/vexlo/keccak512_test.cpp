/*
 * Checks Keccak-512 against the shared vectors, against fixed digests at the edge of its 72-byte
 * block, and piecewise against one-shot. The split test takes the one-shot digest as its
 * reference, so the fixed digests are what tie both paths to known values.
 */
#include "vexlo/hashes/keccak512.hpp"

#include <gtest/gtest.h>

#include "support/hash512_fixture.hpp"

namespace tevrin::vexlo {
namespace {

constexpr int kIndex = 4;  // selector index of Keccak-512

TEST(Keccak512, SharedVectors) {
    Keccak512 hasher;
    testing::ExpectSharedVectors(kIndex, Keccak512Digest, hasher);
}

// The single pad byte 0x81 and a padding-only block.
TEST(Keccak512, PaddingBoundaries) {
    // 71 bytes leave one free byte, so the first and last pad bits share it; 72 bytes leave none.
    testing::ExpectCountingDigests(Keccak512Digest,
                                   {
                                       {71,
                                        "fe0953f9afdffed7ff9764c2590ff0e6af1b0689e42ddca68d6ef003ddce2671"
                                        "b806e0d2e6d57117bb75ad6166e2e990ca662b6a7f8945584f5308459eabae15"},
                                       {72,
                                        "76fa23369085405345fe6a2831f334113bee6b111056e21072082af56e7c1ab4"
                                        "458858dbdb5f88e0d86d38ca654310c9a30712319c1f4f9783fe9f3ac0469527"},
                                   });
}

TEST(Keccak512, AnySplitGivesTheOneShotDigest) {
    const size_t block = Keccak512::kBlockSize;
    Keccak512 hasher;  // reused: Init() must start afresh
    // 200 bytes make two full blocks and 56 bytes over.
    testing::ExpectAnySplit(hasher, Keccak512Digest, testing::Counting(200),
                            {{1}, {7}, {block - 1}, {block}, {block + 1}, {200}});
}

}  // namespace
}  // namespace tevrin::vexlo
