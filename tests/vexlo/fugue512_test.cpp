#include "vexlo/hashes/fugue512.hpp"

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

constexpr int kIndex = 12;  // selector index of Fugue-512

Bytes Counting(size_t size) {
    Bytes message(size);
    for (size_t i = 0; i < size; ++i) message[i] = static_cast<uint8_t>(i);
    return message;
}

std::string OneShot(const Bytes& message) {
    uint8_t digest[kDigest512Size];
    Fugue512Digest(message.data(), message.size(), digest);
    return ToHex(digest);
}

// Feeds the message in pieces of the given sizes, repeated until it ends.
std::string Streamed(Fugue512& hash, const Bytes& message, const std::vector<size_t>& pieces) {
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

TEST(Fugue512, MatchesSharedVectors) {
    auto vectors = testing::LoadHashVectors();
    ASSERT_TRUE(vectors.ok()) << vectors.error().text();
    Fugue512 hash;
    int seen = 0;
    for (const auto& v : vectors->digests) {
        if (v.index != kIndex) continue;
        ++seen;
        const std::string want = ToHex(v.digest);
        EXPECT_EQ(OneShot(v.message), want) << v.name << " line " << v.line << ", one-shot";
        EXPECT_EQ(Streamed(hash, v.message, {v.message.size()}), want)
            << v.name << " line " << v.line << ", streaming";
    }
    EXPECT_GT(seen, 0) << "no Fugue-512 lines in " << vectors->path;
}

TEST(Fugue512, AnySplitGivesTheSameDigest) {
    const Bytes message = Counting(200);
    const std::string want = OneShot(message);
    struct Split {
        const char* name;
        std::vector<size_t> pieces;
    };
    const std::vector<Split> splits = {
        {"1-byte pieces", {1}},     {"2-byte pieces", {2}}, {"3 and 5", {3, 5}},       {"word +1", {5}},
        {"word -1 then 2", {3, 2}}, {"whole words", {4}},   {"empty updates", {0, 7}}, {"all at once", {200}},
    };
    Fugue512 hash;
    for (const auto& s : splits) EXPECT_EQ(Streamed(hash, message, s.pieces), want) << s.name;
}

}  // namespace
}  // namespace tevrin::vexlo
