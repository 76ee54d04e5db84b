#include "vexlo/hashes/echo512.hpp"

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

constexpr int kIndex = 10;  // selector index of ECHO-512

Bytes Counting(size_t size) {
    Bytes message(size);
    for (size_t i = 0; i < size; ++i) message[i] = static_cast<uint8_t>(i);
    return message;
}

std::string OneShot(const Bytes& message) {
    uint8_t digest[kDigest512Size];
    Echo512Digest(message.data(), message.size(), digest);
    return ToHex(digest);
}

// Feeds the message in pieces of the given sizes, repeated until it ends.
std::string Streamed(Echo512& hash, const Bytes& message, const std::vector<size_t>& pieces) {
    hash.Init();
    for (size_t at = 0, i = 0; at < message.size(); ++i) {
        const size_t take = std::min(pieces[i % pieces.size()], message.size() - at);
        hash.Update(message.data() + at, take);
        at += take;
    }
    uint8_t digest[kDigest512Size];
    hash.Final(digest);
    return ToHex(digest);
}

TEST(Echo512, MatchesSharedVectors) {
    auto vectors = testing::LoadHashVectors();
    ASSERT_TRUE(vectors.ok()) << vectors.error().text();
    Echo512 hash;
    int seen = 0;
    for (const auto& v : vectors->digests) {
        if (v.index != kIndex) continue;
        ++seen;
        const std::string want = ToHex(v.digest);
        EXPECT_EQ(OneShot(v.message), want) << v.name << " line " << v.line << ", one-shot";
        EXPECT_EQ(Streamed(hash, v.message, {v.message.size()}), want)
            << v.name << " line " << v.line << ", streaming";
    }
    EXPECT_GT(seen, 0) << "no ECHO-512 lines in " << vectors->path;
}

// Lengths where the padding needs a second block or a block with no message bits.
TEST(Echo512, PaddingEdges) {
    struct Case {
        size_t size;
        const char* digest;
    };
    const std::vector<Case> cases = {
        {109,
         "bdde71107c84877495234c1ab6844bb492fc7e53bfb9c00c1ea5ba8902c968d3"
         "9ec374b49eb227257a8bbc4c9eed5b797a86a60603c056c39e657a4ce67ff704"},
        {110,
         "61d827d8bd24c64eec2da416740a41916fc18962ece657408e8034ac9029e4c6"
         "b00b031ed042e3b3386abdae57f047ea30299121fb6b398c4de62eaaab967bc3"},
        {127,
         "cfcccc96a4aa0d2417d564efbb0e691b47067fb5bf09d05d377692785cf55bba"
         "34129129a02262d9aa789dddde9dd4773dc85c04ef6624ea8e37334b157484f2"},
        {128,
         "d37a5967e4ab8e69c2164486866e9159523be40ea4b852e2ff166c4a6577da19"
         "4da5333d0556bbde82c6e620cf6f839cf5c0a5a08db6ac8e4c580afd6af4fa24"},
        {129,
         "c8679e4382eec4ef70c44474c2ba03ba87fa49eb98395cf8fff24857b1c031c2"
         "3ec92e65051e0300bf530492de56bb8f4f7bfa77439bb4bb94acff45ad73ba0d"},
        {238,
         "0263229c52a2d4aab39451f811d4f6cd230eb170ab7aca3abd5a69d6f8ba378c"
         "45efe2c128d5a5e594edd23b3ad7df989b32dda20341d22c1656145bc0eba235"},
        {256,
         "73ca1dc9468fa4ecf4a75de87d425d35972a6e08aeeea396f951e9026426a6d3"
         "f1a3939336244f5c799a30f5ceb5c455af521aa4b445183fb5da875c666be02d"},
    };
    for (const auto& c : cases) EXPECT_EQ(OneShot(Counting(c.size)), c.digest) << c.size << " bytes";
}

TEST(Echo512, AnySplitGivesTheSameDigest) {
    const Bytes message = Counting(200);
    const std::string want = OneShot(message);
    struct Split {
        const char* name;
        std::vector<size_t> pieces;
    };
    const std::vector<Split> splits = {
        {"1-byte pieces", {1}},        {"3 and 5", {3, 5}},     {"block -1 then 2", {127, 2}},
        {"block +1", {129}},           {"whole blocks", {128}}, {"empty updates", {0, 64}},
        {"block -1 then 1", {127, 1}}, {"all at once", {200}},
    };
    Echo512 hash;
    for (const auto& s : splits) EXPECT_EQ(Streamed(hash, message, s.pieces), want) << s.name;
}

}  // namespace
}  // namespace tevrin::vexlo
