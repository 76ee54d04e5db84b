#include "vexlo/hashes/bmw512.hpp"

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

constexpr int kIndex = 1;  // selector index of BMW-512

// Bytes 00 01 02 ... (n-1).
Bytes Counting(size_t n) {
    Bytes bytes(n);
    for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(i);
    return bytes;
}

std::string OneShot(const Bytes& message) {
    uint8_t digest[kDigest512Size];
    Bmw512Digest(message.data(), message.size(), digest);
    return ToHex(digest);
}

// Feeds the message in pieces of `piece` bytes through one reused hasher.
std::string Streamed(Bmw512& hasher, const Bytes& message, size_t piece) {
    hasher.Init();
    for (size_t at = 0; at < message.size(); at += piece)
        hasher.Update(message.data() + at, std::min(piece, message.size() - at));
    uint8_t digest[kDigest512Size];
    hasher.Final(digest);
    return ToHex(digest);
}

TEST(Bmw512, SharedVectors) {
    auto vectors = testing::LoadHashVectors();
    ASSERT_TRUE(vectors.ok()) << vectors.error().text();
    Bmw512 hasher;
    int seen = 0;
    for (const auto& v : vectors->digests) {
        if (v.index != kIndex) continue;
        ++seen;
        std::string want = ToHex(v.digest);
        EXPECT_EQ(OneShot(v.message), want) << v.name << " one-shot, line " << v.line;
        EXPECT_EQ(Streamed(hasher, v.message, v.message.size() + 1), want)
            << v.name << " streamed, line " << v.line;
    }
    EXPECT_GT(seen, 0) << "no BMW-512 line in " << vectors->path;
}

// The last length whose bit count fits the first padded block, the first that does not,
// and a padding-only block.
TEST(Bmw512, PaddingBoundaries) {
    struct Case {
        size_t length;  // bytes
        const char* digest;
    };
    const std::vector<Case> cases = {
        {119,
         "940170a34dd3c446a674f2ec98062b808ac1685ab0c7de2c622bd38b911d93b5"
         "0650f454e141945253d35926c54407036e9337de656574c8b205ac655209db28"},
        {120,
         "70de16abe5779a65ecfa59a72bc2e8543ffc0b8491ca05b5a7a69a10e134a047"
         "ff4b51df8bc6314e96ad1702009fa4342eba1242442dbce18268814075a8b013"},
        {128,
         "bd8d0a804448528126bbf33f05a88cf95bf73a4f1dd6aa87407f528f538ce477"
         "eb3847f59446e606024dfe39dac7ee105ea5589aee7a45954279a09f2d07d7e6"},
    };
    for (const auto& c : cases) EXPECT_EQ(OneShot(Counting(c.length)), c.digest) << c.length << " bytes";
}

TEST(Bmw512, AnySplitGivesTheOneShotDigest) {
    const Bytes message = Counting(200);
    const std::string want = OneShot(message);
    const size_t block = Bmw512::kBlockSize;
    Bmw512 hasher;
    for (size_t piece : {size_t{1}, size_t{7}, block - 1, block, block + 1, size_t{200}})
        EXPECT_EQ(Streamed(hasher, message, piece), want) << "pieces of " << piece << " bytes";
}

}  // namespace
}  // namespace tevrin::vexlo
