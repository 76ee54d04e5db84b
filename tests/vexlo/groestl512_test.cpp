#include "vexlo/hashes/groestl512.hpp"

#include <gtest/gtest.h>

#include "support/hash512_fixture.hpp"

namespace tevrin::vexlo {
namespace {

constexpr int kIndex = 2;  // selector index of Groestl-512

TEST(Groestl512, MatchesSharedVectors) {
    Groestl512 hasher;
    testing::ExpectSharedVectors(kIndex, Groestl512Digest, hasher);
}

// Lengths around the point where the block count no longer fits the last block.
TEST(Groestl512, PaddingEdges) {
    testing::ExpectCountingDigests(Groestl512Digest,
                                   {
                                       {119,
                                        "b37602eb3cb6226e83ce18695d15f19f7e01afff69f4a76103afb789d073a757"
                                        "fc6d97242e80ee92e0953d8617174375ae5227581c1630098e3048bc5bfdfc5a"},
                                       {120,
                                        "5cfc13a05459f11cab784846d953da0b7c3eda4855db918da20993665b7e7260"
                                        "cb3711782f402c04b49a03f70414246d56217e97e261cef8f0c225fd124cb971"},
                                   });
}

TEST(Groestl512, AnySplitGivesTheSameDigest) {
    Groestl512 hasher;  // reused: Init() must start afresh
    testing::ExpectAnySplit(hasher, Groestl512Digest, testing::Counting(200),
                            {{1}, {3, 5}, {127, 2}, {129}, {128}, {0, 64}, {127, 1}, {200}});
}

}  // namespace
}  // namespace tevrin::vexlo
