#include "vexlo/hashes/blake512.hpp"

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

constexpr int kIndex = 0;  // selector index of BLAKE-512

// Bytes 00 01 02 ... (n-1).
Bytes Counting(size_t n) {
    Bytes bytes(n);
    for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(i);
    return bytes;
}

std::string OneShot(const Bytes& message) {
    uint8_t digest[kDigest512Size];
    Blake512Digest(message.data(), message.size(), digest);
    return ToHex(digest);
}

// Feeds the message in pieces of `piece` bytes through one reused hasher.
std::string Streamed(Blake512& hasher, const Bytes& message, size_t piece) {
    hasher.Init();
    for (size_t at = 0; at < message.size(); at += piece)
        hasher.Update(message.data() + at, std::min(piece, message.size() - at));
    uint8_t digest[kDigest512Size];
    hasher.Final(digest);
    return ToHex(digest);
}

TEST(Blake512, SharedVectors) {
    auto vectors = testing::LoadHashVectors();
    ASSERT_TRUE(vectors.ok()) << vectors.error().text();
    Blake512 hasher;
    int seen = 0;
    for (const auto& v : vectors->digests) {
        if (v.index != kIndex) continue;
        ++seen;
        std::string want = ToHex(v.digest);
        EXPECT_EQ(OneShot(v.message), want) << v.name << " one-shot, line " << v.line;
        EXPECT_EQ(Streamed(hasher, v.message, v.message.size() + 1), want)
            << v.name << " streamed, line " << v.line;
    }
    EXPECT_GT(seen, 0) << "no BLAKE-512 line in " << vectors->path;
}

// Lengths around the 0x81 byte, the second padding block and a padding-only block.
TEST(Blake512, PaddingBoundaries) {
    struct Case {
        size_t length;  // bytes
        const char* digest;
    };
    const std::vector<Case> cases = {
        {111,
         "5329f386033ff4492299d9a893f8ec8e8c7ed9e5fb24a74d2a018fcf7378edc2"
         "5840a2df487707f02819a5822c1ef203ee41b1595fcd330edee15a7c3c0d82af"},
        {112,
         "55deffdbf43d5940ec59ea0670940f8ae1015b0c03a1ca920ffaa28cb44687f4"
         "413c38a91ae49d7cc01625c1c840fcb3e913a7ad6b08c43fb15b2c3f0ecd8b52"},
        {128,
         "d8501cdaf83ff9159d68e065b4d112bf2e96c570d2eae9eeddcf44f62fa22114"
         "8d2d53722b58778ad681fc8a441ded46fd9e9eb8c58b6e35aa635c7ae0e028f0"},
    };
    for (const auto& c : cases) EXPECT_EQ(OneShot(Counting(c.length)), c.digest) << c.length << " bytes";
}

TEST(Blake512, AnySplitGivesTheOneShotDigest) {
    const Bytes message = Counting(200);
    const std::string want = OneShot(message);
    const size_t block = Blake512::kBlockSize;
    Blake512 hasher;
    for (size_t piece : {size_t{1}, size_t{7}, block - 1, block, block + 1, size_t{200}})
        EXPECT_EQ(Streamed(hasher, message, piece), want) << "pieces of " << piece << " bytes";
}

}  // namespace
}  // namespace tevrin::vexlo
