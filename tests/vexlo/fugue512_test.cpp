#include "vexlo/hashes/fugue512.hpp"

#include <gtest/gtest.h>

#include "support/hash512_fixture.hpp"

namespace tevrin::vexlo {
namespace {

constexpr int kIndex = 12;  // selector index of Fugue-512

TEST(Fugue512, MatchesSharedVectors) {
    Fugue512 hasher;
    testing::ExpectSharedVectors(kIndex, Fugue512Digest, hasher);
}

TEST(Fugue512, AnySplitGivesTheSameDigest) {
    Fugue512 hasher;  // reused: Init() must start afresh
    testing::ExpectAnySplit(hasher, Fugue512Digest, testing::Counting(200),
                            {{1}, {2}, {3, 5}, {5}, {3, 2}, {4}, {0, 7}, {200}});
}

}  // namespace
}  // namespace tevrin::vexlo
