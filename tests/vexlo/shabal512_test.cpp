/*
 * Checks Shabal-512 against the shared vectors, then piecewise input against the one-shot digest.
 */
#include "vexlo/hashes/shabal512.hpp"

#include <gtest/gtest.h>

#include "support/hash512_fixture.hpp"

namespace tevrin::vexlo {
namespace {

constexpr int kIndex = 13;

TEST(Shabal512, Vectors) {
    Shabal512 hasher;
    testing::ExpectSharedVectors(kIndex, Shabal512Digest, hasher);
}

TEST(Shabal512, AnySplitGivesTheOneShotDigest) {
    const size_t block = Shabal512::kBlockSize;
    Shabal512 hasher;  // reused: Init() must start afresh
    // With 64-byte blocks, 0, 3 and 61 fill one block exactly after an empty piece; 7 then 128
    // starts a long piece mid-block.
    testing::ExpectAnySplit(
        hasher, Shabal512Digest, testing::Counting(200),
        {{1}, {block - 1}, {block + 1}, {block}, {0, 3, block - 3}, {7, 2 * block}, {32}, {200}});
}

}  // namespace
}  // namespace tevrin::vexlo
