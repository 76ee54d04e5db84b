/*
 * Pins down how the RPC parameter readers turn request text into a flag, a number, bytes or an
 * account. Each reader is run over a table of texts, most of them edge cases. The readers differ
 * in how they treat bad input: a number falls back to the caller's default, malformed hex gives
 * empty bytes, a flag ignores its default, and a private key gives an error. The last test covers
 * the hex decoder by itself, which reports what is wrong and where.
 */
#include "service/rpc/params.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/sys/bytes.hpp"
#include "support/hex.hpp"
#include "support/keys.hpp"

namespace tevrin::service::rpc {
namespace {

using testing::Hex;

// The form of the query "name=<value>", or an empty form when the value is null.
server::FormValues Form(const char* value) {
    server::FormValues form;
    // An empty string is still added, so the tables can tell a parameter that is present but empty
    // from one that is missing.
    if (value != nullptr) form.Add("p", value);
    return form;
}

TEST(ParamsTest, Booleans) {
    struct Case {
        const char* text;
        bool want;
    };
    // Only a missing or empty text, "0" and "false" are false, after blanks are trimmed and case
    // is ignored. Everything else is true, even "no" and "00".
    const std::vector<Case> cases = {
        {nullptr, false},    {"", false},  {"0", false}, {" 0 ", false}, {"FALSE", false}, {"false", false},
        {" False\t", false}, {"no", true}, {"1", true},  {"true", true}, {"00", true},     {"x", true},
    };
    for (const Case& c : cases) {
        // The default never matters.
        EXPECT_EQ(CheckParamBool(Form(c.text), "p", true), c.want) << (c.text ? c.text : "(missing)");
        EXPECT_EQ(CheckParamBool(Form(c.text), "p", false), c.want) << (c.text ? c.text : "(missing)");
    }
}

TEST(ParamsTest, UnsignedNumbers) {
    struct Case {
        const char* text;
        uint64_t want;  // with the default 42
    };
    // 18446744073709551615 is the largest 64-bit value. One more gives the default 42 instead of
    // wrapping round to 0. Leading zeros are fine, but signs, blanks, exponents and hex are not.
    const std::vector<Case> cases = {
        {nullptr, 42},
        {"", 42},
        {"0", 0},
        {"007", 7},
        {"18446744073709551615", 18446744073709551615u},
        {"18446744073709551616", 42},
        {"99999999999999999999", 42},
        {"-1", 42},
        {"+5", 42},
        {"1e3", 42},
        {" 5", 42},
        {"5 ", 42},
        {"0x10", 42},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CheckParamUint64(Form(c.text), "p", 42), c.want) << (c.text ? c.text : "(missing)");
    }
}

TEST(ParamsTest, HexBytes) {
    const core::sys::Bytes fallback = {0xDE, 0xAD};
    struct Case {
        const char* text;
        core::sys::Bytes want;
    };
    // The fallback serves only a missing or empty text; malformed hex gives empty bytes instead.
    // One lower-case "0x" is removed, so "0x0x12" leaves "0x12", whose "x" is no hex digit.
    const std::vector<Case> cases = {
        {nullptr, fallback},
        {"", fallback},
        {"0x", {}},
        {"00ff", {0x00, 0xFF}},
        {"0xAbCd", {0xAB, 0xCD}},
        {"0X12", {}},
        {"0x0x12", {}},
        {"abc", {}},
        {"zz", {}},
        {"0x1", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CheckParamHex(Form(c.text), "p", fallback), c.want) << (c.text ? c.text : "(missing)");
    }
}

TEST(ParamsTest, PrivateKeysLoseOnePrefixOfEachCase) {
    const core::account::Account acc = testing::TestAccount(3);
    const std::string key = acc.PrivateKey.ToHex();
    // Short marker texts, so that a failing case shows which of the three checks answered.
    const PrivateKeyTexts texts{"must", "length", "format"};
    struct Case {
        std::string text;
        const char* error;  // null: the account of the key
    };
    std::string upper = key;
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    std::string bad = key;
    // The length stays at 64, so this key passes the length check and fails on the digit.
    bad[10] = 'g';
    // "0x" is removed first and "0X" after it, once each. "0x0X" therefore disappears entirely,
    // while "0X0x" loses only its "0X" and leaves 66 characters, a length error.
    const std::vector<Case> cases = {
        {key, nullptr},
        {"0x" + key, nullptr},
        {"0X" + upper, nullptr},
        {"0x0X" + key, nullptr},
        {"0X0x" + key, "length"},
        {"0x0x" + key, "length"},
        {"", "must"},
        {"0x", "must"},
        {key.substr(1), "length"},
        {key + "0", "length"},
        {bad, "format"},
        {std::string(64, '0'), "invalid private key, zero or negative"},
    };
    for (const Case& c : cases) {
        server::FormValues form;
        form.Add("k", c.text);
        auto got = ReadPrivateKeyParam(form, "k", texts);
        if (c.error == nullptr) {
            ASSERT_TRUE(got.ok()) << c.text << ": " << got.error().text();
            ASSERT_TRUE(got->has_value());
            EXPECT_EQ((*got)->Address, acc.Address) << c.text;
        } else {
            ASSERT_FALSE(got.ok()) << c.text;
            EXPECT_EQ(got.error().text(), c.error) << c.text;
        }
    }
    // An optional key that is not given is no key and no error.
    auto none = ReadPrivateKeyParam(server::FormValues(), "k", {"", "length", "format"});
    ASSERT_TRUE(none.ok());
    EXPECT_FALSE(none->has_value());
}

TEST(ParamsTest, HexDecoderNamesWhatIsWrong) {
    EXPECT_EQ(*DecodeHexText("0aFF"), Hex("0aff"));
    EXPECT_EQ(DecodeHexText("abc").error().text(), "hex text of odd length");
    // Positions count from zero. "abx" has an odd length too, yet it is the bad character that
    // gets reported, so that finding wins over the length.
    EXPECT_EQ(DecodeHexText("abcx").error().text(), "hex text has an invalid character at 3");
    EXPECT_EQ(DecodeHexText("abx").error().text(), "hex text has an invalid character at 2");
}

}  // namespace
}  // namespace tevrin::service::rpc
