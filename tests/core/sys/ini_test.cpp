/*
 * Fixes the INI dialect by parsing small texts and looking at single keys: quoting, comments,
 * continuation lines, sections, typed values with defaults, and rejected lines. The last test
 * writes a document out and parses it again, so it checks the values that survive and leaves the
 * layout free.
 */
#include "core/sys/ini.hpp"

#include <gtest/gtest.h>

namespace tevrin::core::sys {
namespace {

// An empty want covers both a key without a value and a key that was not found, since String()
// gives an empty text for either.
struct ValueCase {
    const char* text;     // INI text
    const char* section;  // where the key lives
    const char* key;
    const char* want;
};

TEST(Ini, ValueRules) {
    // Backquotes and triple quotes protect comment signs and line breaks, plain double quotes do
    // not. A section that appears twice is merged, and the later k = 3 replaces k = 1.
    const ValueCase cases[] = {
        {"k = v", "", "k", "v"},
        {"k: v", "", "k", "v"},
        {"k =   spaced out   ", "", "k", "spaced out"},
        {"k = a#b", "", "k", "a"},
        {"k = a;b", "", "k", "a"},
        {"k = `a#b`", "", "k", "a#b"},
        {"k = \"a#b\"", "", "k", "\"a"},  // the comment cut comes before the quotes
        {"k = \"quoted\"", "", "k", "quoted"},
        {"k = 'single'", "", "k", "single"},
        {"k = \"\"\"x;y\"\"\"", "", "k", "x;y"},
        {"k = `line one\nline two`", "", "k", "line one\nline two"},
        {"k = \"\"\"a\n  b\"\"\"", "", "k", "a\n  b"},
        {"k = first \\\n   second", "", "k", "first second"},
        {"# comment\n; other\n\n[p2p]\nlisten_port = 3331", "p2p", "listen_port", "3331"},
        {"[P2P]\nlisten_port = 1", "p2p", "listen_port", ""},  // names are case-sensitive
        {"[a]\nk = 1\n[b]\nk = 2\n[a]\nk = 3", "a", "k", "3"},
        {"root = r\n[s]\nk = v", "", "root", "r"},
        {"k =", "", "k", ""},
        {"k = 1\r\nj = 2\r\n", "", "j", "2"},
    };
    for (const auto& c : cases) {
        Result<IniDocument> doc = IniDocument::Parse(c.text);
        ASSERT_TRUE(doc.ok()) << c.text << ": " << doc.error().text();
        EXPECT_EQ(doc->Section(c.section).Key(c.key).String(), c.want) << c.text;
    }
}

TEST(Ini, RejectedLines) {
    // In order: no separator, no closing bracket, a backquote left open, and an empty key name.
    for (const char* text : {"just words", "[unclosed", "k = `never closed", " = v"}) {
        EXPECT_FALSE(IniDocument::Parse(text).ok()) << text;
    }
}

TEST(Ini, TypedGetters) {
    for (const char* yes : {"1", "t", "T", "TRUE", "true", "True", "YES", "yes", "Yes", "y", "ON", "on", "On"})
        EXPECT_TRUE(IniKey(yes).MustBool(false)) << yes;
    for (const char* no : {"0", "f", "F", "FALSE", "false", "False", "NO", "no", "No", "n", "OFF", "off", "Off"})
        EXPECT_FALSE(IniKey(no).MustBool(true)) << no;
    // Only listed spellings count, so y is true but Y is neither. Trying both defaults shows that
    // the default itself comes back.
    for (const char* neither : {"", "2", "yEs", "Y", "N", "tru"}) {
        EXPECT_TRUE(IniKey(neither).MustBool(true)) << neither;
        EXPECT_FALSE(IniKey(neither).MustBool(false)) << neither;
    }
    EXPECT_EQ(IniKey("").MustString("dflt"), "dflt");
    EXPECT_EQ(IniKey("x").MustString("dflt"), "x");
    EXPECT_EQ(IniKey("-12").MustInt(5), -12);
    EXPECT_EQ(IniKey("12x").MustInt(5), 5);
    EXPECT_EQ(IniKey("").MustInt(5), 5);
    EXPECT_EQ(IniKey("18446744073709551615").MustUint64(1), 18446744073709551615ULL);
    // A negative or too large number gives the default, not a wrapped value.
    EXPECT_EQ(IniKey("-1").MustUint(7), 7u);
    EXPECT_EQ(IniKey("18446744073709551616").MustUint(7), 7u);
    EXPECT_EQ(IniKey("0.25").MustFloat64(1), 0.25);
    EXPECT_EQ(IniKey("abc").MustFloat64(1.5), 1.5);
    // 1e999 is beyond the range of a double and must give the default, not infinity.
    EXPECT_EQ(IniKey("1e999").MustFloat64(1.5), 1.5);
}

TEST(Ini, WriteReadsBack) {
    Result<IniDocument> doc = IniDocument::Parse("a = 1\nweird = `x#y`\n[s]\nk = v\nm = `two\nlines`\n");
    ASSERT_TRUE(doc.ok());
    // Write has to quote again where needed: a bare x#y would be read back as x.
    Result<IniDocument> again = IniDocument::Parse(doc->Write());
    ASSERT_TRUE(again.ok()) << doc->Write();
    EXPECT_EQ(again->Section("").Key("weird").String(), "x#y");
    EXPECT_EQ(again->Section("s").Key("m").String(), "two\nlines");
    EXPECT_EQ(again->Section("").Key("a").String(), "1");
}

}  // namespace
}  // namespace tevrin::core::sys
