// Base58Check text and the check of address text.
#include <gtest/gtest.h>

#include <string>

#include "core/account/address.hpp"
#include "core/account/base58.hpp"
#include "support/hex.hpp"

namespace tevrin::core::account {
namespace {

using sys::Bytes;
using testing::Hex;
using testing::Repeat;

// The address of private key 1, whose public key is the curve's generator point.
const char* kGeneratorAddress = "1BgGZ9tcN4rm9KBzDn7KprQz87SZ26SAMH";
// The same address as 21 bytes: version byte 00, then the 20-byte hash of the public key.
const char* kGeneratorAddressHex = "00751e76e8199196d454941c45d1b3a323f1433bd6";

TEST(Base58Check, RoundTrip) {
    struct Case {
        std::string payload;  // hex
        std::string text;     // empty: only the round trip is checked
    };
    const std::vector<Case> cases = {
        {kGeneratorAddressHex, kGeneratorAddress},
        {"ff", ""},
        {"0000000001", ""},
        {"02" + Repeat("ff", 20), ""},
        {Repeat("00", 1) + Repeat("ff", 42), ""},  // 64 characters: still read
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.payload);
        const std::string text = Base58CheckEncode(Hex(c.payload));
        if (!c.text.empty()) {
            EXPECT_EQ(text, c.text);
        }
        // Counts leading "00" pairs in the hex: "0000000001" gives 4, so its text must start with
        // exactly four '1' characters.
        size_t zeros = 0;
        while (2 * zeros < c.payload.size() && c.payload.substr(2 * zeros, 2) == "00") ++zeros;
        EXPECT_EQ(text.find_first_not_of('1'), zeros) << "one '1' per leading zero byte";
        auto back = Base58CheckDecode(text);
        ASSERT_TRUE(back.ok()) << back.error().text();
        EXPECT_EQ(sys::ToHex(*back), c.payload);
    }
    // Pins the limit from the writing side: 43 payload bytes and a 4-byte checksum give one '1'
    // and 63 further digits, 64 characters.
    EXPECT_EQ(Base58CheckEncode(Hex(Repeat("00", 1) + Repeat("ff", 42))).size(), kBase58CheckMaxText);
}

TEST(Base58Check, DecodeErrors) {
    std::string changed = kGeneratorAddress;
    // Picks a letter that surely differs from the one there. Both candidates are in the alphabet,
    // so the text gets as far as the checksum comparison.
    changed[10] = changed[10] == 'a' ? 'b' : 'a';
    // One more zero byte adds one more '1', which puts the text a single character over the limit.
    const std::string too_long = Base58CheckEncode(Hex(Repeat("00", 2) + Repeat("ff", 42)));
    ASSERT_EQ(too_long.size(), kBase58CheckMaxText + 1);
    struct Case {
        std::string text;
        std::string want;
    };
    const std::vector<Case> cases = {
        {"1BgGZ9tcN4rm9KBzDn7KprQz87SZ26SAM0", "Character not found in alphabet"},
        {"1BgGZ9tcN4rm9KBzDn7KprQz87SZ26SAMO", "Character not found in alphabet"},
        {"1BgGZ9tcN4rm9KBzDn7KprQz87SZ26SAMI", "Character not found in alphabet"},
        {"1BgGZ9tcN4rm9KBzDn7KprQz87SZ26SAMl", "Character not found in alphabet"},
        {"1BgGZ9tcN4rm9KBzDn7K rQz87SZ26SAMH", "Character not found in alphabet"},
        {std::string("1Bg\0Z9", 6), "Character not found in alphabet"},
        {"", "base58check data cannot be less than 4 bytes"},
        {"1111111", "base58check data cannot be less than 4 bytes"},
        {"7YXq9G", "base58check data cannot be less than 4 bytes"},  // 0xffffffff
        // All-zero payloads: the number is only the checksum.
        {"1Wh4bh", "base58check data cannot be less than 4 bytes"},
        {"112edB6q", "base58check data cannot be less than 4 bytes"},
        {changed, "Data and checksum don't match"},
        {too_long, "Data and checksum don't match"},
        {std::string(200, 'z'), "Data and checksum don't match"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto got = Base58CheckDecode(c.text);
        ASSERT_FALSE(got.ok());
        EXPECT_EQ(got.error().text(), c.want);
    }
}

TEST(Address, FromPublicKey) {
    const Bytes key = Hex("0279be667ef9dcbbac55a06295ce870b07029bfcdb2dce28d959f2815b16f81798");
    // The version bytes are placed unchanged before the 20-byte hash and may be more than one.
    EXPECT_EQ(sys::ToHex(NewAddressFromPublicKey(Bytes{0}, key)), kGeneratorAddressHex);
    // Adding 2 skips the two hex digits of version 00, leaving the hash to follow 0708.
    EXPECT_EQ(sys::ToHex(NewAddressFromPublicKey(Bytes{7, 8}, key)),
              "0708" + std::string(kGeneratorAddressHex + 2));
    // The short form uses version 0.
    EXPECT_EQ(AddressFromPublicKey(key).ToHex(), kGeneratorAddressHex);
}

TEST(Address, CheckReadableAddress) {
    std::string changed = kGeneratorAddress;
    changed[5] = changed[5] == 'c' ? 'd' : 'c';
    struct Case {
        std::string text;
        std::string want_error;
        std::string want_hex;
    };
    // Versions 00, 01 and 02 are accepted, while 03 and 10 are version errors. Version ff makes
    // the text 35 characters long, so it is refused for its format before the version matters. A
    // payload of 10 bytes is accepted and filled up with 11 zero bytes to reach 21.
    const std::vector<Case> cases = {
        {kGeneratorAddress, "", kGeneratorAddressHex},
        {Base58CheckEncode(Hex("02" + Repeat("ab", 20))), "", "02" + Repeat("ab", 20)},
        {Base58CheckEncode(Hex("01" + Repeat("00", 20))), "", "01" + Repeat("00", 20)},
        {Base58CheckEncode(Hex("00" + Repeat("cd", 9))), "", "00" + Repeat("cd", 9) + Repeat("00", 11)},
        {Base58CheckEncode(Hex("03" + Repeat("ab", 20))), "Address version error", ""},
        {Base58CheckEncode(Hex("10" + Repeat("00", 20))), "Address version error", ""},
        {Base58CheckEncode(Hex("ff" + Repeat("ab", 20))), "Address format error", ""},  // 35 characters
        {std::string(kGeneratorAddress) + "1", "Address format error", ""},
        {changed, "Address format error", ""},
        {"1BgGZ9tcN4rm9KBzDn7KprQz87SZ26SAM0", "Address format error", ""},
        {"1BgGZ9tcN4rm9KBzDn7KprQz87SZ26SAMO", "Address format error", ""},
        {"IBgGZ9tcN4rm9KBzDn7KprQz87SZ26SAMH", "Address format error", ""},
        {"1BgGZ9tcN4rm9KBzDn7KprQz87SZ26SAMl", "Address format error", ""},
        {"", "Address format error", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto got = CheckReadableAddress(c.text);
        if (!c.want_error.empty()) {
            ASSERT_FALSE(got.ok());
            // Bad characters, a wrong checksum and empty text all become the one format error; the
            // more exact Base58Check messages do not reach the caller.
            EXPECT_EQ(got.error().text(), c.want_error);
            continue;
        }
        ASSERT_TRUE(got.ok()) << got.error().text();
        // Comparing the full hex also checks the zero bytes added after a short payload.
        EXPECT_EQ(got->ToHex(), c.want_hex);
    }
}

}  // namespace
}  // namespace tevrin::core::account
