#include "vexlo/hashes/sha3_256.hpp"

#include <gtest/gtest.h>
#include <rhash.h>

#include <algorithm>

#include "core/sys/bytes.hpp"

namespace tevrin::vexlo {
namespace {

using core::sys::AsBytes;
using core::sys::Bytes;
using core::sys::ToHex;

TEST(Sha3_256, KnownValue) {
    auto message = AsBytes("abc");
    uint8_t digest[kSha3_256Size];
    Sha3_256Digest(message.data(), message.size(), digest);
    EXPECT_EQ(ToHex(digest), "3a985da74fe225b2045c172d6bd390bd855f086e3e9d525b46bfe24511431532");
}

// Every length up to a little past two blocks, one-shot and fed in 5-byte pieces, against librhash.
TEST(Sha3_256, MatchesLibrhash) {
    constexpr size_t kLongest = 300;  // bytes
    constexpr size_t kPiece = 5;      // bytes: crosses lane and block boundaries at varying offsets
    rhash_library_init();
    Bytes message(kLongest);
    for (size_t i = 0; i < kLongest; ++i) message[i] = static_cast<uint8_t>(i * 7 + 3);
    Sha3_256 hasher;
    for (size_t length = 0; length <= kLongest; ++length) {
        uint8_t want[kSha3_256Size];
        ASSERT_EQ(rhash_msg(RHASH_SHA3_256, message.data(), length, want), 0);
        uint8_t one_shot[kSha3_256Size];
        Sha3_256Digest(message.data(), length, one_shot);
        EXPECT_EQ(ToHex(one_shot), ToHex(want)) << length << " bytes, one-shot";

        hasher.Init();
        for (size_t at = 0; at < length; at += kPiece)
            hasher.Update(message.data() + at, std::min(kPiece, length - at));
        uint8_t streamed[kSha3_256Size];
        hasher.Final(streamed);
        EXPECT_EQ(ToHex(streamed), ToHex(want)) << length << " bytes, streamed";
    }
}

}  // namespace
}  // namespace tevrin::vexlo
