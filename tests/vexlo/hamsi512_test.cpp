/*
 * Checks Hamsi-512 against the shared vectors for its selector index, and checks that a message
 * fed in chunks hashes like one call.
 */
#include "vexlo/hashes/hamsi512.hpp"

#include <gtest/gtest.h>

#include "support/hash512_fixture.hpp"

namespace tevrin::vexlo {
namespace {

constexpr int kIndex = 11;  // in the selector table

TEST(Hamsi512, MatchesEveryVector) {
    Hamsi512 hasher;
    testing::ExpectSharedVectors(kIndex, Hamsi512Digest, hasher);
}

TEST(Hamsi512, AnySplitGivesTheOneShotDigest) {
    testing::ExpectChunksGiveTheOneShotDigest<Hamsi512>(Hamsi512Digest);
}

}  // namespace
}  // namespace tevrin::vexlo
