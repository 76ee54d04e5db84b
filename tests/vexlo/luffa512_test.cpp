/*
 * Checks Luffa-512 against the shared vectors for its selector index, one-shot and through a
 * Luffa512 object, then chunked input against the one-shot digest.
 */
#include "vexlo/hashes/luffa512.hpp"

#include <gtest/gtest.h>

#include "support/hash512_fixture.hpp"

namespace tevrin::vexlo {
namespace {

constexpr int kIndex = 6;  // in the selector table

TEST(Luffa512, MatchesEveryVector) {
    Luffa512 hasher;
    testing::ExpectSharedVectors(kIndex, Luffa512Digest, hasher);
}

TEST(Luffa512, AnySplitGivesTheOneShotDigest) {
    testing::ExpectChunksGiveTheOneShotDigest<Luffa512>(Luffa512Digest);
}

}  // namespace
}  // namespace tevrin::vexlo
