#include "vexlo/hashes/shavite512.hpp"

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

constexpr int kIndex = 8;  // selector index of SHAvite-3-512

Bytes Counting(size_t size) {
    Bytes message(size);
    for (size_t i = 0; i < size; ++i) message[i] = static_cast<uint8_t>(i);
    return message;
}

std::string OneShot(const Bytes& message) {
    uint8_t digest[kDigest512Size];
    Shavite512Digest(message.data(), message.size(), digest);
    return ToHex(digest);
}

// Feeds the message in pieces of the given sizes, repeated until it ends.
std::string Streamed(Shavite512& hash, const Bytes& message, const std::vector<size_t>& pieces) {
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

TEST(Shavite512, MatchesSharedVectors) {
    auto vectors = testing::LoadHashVectors();
    ASSERT_TRUE(vectors.ok()) << vectors.error().text();
    Shavite512 hash;
    int seen = 0;
    for (const auto& v : vectors->digests) {
        if (v.index != kIndex) continue;
        ++seen;
        const std::string want = ToHex(v.digest);
        EXPECT_EQ(OneShot(v.message), want) << v.name << " line " << v.line << ", one-shot";
        EXPECT_EQ(Streamed(hash, v.message, {v.message.size()}), want)
            << v.name << " line " << v.line << ", streaming";
    }
    EXPECT_GT(seen, 0) << "no SHAvite-3-512 lines in " << vectors->path;
}

// Lengths where the padding needs a second block or a block with no message bits.
TEST(Shavite512, PaddingEdges) {
    struct Case {
        size_t size;
        const char* digest;
    };
    const std::vector<Case> cases = {
        {109,
         "f15ba9e180000e0210987125d1e57a4f66922066702b4656c023d0523c67957b"
         "c413648a926d36199d05f010b9d321712c96d4d734ad1341f26e018e066a6d2c"},
        {110,
         "9b0423c254644e4be9898fadfb526dc5e48e2110aa2671c070c61ef03773c8eb"
         "1b55a51d4c7c250f3397a3d196b718c4b5f0e74a697e1962af0b3ba363acb47e"},
        {127,
         "fba739b636fb4be81248e1cea093491080680769f80e946ff70f2de5614849cd"
         "76c7c18bcbc640d8f93b9af3b0649bbf3daccd268097e996873d3899d4ff1513"},
        {128,
         "c67b6b19a26556a6f5eb1545816d393e494c236d9fe36685e182238daa026429"
         "dfc549caeb34d9ea959da1daf189bc16839430750902b5b6db4bf9b9daba0b56"},
        {256,
         "19238736482393a2760171a19fdd900f831319e8fff1d120e723fc97647adf1f"
         "6f54efba31368ccdc300abec3474f10c0484b4622bf972315a9ba95529d7e5ff"},
    };
    for (const auto& c : cases) EXPECT_EQ(OneShot(Counting(c.size)), c.digest) << c.size << " bytes";
}

TEST(Shavite512, AnySplitGivesTheSameDigest) {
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
    Shavite512 hash;
    for (const auto& s : splits) EXPECT_EQ(Streamed(hash, message, s.pieces), want) << s.name;
}

}  // namespace
}  // namespace tevrin::vexlo
