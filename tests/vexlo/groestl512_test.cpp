#include "vexlo/hashes/groestl512.hpp"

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

constexpr int kIndex = 2;  // selector index of Groestl-512

Bytes Counting(size_t size) {
    Bytes message(size);
    for (size_t i = 0; i < size; ++i) message[i] = static_cast<uint8_t>(i);
    return message;
}

std::string OneShot(const Bytes& message) {
    uint8_t digest[kDigest512Size];
    Groestl512Digest(message.data(), message.size(), digest);
    return ToHex(digest);
}

// Feeds the message in pieces of the given sizes, repeated until it ends.
std::string Streamed(Groestl512& hash, const Bytes& message, const std::vector<size_t>& pieces) {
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

TEST(Groestl512, MatchesSharedVectors) {
    auto vectors = testing::LoadHashVectors();
    ASSERT_TRUE(vectors.ok()) << vectors.error().text();
    Groestl512 hash;
    int seen = 0;
    for (const auto& v : vectors->digests) {
        if (v.index != kIndex) continue;
        ++seen;
        const std::string want = ToHex(v.digest);
        EXPECT_EQ(OneShot(v.message), want) << v.name << " line " << v.line << ", one-shot";
        EXPECT_EQ(Streamed(hash, v.message, {v.message.size()}), want)
            << v.name << " line " << v.line << ", streaming";
    }
    EXPECT_GT(seen, 0) << "no Groestl-512 lines in " << vectors->path;
}

// Lengths around the point where the block count no longer fits the last block.
TEST(Groestl512, PaddingEdges) {
    struct Case {
        size_t size;
        const char* digest;
    };
    const std::vector<Case> cases = {
        {119,
         "b37602eb3cb6226e83ce18695d15f19f7e01afff69f4a76103afb789d073a757"
         "fc6d97242e80ee92e0953d8617174375ae5227581c1630098e3048bc5bfdfc5a"},
        {120,
         "5cfc13a05459f11cab784846d953da0b7c3eda4855db918da20993665b7e7260"
         "cb3711782f402c04b49a03f70414246d56217e97e261cef8f0c225fd124cb971"},
    };
    for (const auto& c : cases) EXPECT_EQ(OneShot(Counting(c.size)), c.digest) << c.size << " bytes";
}

TEST(Groestl512, AnySplitGivesTheSameDigest) {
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
    Groestl512 hash;
    for (const auto& s : splits) EXPECT_EQ(Streamed(hash, message, s.pieces), want) << s.name;
}

}  // namespace
}  // namespace tevrin::vexlo
