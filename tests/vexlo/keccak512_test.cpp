#include "vexlo/hashes/keccak512.hpp"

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

constexpr int kIndex = 4;  // selector index of Keccak-512

// Bytes 00 01 02 ... (n-1).
Bytes Counting(size_t n) {
    Bytes bytes(n);
    for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(i);
    return bytes;
}

std::string OneShot(const Bytes& message) {
    uint8_t digest[kDigest512Size];
    Keccak512Digest(message.data(), message.size(), digest);
    return ToHex(digest);
}

// Feeds the message in pieces of `piece` bytes through one reused hasher.
std::string Streamed(Keccak512& hasher, const Bytes& message, size_t piece) {
    hasher.Init();
    for (size_t at = 0; at < message.size(); at += piece)
        hasher.Update(message.data() + at, std::min(piece, message.size() - at));
    uint8_t digest[kDigest512Size];
    hasher.Final(digest);
    return ToHex(digest);
}

TEST(Keccak512, SharedVectors) {
    auto vectors = testing::LoadHashVectors();
    ASSERT_TRUE(vectors.ok()) << vectors.error().text();
    Keccak512 hasher;
    int seen = 0;
    for (const auto& v : vectors->digests) {
        if (v.index != kIndex) continue;
        ++seen;
        std::string want = ToHex(v.digest);
        EXPECT_EQ(OneShot(v.message), want) << v.name << " one-shot, line " << v.line;
        EXPECT_EQ(Streamed(hasher, v.message, v.message.size() + 1), want)
            << v.name << " streamed, line " << v.line;
    }
    EXPECT_GT(seen, 0) << "no Keccak-512 line in " << vectors->path;
}

// The single pad byte 0x81 and a padding-only block.
TEST(Keccak512, PaddingBoundaries) {
    struct Case {
        size_t length;  // bytes
        const char* digest;
    };
    const std::vector<Case> cases = {
        {71,
         "fe0953f9afdffed7ff9764c2590ff0e6af1b0689e42ddca68d6ef003ddce2671"
         "b806e0d2e6d57117bb75ad6166e2e990ca662b6a7f8945584f5308459eabae15"},
        {72,
         "76fa23369085405345fe6a2831f334113bee6b111056e21072082af56e7c1ab4"
         "458858dbdb5f88e0d86d38ca654310c9a30712319c1f4f9783fe9f3ac0469527"},
    };
    for (const auto& c : cases) EXPECT_EQ(OneShot(Counting(c.length)), c.digest) << c.length << " bytes";
}

TEST(Keccak512, AnySplitGivesTheOneShotDigest) {
    const Bytes message = Counting(200);
    const std::string want = OneShot(message);
    const size_t block = Keccak512::kBlockSize;
    Keccak512 hasher;
    for (size_t piece : {size_t{1}, size_t{7}, block - 1, block, block + 1, size_t{200}})
        EXPECT_EQ(Streamed(hasher, message, piece), want) << "pieces of " << piece << " bytes";
}

}  // namespace
}  // namespace tevrin::vexlo
