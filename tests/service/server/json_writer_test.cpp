/*
 * Pins the exact bytes that WriteJson produces from nlohmann values. The first test compares whole
 * output strings for key order, escaping, repair of invalid UTF-8 and number formatting. The
 * second covers values with no JSON form, for which WriteJson returns an error and no text.
 */
#include "service/server/json_writer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace tevrin::service::server {
namespace {

using nlohmann::json;

TEST(JsonWriterTest, WritesTheRepliesForm) {
    struct Case {
        const char* name;
        json value;
        std::string want;
    };
    // Invalid UTF-8 costs one U+FFFD (EF BF BD) per bad byte, so the two bytes E3 84 become two
    // marks and F4 90 80 80 four. Doubles switch form by size: 0.000001 stays decimal while 1e-7
    // gets an exponent, and 1e20 is written in full while 1e21 becomes 1e+21. The literals are
    // split after \x9C because a hex escape would swallow the digit 1 that follows.
    const std::vector<Case> cases = {
        {"members in byte order, nested, compact",
         json{{"ret", 0}, {"b", json::array({1, "x", nullptr, true})}, {"a", {{"z", false}, {"B", 1}}}},
         R"({"a":{"B":1,"z":false},"b":[1,"x",null,true],"ret":0})"},
        {"upper case sorts before lower, non-ASCII last", json{{"\xC3\xA9", 1}, {"a", 2}, {"Z", 3}},
         "{\"Z\":3,\"a\":2,\"\xC3\xA9\":1}"},
        {"html characters escaped", json("a<b>&c"), R"("a\u003cb\u003e\u0026c")"},
        {"quote, backslash and control characters", json(std::string("\"\\\n\r\t\b\f\x01\x1f\x7f", 10)),
         "\"\\\"\\\\\\n\\r\\t\\b\\f\\u0001\\u001f\x7f\""},
        {"the coin mark and other UTF-8 as is",
         json("\xE3\x84\x9C"
              "1:248 \xF0\x9F\x98\x80"),
         "\"\xE3\x84\x9C"
         "1:248 \xF0\x9F\x98\x80\""},
        {"a lone continuation byte", json(std::string("a\x80z")), "\"a\xEF\xBF\xBDz\""},
        {"a sequence cut short, each byte replaced", json(std::string("\xE3\x84")),
         "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},
        {"an overlong form", json(std::string("\xC0\xAF")), "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},
        {"a surrogate", json(std::string("\xED\xA0\x80")), "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
        {"above U+10FFFF", json(std::string("\xF4\x90\x80\x80")),
         "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
        {"integers",
         json::array({-5, 0, std::numeric_limits<int64_t>::min(), std::numeric_limits<uint64_t>::max()}),
         "[-5,0,-9223372036854775808,18446744073709551615]"},
        {"whole doubles without a fraction", json::array({3.0, -0.0, 100000000000000000000.0}),
         "[3,-0,100000000000000000000]"},
        {"shortest form that reads back", json::array({0.1, 1234.56789, 2.5, 0.000001, 1.0 / 3.0}),
         "[0.1,1234.56789,2.5,0.000001,0.3333333333333333]"},
        {"exponent form below 1e-6 and from 1e21", json::array({1e-7, 1.5e-10, 1e21, -2.5e300, 5e-324}),
         "[1e-7,1.5e-10,1e+21,-2.5e+300,5e-324]"},
        {"empty containers", json{{"list", json::array()}, {"o", json::object()}}, R"({"list":[],"o":{}})"},
    };
    for (const Case& c : cases) {
        auto got = WriteJson(c.value);
        ASSERT_TRUE(got.ok()) << c.name << ": " << got.error().text();
        EXPECT_EQ(*got, c.want) << c.name;
    }
}

// One bad value fails the whole document, even nested in an object or array. nlohmann's own dump
// would write null for NaN and infinities, so the refusal has to come from WriteJson.
TEST(JsonWriterTest, RefusesWhatJsonCannotHold) {
    EXPECT_EQ(WriteJson(json{{"x", std::nan("")}}).error().text(), "json: unsupported value: NaN");
    EXPECT_EQ(WriteJson(json::array({-HUGE_VAL})).error().text(), "json: unsupported value: -Inf");
    EXPECT_EQ(WriteJson(json::binary({1, 2})).error().text(), "json: unsupported type");
}

}  // namespace
}  // namespace tevrin::service::server
