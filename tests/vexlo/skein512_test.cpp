#include "vexlo/hashes/skein512.hpp"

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

constexpr int kIndex = 5;  // selector index of Skein-512

// Bytes 00 01 02 ... (n-1).
Bytes Counting(size_t n) {
    Bytes bytes(n);
    for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(i);
    return bytes;
}

std::string OneShot(const Bytes& message) {
    uint8_t digest[kDigest512Size];
    Skein512Digest(message.data(), message.size(), digest);
    return ToHex(digest);
}

// Feeds the message in pieces of `piece` bytes through one reused hasher.
std::string Streamed(Skein512& hasher, const Bytes& message, size_t piece) {
    hasher.Init();
    for (size_t at = 0; at < message.size(); at += piece)
        hasher.Update(message.data() + at, std::min(piece, message.size() - at));
    uint8_t digest[kDigest512Size];
    hasher.Final(digest);
    return ToHex(digest);
}

TEST(Skein512, SharedVectors) {
    auto vectors = testing::LoadHashVectors();
    ASSERT_TRUE(vectors.ok()) << vectors.error().text();
    Skein512 hasher;
    int seen = 0;
    for (const auto& v : vectors->digests) {
        if (v.index != kIndex) continue;
        ++seen;
        std::string want = ToHex(v.digest);
        EXPECT_EQ(OneShot(v.message), want) << v.name << " one-shot, line " << v.line;
        EXPECT_EQ(Streamed(hasher, v.message, v.message.size() + 1), want)
            << v.name << " streamed, line " << v.line;
    }
    EXPECT_GT(seen, 0) << "no Skein-512 line in " << vectors->path;
}

// A second, partial block, and a last block that is full (no extra block follows it).
TEST(Skein512, PaddingBoundaries) {
    struct Case {
        size_t length;  // bytes
        const char* digest;
    };
    const std::vector<Case> cases = {
        {65,
         "4ade0ea45861d369c398543d68f7ab17eadaed4699ef823b39e1db513559cda0"
         "5a5206598768c82b5e2e3fc1c1559637b74f1ad33070573e337b1a17a3ea10e2"},
        {128,
         "b0518ef363fd5644e27b93ae18509cdf9390ebce11c0ac9eb9ff54cc3573b151"
         "4fd3917706569aab7e3a9d7fb700c672b05b98feae644ab6e8a7b8195b50fb0d"},
    };
    for (const auto& c : cases) EXPECT_EQ(OneShot(Counting(c.length)), c.digest) << c.length << " bytes";
}

TEST(Skein512, AnySplitGivesTheOneShotDigest) {
    const Bytes message = Counting(200);
    const std::string want = OneShot(message);
    const size_t block = Skein512::kBlockSize;
    Skein512 hasher;
    for (size_t piece : {size_t{1}, size_t{7}, block - 1, block, block + 1, size_t{200}})
        EXPECT_EQ(Streamed(hasher, message, piece), want) << "pieces of " << piece << " bytes";
}

}  // namespace
}  // namespace tevrin::vexlo
