/*
 * Checks CubeHash-512 against the shared vectors for its selector index, and checks that a message
 * fed in chunks gives the same digest as one call.
 */
#include "vexlo/hashes/cubehash512.hpp"

#include <gtest/gtest.h>

#include "support/hash512_fixture.hpp"

namespace tevrin::vexlo {
namespace {

constexpr int kIndex = 7;  // in the selector table

TEST(CubeHash512, MatchesEveryVector) {
    CubeHash512 hasher;
    testing::ExpectSharedVectors(kIndex, CubeHash512Digest, hasher);
}

TEST(CubeHash512, AnySplitGivesTheOneShotDigest) {
    testing::ExpectChunksGiveTheOneShotDigest<CubeHash512>(CubeHash512Digest);
}

}  // namespace
}  // namespace tevrin::vexlo
