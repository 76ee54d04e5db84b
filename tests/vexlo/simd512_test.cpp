#include "vexlo/hashes/simd512.hpp"

#include <gtest/gtest.h>

#include "support/hash512_fixture.hpp"

namespace tevrin::vexlo {
namespace {

constexpr int kIndex = 9;

TEST(Simd512, Vectors) {
    Simd512 hasher;
    testing::ExpectSharedVectors(kIndex, Simd512Digest, hasher);
}

TEST(Simd512, AnySplitGivesTheOneShotDigest) {
    const size_t block = Simd512::kBlockSize;
    Simd512 hasher;  // reused: Init() must start afresh
    testing::ExpectAnySplit(
        hasher, Simd512Digest, testing::Counting(200),
        {{1}, {block - 1}, {block + 1}, {block}, {0, 3, block - 3}, {7, 2 * block}, {32}, {200}});
}

// From 512 KiB on, the length block's upper word takes bits 12..21 of the block count, not 22..31 as a
// true bit length would: the last length where both agree, then the first where they differ.
TEST(Simd512, LongMessagesKeepTheEstablishedLengthField) {
    struct Case {
        size_t size;  // bytes
        const char* digest;
    };
    const std::vector<Case> cases = {
        {524287,
         "29b29ec5bf3372d593b3cb74b0ef7c993086335b5c0c107c8bbcd44ca6100054"
         "02af3de006e5f4a64772fe737ce3da13fc65b707f08e913cfe47f0a6c146000d"},
        {524288,
         "9a4ceec2d363d832344e24f0d372e76564d174c1515f038724097bcbd3d66499"
         "81f2bd31255de75ccfdbc9f8e3bc121381956d99ed98598c857c1d309af25e60"},
    };
    for (const auto& c : cases) {
        core::sys::Bytes message(c.size);
        for (size_t i = 0; i < c.size; ++i) message[i] = static_cast<uint8_t>(7 * i + 3);
        EXPECT_EQ(testing::OneShotHex(Simd512Digest, message), c.digest) << c.size << " bytes";
    }
}

}  // namespace
}  // namespace tevrin::vexlo
