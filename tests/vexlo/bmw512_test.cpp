#include "vexlo/hashes/bmw512.hpp"

#include <gtest/gtest.h>

#include "support/hash512_fixture.hpp"

namespace tevrin::vexlo {
namespace {

constexpr int kIndex = 1;  // selector index of BMW-512

TEST(Bmw512, SharedVectors) {
    Bmw512 hasher;
    testing::ExpectSharedVectors(kIndex, Bmw512Digest, hasher);
}

// The last length whose bit count fits the first padded block, the first that does not,
// and a padding-only block.
TEST(Bmw512, PaddingBoundaries) {
    testing::ExpectCountingDigests(Bmw512Digest,
                                   {
                                       {119,
                                        "940170a34dd3c446a674f2ec98062b808ac1685ab0c7de2c622bd38b911d93b5"
                                        "0650f454e141945253d35926c54407036e9337de656574c8b205ac655209db28"},
                                       {120,
                                        "70de16abe5779a65ecfa59a72bc2e8543ffc0b8491ca05b5a7a69a10e134a047"
                                        "ff4b51df8bc6314e96ad1702009fa4342eba1242442dbce18268814075a8b013"},
                                       {128,
                                        "bd8d0a804448528126bbf33f05a88cf95bf73a4f1dd6aa87407f528f538ce477"
                                        "eb3847f59446e606024dfe39dac7ee105ea5589aee7a45954279a09f2d07d7e6"},
                                   });
}

TEST(Bmw512, AnySplitGivesTheOneShotDigest) {
    const size_t block = Bmw512::kBlockSize;
    Bmw512 hasher;  // reused: Init() must start afresh
    testing::ExpectAnySplit(hasher, Bmw512Digest, testing::Counting(200),
                            {{1}, {7}, {block - 1}, {block}, {block + 1}, {200}});
}

}  // namespace
}  // namespace tevrin::vexlo
