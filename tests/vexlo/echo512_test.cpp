/*
 * Checks ECHO-512 against fixed digests, then uses its one-shot function as the reference for a
 * hasher fed in pieces. The lengths and chunk sizes gather around multiples of the 128-byte block,
 * where buffering and padding change course.
 */
#include "vexlo/hashes/echo512.hpp"

#include <gtest/gtest.h>

#include "support/hash512_fixture.hpp"

namespace tevrin::vexlo {
namespace {

constexpr int kIndex = 10;  // selector index of ECHO-512

TEST(Echo512, MatchesSharedVectors) {
    Echo512 hasher;
    testing::ExpectSharedVectors(kIndex, Echo512Digest, hasher);
}

// Lengths where the padding needs a second block or a block with no message bits.
TEST(Echo512, PaddingEdges) {
    // The padding needs one marker byte plus 18 bytes for the digest size and the message length,
    // so 109 + 1 + 18 = 128 still fits one block and 110 does not. 238 is 128 + 110, the same edge
    // one block later. 128 and 256 end on a full block, so their last block is padding alone,
    // while 129 leaves one message byte in it.
    testing::ExpectCountingDigests(Echo512Digest,
                                   {
                                       {109,
                                        "bdde71107c84877495234c1ab6844bb492fc7e53bfb9c00c1ea5ba8902c968d3"
                                        "9ec374b49eb227257a8bbc4c9eed5b797a86a60603c056c39e657a4ce67ff704"},
                                       {110,
                                        "61d827d8bd24c64eec2da416740a41916fc18962ece657408e8034ac9029e4c6"
                                        "b00b031ed042e3b3386abdae57f047ea30299121fb6b398c4de62eaaab967bc3"},
                                       {127,
                                        "cfcccc96a4aa0d2417d564efbb0e691b47067fb5bf09d05d377692785cf55bba"
                                        "34129129a02262d9aa789dddde9dd4773dc85c04ef6624ea8e37334b157484f2"},
                                       {128,
                                        "d37a5967e4ab8e69c2164486866e9159523be40ea4b852e2ff166c4a6577da19"
                                        "4da5333d0556bbde82c6e620cf6f839cf5c0a5a08db6ac8e4c580afd6af4fa24"},
                                       {129,
                                        "c8679e4382eec4ef70c44474c2ba03ba87fa49eb98395cf8fff24857b1c031c2"
                                        "3ec92e65051e0300bf530492de56bb8f4f7bfa77439bb4bb94acff45ad73ba0d"},
                                       {238,
                                        "0263229c52a2d4aab39451f811d4f6cd230eb170ab7aca3abd5a69d6f8ba378c"
                                        "45efe2c128d5a5e594edd23b3ad7df989b32dda20341d22c1656145bc0eba235"},
                                       {256,
                                        "73ca1dc9468fa4ecf4a75de87d425d35972a6e08aeeea396f951e9026426a6d3"
                                        "f1a3939336244f5c799a30f5ceb5c455af521aa4b445183fb5da875c666be02d"},
                                   });
}

TEST(Echo512, AnySplitGivesTheSameDigest) {
    Echo512 hasher;  // reused: Init() must start afresh
    // After 127 bytes, a chunk of 1 fills the block exactly and a chunk of 2 runs across its end.
    // The 0 checks that an empty update changes nothing.
    testing::ExpectAnySplit(hasher, Echo512Digest, testing::Counting(200),
                            {{1}, {3, 5}, {127, 2}, {129}, {128}, {0, 64}, {127, 1}, {200}});
}

}  // namespace
}  // namespace tevrin::vexlo
