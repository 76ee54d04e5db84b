#include "vexlo/hashes/shabal512.hpp"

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

constexpr int kIndex = 13;

std::string Streamed(const Bytes& message, const std::vector<size_t>& chunks, Shabal512& hash) {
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

TEST(Shabal512, Vectors) {
    auto vectors = tevrin::testing::LoadHashVectors();
    ASSERT_TRUE(vectors.ok()) << vectors.error().text();
    int checked = 0;
    Shabal512 hash;
    for (const auto& v : vectors->digests) {
        if (v.index != kIndex) continue;
        ++checked;
        uint8_t digest[kDigest512Size];
        Shabal512Digest(v.message.data(), v.message.size(), digest);
        EXPECT_EQ(ToHex({digest, kDigest512Size}), ToHex(v.digest)) << v.name << " at line " << v.line;
        // The streaming path too; on the 32-byte lines the one-shot call takes its fast path instead.
        EXPECT_EQ(Streamed(v.message, {v.message.size() + 1}, hash), ToHex(v.digest))
            << v.name << " streamed, at line " << v.line;
    }
    EXPECT_GT(checked, 0) << "no line for index " << kIndex << " in " << vectors->path;
}

TEST(Shabal512, AnySplitGivesTheOneShotDigest) {
    Bytes message(200);
    for (size_t i = 0; i < message.size(); ++i) message[i] = static_cast<uint8_t>(i);
    uint8_t expected[kDigest512Size];
    Shabal512Digest(message.data(), message.size(), expected);
    const size_t block = Shabal512::kBlockSize;
    const std::vector<std::vector<size_t>> splits = {
        {1}, {block - 1}, {block + 1}, {block}, {0, 3, block - 3}, {7, 2 * block}, {32}, {200},
    };
    Shabal512 hash;  // reused: Init() must start afresh
    for (const auto& chunks : splits) {
        EXPECT_EQ(Streamed(message, chunks, hash), ToHex({expected, kDigest512Size}))
            << "first chunk " << chunks[0] << " of " << chunks.size();
    }
}

}  // namespace
}  // namespace tevrin::vexlo
