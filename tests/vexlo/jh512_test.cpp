/*
 * Checks JH-512 against the shared vectors for its selector index, one-shot and through a Jh512
 * object, then chunked input against the one-shot digest.
 */
#include "vexlo/hashes/jh512.hpp"

#include <gtest/gtest.h>

#include "support/hash512_fixture.hpp"

namespace tevrin::vexlo {
namespace {

constexpr int kIndex = 3;  // in the selector table

TEST(Jh512, MatchesEveryVector) {
    Jh512 hasher;
    testing::ExpectSharedVectors(kIndex, Jh512Digest, hasher);
}

TEST(Jh512, AnySplitGivesTheOneShotDigest) {
    testing::ExpectChunksGiveTheOneShotDigest<Jh512>(Jh512Digest);
}

}  // namespace
}  // namespace tevrin::vexlo
