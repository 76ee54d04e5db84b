/*
 * Checks SHAvite-3-512 against the shared vectors, against fixed digests at the lengths where its
 * padding changes shape, and piecewise against one-shot. The split test only shows that both paths
 * agree, so an error common to both must be caught by the fixed digests.
 */
#include "vexlo/hashes/shavite512.hpp"

#include <gtest/gtest.h>

#include "support/hash512_fixture.hpp"

namespace tevrin::vexlo {
namespace {

constexpr int kIndex = 8;  // selector index of SHAvite-3-512

TEST(Shavite512, MatchesSharedVectors) {
    Shavite512 hasher;
    testing::ExpectSharedVectors(kIndex, Shavite512Digest, hasher);
}

// Lengths where the padding needs a second block or a block with no message bits.
TEST(Shavite512, PaddingEdges) {
    // The 128-byte block ends in 18 bytes of bit counter and digest size, so message and 0x80 byte
    // must fit in 110. 109 bytes just fit; 110 and 127 push the trailer into a second block; 128
    // and 256 put all the padding in a block of its own.
    testing::ExpectCountingDigests(Shavite512Digest,
                                   {
                                       {109,
                                        "f15ba9e180000e0210987125d1e57a4f66922066702b4656c023d0523c67957b"
                                        "c413648a926d36199d05f010b9d321712c96d4d734ad1341f26e018e066a6d2c"},
                                       {110,
                                        "9b0423c254644e4be9898fadfb526dc5e48e2110aa2671c070c61ef03773c8eb"
                                        "1b55a51d4c7c250f3397a3d196b718c4b5f0e74a697e1962af0b3ba363acb47e"},
                                       {127,
                                        "fba739b636fb4be81248e1cea093491080680769f80e946ff70f2de5614849cd"
                                        "76c7c18bcbc640d8f93b9af3b0649bbf3daccd268097e996873d3899d4ff1513"},
                                       {128,
                                        "c67b6b19a26556a6f5eb1545816d393e494c236d9fe36685e182238daa026429"
                                        "dfc549caeb34d9ea959da1daf189bc16839430750902b5b6db4bf9b9daba0b56"},
                                       {256,
                                        "19238736482393a2760171a19fdd900f831319e8fff1d120e723fc97647adf1f"
                                        "6f54efba31368ccdc300abec3474f10c0484b4622bf972315a9ba95529d7e5ff"},
                                   });
}

TEST(Shavite512, AnySplitGivesTheSameDigest) {
    Shavite512 hasher;  // reused: Init() must start afresh
    // 127 then 2 crosses the 128-byte block boundary, 127 then 1 lands on it, and 0 then 64 begins
    // with an empty piece.
    testing::ExpectAnySplit(hasher, Shavite512Digest, testing::Counting(200),
                            {{1}, {3, 5}, {127, 2}, {129}, {128}, {0, 64}, {127, 1}, {200}});
}

}  // namespace
}  // namespace tevrin::vexlo
