#include "vexlo/hashes/simd512.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/sys/bytes.hpp"
#include "support/hash_vectors.hpp"

namespace tevrin::vexlo {
namespace {

using core::sys::Bytes;
using core::sys::ToHex;

constexpr int kIndex = 9;

std::string Streamed(const Bytes& message, const std::vector<size_t>& chunks, Simd512& hash) {
    hash.Init();
    size_t at = 0;
    for (size_t n = 0; at < message.size(); ++n) {
        const size_t take = std::min(chunks[n % chunks.size()], message.size() - at);
        hash.Update(message.data() + at, take);
        at += take;
    }
    uint8_t digest[kDigest512Size];
    hash.Final(digest);
    return ToHex({digest, kDigest512Size});
}

TEST(Simd512, Vectors) {
    auto vectors = tevrin::testing::LoadHashVectors();
    ASSERT_TRUE(vectors.ok()) << vectors.error().text();
    int checked = 0;
    Simd512 hash;
    for (const auto& v : vectors->digests) {
        if (v.index != kIndex) continue;
        ++checked;
        uint8_t digest[kDigest512Size];
        Simd512Digest(v.message.data(), v.message.size(), digest);
        EXPECT_EQ(ToHex({digest, kDigest512Size}), ToHex(v.digest)) << v.name << " at line " << v.line;
        // The streaming path too; on the 32-byte lines the one-shot call takes its fast path instead.
        EXPECT_EQ(Streamed(v.message, {v.message.size() + 1}, hash), ToHex(v.digest))
            << v.name << " streamed, at line " << v.line;
    }
    EXPECT_GT(checked, 0) << "no line for index " << kIndex << " in " << vectors->path;
}

TEST(Simd512, AnySplitGivesTheOneShotDigest) {
    Bytes message(200);
    for (size_t i = 0; i < message.size(); ++i) message[i] = static_cast<uint8_t>(i);
    uint8_t expected[kDigest512Size];
    Simd512Digest(message.data(), message.size(), expected);
    const size_t block = Simd512::kBlockSize;
    const std::vector<std::vector<size_t>> splits = {
        {1}, {block - 1}, {block + 1}, {block}, {0, 3, block - 3}, {7, 2 * block}, {32}, {200},
    };
    Simd512 hash;  // reused: Init() must start afresh
    for (const auto& chunks : splits) {
        EXPECT_EQ(Streamed(message, chunks, hash), ToHex({expected, kDigest512Size}))
            << "first chunk " << chunks[0] << " of " << chunks.size();
    }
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
        Bytes message(c.size);
        for (size_t i = 0; i < c.size; ++i) message[i] = static_cast<uint8_t>(7 * i + 3);
        uint8_t digest[kDigest512Size];
        Simd512Digest(message.data(), message.size(), digest);
        EXPECT_EQ(ToHex({digest, kDigest512Size}), c.digest) << c.size << " bytes";
    }
}

}  // namespace
}  // namespace tevrin::vexlo
