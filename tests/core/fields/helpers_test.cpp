// The field types' helpers: display text, diamond lists from and to text, byte string keys and views.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <unordered_map>

#include "core/fields/bytes_n.hpp"
#include "core/fields/diamond_list.hpp"
#include "core/fields/optional_address.hpp"
#include "core/fields/sign.hpp"
#include "core/fields/trim_string.hpp"
#include "support/hex.hpp"

namespace tevrin::core::fields {
namespace {

using sys::Bytes;
using testing::Hex;
using testing::Repeat;

// Pins the edge behaviour of small value types: which bytes survive into display text, how a comma
// list of diamond names is accepted or refused, and how byte strings behave as ordered and hashed
// keys. An accepted list is taken from text to comma text and then through its binary form, so
// both must agree with the parser. The last test derives an address from a public key, so the key
// and address constants belong together.
TEST(TrimString, ValueShow) {
    struct Case {
        std::string stored;
        std::string want;
    };
    // Text is cut at the first unprintable byte, not filtered: a leading two-byte letter empties
    // the result although a plain t follows it. Trailing spaces go, leading ones stay, and a
    // double quote becomes a single one. The first entry passes its length of 5 because the
    // literal would otherwise end at its zero byte.
    const std::vector<Case> cases = {
        {std::string("a\"b\0c", 5) + std::string(11, ' '), "a'b"},
        {"  lead", "  lead"},
        {"tab\tafter", "tab"},
        {"del\x7f", "del"},
        {"\xc3\xa9t\xc3\xa9", ""},
        {"~ok~  ", "~ok~"},
        {std::string(16, ' '), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(sys::ToHex(sys::AsBytes(c.stored)));
        EXPECT_EQ(TrimString16(c.stored).ValueShow(), c.want);
    }
}

TEST(DiamondList, FromCommaText) {
    // Exactly 200 names, the largest list accepted: 199 followed by a comma and one without.
    const std::string names200 = Repeat("WTYUIA,", 199) + "HXVMEK";
    struct Case {
        std::string text;
        std::string want_error;
        std::string want_joined;
    };
    // Spaces and newlines vanish even inside a name, while a tab or carriage return stays and
    // spoils it. An empty text and a doubled or trailing comma each give an empty name. The
    // quantity is judged before the names, so 200 good names plus "bad" report the quantity.
    const std::vector<Case> cases = {
        {" WTYUIA,\nHXVMEK ", "", "WTYUIA,HXVMEK"},
        {"NZSBKE", "", "NZSBKE"},
        {"W T Y U I A", "", "WTYUIA"},
        {names200, "", names200},
        {"", "<> not a valid diamond name", ""},
        {"WTYUIA,", "<> not a valid diamond name", ""},
        {"WTYUIA,,HXVMEK", "<> not a valid diamond name", ""},
        {"WTYUIO", "<WTYUIO> not a valid diamond name", ""},
        {"wtyuia", "<wtyuia> not a valid diamond name", ""},
        {"WTYUI", "<WTYUI> not a valid diamond name", ""},
        {"WTYUIAH", "<WTYUIAH> not a valid diamond name", ""},
        {"\tWTYUIA", "<\tWTYUIA> not a valid diamond name", ""},
        {"WTYUIA\r", "<WTYUIA\r> not a valid diamond name", ""},
        {names200 + ",WTYUIA", "diamonds quantity cannot over 200", ""},
        {names200 + ",bad", "diamonds quantity cannot over 200", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 40));
        DiamondListMaxLen200 list;
        // Two known names go in first, so a failure can be seen to leave them and a success to
        // replace them instead of appending.
        ASSERT_FALSE(list.ParseTVRDlistBySplitCommaFromString("KKKKKK,BBBBBB"));
        sys::Error err = list.ParseTVRDlistBySplitCommaFromString(c.text);
        if (!c.want_error.empty()) {
            ASSERT_TRUE(err);
            EXPECT_EQ(err.text(), c.want_error);
            EXPECT_EQ(list.SerializeTVRDlistToCommaSplitString(), "KKKKKK,BBBBBB")
                << "a failure keeps the list";
            EXPECT_EQ(list.Count.value, 2);
            continue;
        }
        ASSERT_FALSE(err) << err.text();
        EXPECT_EQ(list.SerializeTVRDlistToCommaSplitString(), c.want_joined);
        EXPECT_EQ(list.Count.value, list.Diamonds.size());
        auto bytes = list.Serialize();
        ASSERT_TRUE(bytes.ok()) << bytes.error().text();
        DiamondListMaxLen200 back;
        ASSERT_TRUE(back.Parse(*bytes, 0).ok());
        EXPECT_EQ(back, list);
    }
}

TEST(BytesN, KeysAndViews) {
    const Bytes32 a(Hex("00" + Repeat("11", 30) + "01"));
    const Bytes32 b(Hex("00" + Repeat("11", 30) + "02"));
    const Bytes32 c(Hex("01" + Repeat("00", 31)));
    EXPECT_LT(a, b);
    EXPECT_LT(b, c);  // the first byte decides
    EXPECT_NE(a, b);
    EXPECT_EQ(a, Bytes32(a.bytes));

    std::unordered_map<Bytes32, int> by_hash = {{a, 1}, {b, 2}};
    // A key rebuilt from the same bytes must hash and compare as a does, so this turns the 1 into
    // 3 without a third entry.
    by_hash[Bytes32(a.bytes)] = 3;
    EXPECT_EQ(by_hash.size(), 2u);
    EXPECT_EQ(by_hash.at(a), 3);
    EXPECT_EQ(by_hash.count(c), 0u);

    EXPECT_EQ(a.ToHex(), "00" + Repeat("11", 30) + "01");
    // The half is the first 16 of the 32 bytes.
    EXPECT_EQ(c.GetHalfChecker(), Bytes16(Hex("01" + Repeat("00", 15))));
    EXPECT_EQ(a.GetHalfChecker().ToHex(), "00" + Repeat("11", 15));
}

// Private key 1: its public key is the curve's generator.
const char* kGeneratorKey = "0279be667ef9dcbbac55a06295ce870b07029bfcdb2dce28d959f2815b16f81798";
// Text form of the 21-byte address; its zero first byte shows as the leading 1.
const char* kGeneratorAddress = "1BgGZ9tcN4rm9KBzDn7KprQz87SZ26SAMH";

TEST(BytesN, AddressTexts) {
    Sign sign = CreateEmptySign();
    sign.PublicKey = Hex(kGeneratorKey);
    const Bytes21 address = sign.GetAddress();
    EXPECT_EQ(address.ToHex(), "00751e76e8199196d454941c45d1b3a323f1433bd6");
    EXPECT_EQ(address.ToReadable(), kGeneratorAddress);
    EXPECT_EQ(OptionalAddress::Of(address).ShowReadableOrEmpty(), kGeneratorAddress);
    EXPECT_EQ(OptionalAddress::Empty().ShowReadableOrEmpty(), "");
}

}  // namespace
}  // namespace tevrin::core::fields
