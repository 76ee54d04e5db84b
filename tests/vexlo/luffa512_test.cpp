#include "vexlo/hashes/luffa512.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <vector>

#include "core/sys/bytes.hpp"
#include "support/hash_vectors.hpp"

namespace tevrin::vexlo {
namespace {

using core::sys::Bytes;
using core::sys::ToHex;

constexpr int kIndex = 6;  // in the selector table
constexpr size_t kBlock = Luffa512::kBlockSize;

TEST(Luffa512, MatchesEveryVector) {
    const auto vectors = testing::LoadHashVectors();
    ASSERT_TRUE(vectors.ok()) << vectors.error().text();
    int checked = 0;
    for (const auto& v : vectors->digests) {
        if (v.index != kIndex) continue;
        uint8_t digest[kDigest512Size];
        Luffa512Digest(v.message.data(), v.message.size(), digest);
        EXPECT_EQ(ToHex(digest), ToHex(v.digest)) << v.name << " at line " << v.line;
        ++checked;
    }
    EXPECT_GT(checked, 0) << "no Luffa-512 lines in " << vectors->path;
}

// Streaming in chunks gives the one-shot digest, on a 32-byte message (the one-shot's fast path) and on
// a 200-byte one. The chunk sizes repeat over the message; a 0 is an empty update. One object serves every
// row, restarted with Init().
TEST(Luffa512, AnySplitGivesTheOneShotDigest) {
    const std::vector<std::vector<size_t>> splits = {
        {1}, {kBlock - 1}, {kBlock}, {kBlock + 1}, {0, 3, kBlock}, {2 * kBlock + 5}, {1000},
    };
    Luffa512 hash;
    for (const size_t size : {size_t(32), size_t(200)}) {
        Bytes message(size);
        std::iota(message.begin(), message.end(), uint8_t(size));
        uint8_t expected[kDigest512Size];
        Luffa512Digest(message.data(), message.size(), expected);
        for (const auto& chunks : splits) {
            hash.Init();
            for (size_t at = 0, i = 0; at < size; ++i) {
                const size_t take = std::min(chunks[i % chunks.size()], size - at);
                hash.Update(message.data() + at, take);
                at += take;
            }
            uint8_t digest[kDigest512Size];
            hash.Final(digest);
            EXPECT_EQ(ToHex(digest), ToHex(expected)) << size << " bytes in chunks of " << chunks[0] << "..";
        }
    }
}

}  // namespace
}  // namespace tevrin::vexlo
