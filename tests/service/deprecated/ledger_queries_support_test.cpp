// The hand-built JSON of the older interface: texts escaped as the JSON writer escapes them, members in
// the order they were added.
#include "service/deprecated/ledger_queries_support.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tevrin::service::deprecated {
namespace {

TEST(HandBuiltJson, TextsAreEscapedAsJsonRequires) {
    struct Case {
        std::string text;
        std::string quoted;
    };
    const std::vector<Case> cases = {
        {"WTYUIA", R"("WTYUIA")"},
        {R"(a"b\c)", R"("a\"b\\c")"},
        {"\x01\n\t\x1f", R"("\u0001\n\t\u001f")"},
        {std::string("a\0b", 3), R"("a\u0000b")"},
        {"\xff", "\"\xef\xbf\xbd\""},                                  // invalid UTF-8: U+FFFD
        {"\xe2\x82", "\"\xef\xbf\xbd\xef\xbf\xbd\""},                  // cut short: one U+FFFD per byte
        {"\xed\xa0\x80", "\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\""},  // a surrogate is no UTF-8
        {"<a&b>", R"("\u003ca\u0026b\u003e")"},
        {"ㄜ1,234:248", R"("ㄜ1,234:248")"},
        {"", R"("")"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(QuoteText(c.text), c.quoted) << c.text;
        EXPECT_EQ(JsonTextArray({c.text, "x"}), "[" + c.quoted + R"(,"x"])") << c.text;
    }
}

TEST(HandBuiltJson, ObjectsKeepTheirMemberOrder) {
    const std::string text =
        JsonObjectText().Text("z", "\x01").Number("a", 7).Raw("m", "[1]").Text("b", "q\"").Finish();
    EXPECT_EQ(text, R"({"z":"\u0001","a":7,"m":[1],"b":"q\""})");
    EXPECT_EQ(JsonObjectText().Finish(), "{}");
}

}  // namespace
}  // namespace tevrin::service::deprecated
