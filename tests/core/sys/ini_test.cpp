/*
 * Feeds small INI texts to IniDocument::Parse and checks what comes back through Section and Key.
 * The first tests cover how raw text becomes a string and which lines make the whole parse fail.
 * The next cover the typed getters, which return the caller's default for a value they cannot read
 * and report it on standard output, so that test captures the output and compares it word for
 * word. The last ones check how a key is described and that a written document parses back to the
 * same values.
 */
#include "core/sys/ini.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>

#include "support/captured_stdout.hpp"

namespace tevrin::core::sys {
namespace {

struct ValueCase {
    const char* text;     // INI text
    const char* section;  // where the key lives
    const char* key;
    const char* want;
};

TEST(Ini, ValueRules) {
    // An unquoted value ends at # or ; and loses its outer spaces. Backticks and triple quotes
    // protect both characters and may span lines, while plain double quotes do not: "a#b" is cut
    // to "a with one quote left over. A backslash at the line end joins the next line without its
    // indentation. A section that appears twice is merged and the later value wins, so [a] k is 3.
    // Looking up a missing key gives an empty string, not an error.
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
        // The value may not be read from a failed parse, so this has to stop the test instead of
        // noting the failure and going on.
        ASSERT_TRUE(doc.ok()) << c.text << ": " << doc.error().text();
        EXPECT_EQ(doc->Section(c.section).Key(c.key).String(), c.want) << c.text;
    }
}

TEST(Ini, RejectedLines) {
    // A name without a value is accepted, as "k =" shows above, but a value without a name is not.
    for (const char* text : {"just words", "[unclosed", "k = `never closed", " = v"}) {
        EXPECT_FALSE(IniDocument::Parse(text).ok()) << text;
    }
}

TEST(Ini, TypedGetters) {
    // The default passed is the opposite of the expected answer, so a getter that did not
    // recognise the word would be caught.
    for (const char* yes : {"1", "t", "T", "TRUE", "true", "True", "YES", "yes", "Yes", "y", "ON", "on", "On"})
        EXPECT_TRUE(IniKey(yes).MustBool(false)) << yes;
    for (const char* no : {"0", "f", "F", "FALSE", "false", "False", "NO", "no", "No", "n", "OFF", "off", "Off"})
        EXPECT_FALSE(IniKey(no).MustBool(true)) << no;
    // Matching goes by listed spellings, not by ignoring case: y is true, but Y and yEs fall back.
    // Both defaults are tried, since with one alone a fixed answer could pass.
    for (const char* neither : {"", "2", "yEs", "Y", "N", "tru"}) {
        EXPECT_TRUE(IniKey(neither).MustBool(true)) << neither;
        EXPECT_FALSE(IniKey(neither).MustBool(false)) << neither;
    }
    EXPECT_EQ(IniKey("").MustString("dflt"), "dflt");
    EXPECT_EQ(IniKey("x").MustString("dflt"), "x");
    EXPECT_EQ(IniKey("-12").MustInt(5), -12);
    // The whole text has to be a number: 12x gives the default, not 12. The same holds outside the
    // type's range, so -1 does not wrap round to a huge unsigned value and 1e999 does not become
    // infinity.
    EXPECT_EQ(IniKey("12x").MustInt(5), 5);
    EXPECT_EQ(IniKey("").MustInt(5), 5);
    EXPECT_EQ(IniKey("18446744073709551615").MustUint64(1), 18446744073709551615ULL);
    EXPECT_EQ(IniKey("-1").MustUint(7), 7u);
    EXPECT_EQ(IniKey("18446744073709551616").MustUint(7), 7u);
    EXPECT_EQ(IniKey("0.25").MustFloat64(1), 0.25);
    EXPECT_EQ(IniKey("abc").MustFloat64(1.5), 1.5);
    EXPECT_EQ(IniKey("1e999").MustFloat64(1.5), 1.5);
}

// A value the getter cannot read: the default, and one warning line naming section, key, value and
// default; reading the same key again (as several components do) warns no more.
TEST(Ini, UnreadableValueWarnsOnceAndTakesTheDefault) {
    struct Case {
        const char* text;
        std::function<std::string(const IniKey&)> read;  // the value taken, as text
        const char* want;
        const char* warning;  // empty: no warning
    };
    const auto boolean = [](const IniKey& k) { return std::string(k.MustBool(false) ? "true" : "false"); };
    // The inner lambda holds its own copy of fallback, because the parameter is gone by the time
    // the case is read.
    const auto port = [](int64_t fallback) {
        return [fallback](const IniKey& k) { return std::to_string(k.MustPort(fallback)); };
    };
    const auto integer = [](const IniKey& k) { return std::to_string(k.MustInt(5)); };
    // An empty value takes the default silently, while an unreadable one is reported. A port may
    // be -1 and has 65535 as its upper limit, so 65536 falls back to 7. A key outside any section
    // is named as a root key. The line break inside a value is printed as \x0a, which keeps the
    // warning on one line.
    const Case cases[] = {
        {"[miner]\nenable = ture", boolean, "false",
         "[Config Warning] [miner] enable = \"ture\" is not a boolean (true, false, yes, no, on, off, 1 "
         "or 0); the default false is taken instead.\n"},
        {"[miner]\nenable = yes", boolean, "true", ""},
        {"[miner]\nenable =", boolean, "false", ""},
        {"[p2p]\nlisten_port = abc", port(3331), "3331",
         "[Config Warning] [p2p] listen_port = \"abc\" is not a port number (an integer up to 65535); "
         "the default 3331 is taken instead.\n"},
        {"[service]\nrpc_listen_port = 8O83", port(0), "0",
         "[Config Warning] [service] rpc_listen_port = \"8O83\" is not a port number (an integer up to "
         "65535); the default 0 is taken instead.\n"},
        {"[s]\nport = 65536", port(7), "7",
         "[Config Warning] [s] port = \"65536\" is not a port number (an integer up to 65535); the default "
         "7 is taken instead.\n"},
        {"[s]\nport = -1", port(7), "-1", ""},  // an HTTP interface's "not started"
        {"[s]\nport = 65535", port(7), "65535", ""},
        {"n = 12x", integer, "5",
         "[Config Warning] root key n = \"12x\" is not an integer; the default 5 is taken instead.\n"},
        {"[s]\nn = -1", [](const IniKey& k) { return std::to_string(k.MustUint(200)); }, "200",
         "[Config Warning] [s] n = \"-1\" is not a whole number from 0 to 18446744073709551615; the "
         "default 200 is taken instead.\n"},
        {"[s]\nf = 0.2.1", [](const IniKey& k) { return fmt::format("{}", k.MustFloat64(0.2)); }, "0.2",
         "[Config Warning] [s] f = \"0.2.1\" is not a number; the default 0.2 is taken instead.\n"},
        {"[s]\nm = `a\nb`", integer, "5",
         "[Config Warning] [s] m = \"a\\x0ab\" is not an integer; the default 5 is taken instead.\n"},
    };
    for (const auto& c : cases) {
        Result<IniDocument> doc = IniDocument::Parse(c.text);
        ASSERT_TRUE(doc.ok()) << c.text;
        // Each case holds one key.
        std::string section_name;
        std::string name;
        // Finds the one section that holds a key. A case that uses a new section name must add it
        // to this list, or both names stay empty and the reads look up a nameless root key.
        for (const char* candidate : {"", "s", "miner", "p2p", "service"}) {
            if (doc->Section(candidate).Entries().empty()) continue;
            section_name = candidate;
            name = doc->Section(candidate).Entries().front().first;
        }
        // Capturing has to begin before the first read, as the warning is printed by the getter
        // and not by the parse.
        tevrin::testing::CapturedStdout captured;
        const std::string first = c.read(doc->Section(section_name).Key(name));
        const std::string again = c.read(doc->Section(section_name).Key(name));
        // The copy is made after the document has already warned, and reading from it must stay
        // silent too.
        const IniDocument copy = *doc;
        const std::string from_copy = c.read(copy.Section(section_name).Key(name));
        // The output is taken before any check runs, so a failure message from gtest cannot end up
        // in the compared text.
        const std::string out = captured.Take();
        EXPECT_EQ(first, c.want) << c.text;
        EXPECT_EQ(again, c.want) << c.text;
        EXPECT_EQ(from_copy, c.want) << c.text;
        EXPECT_EQ(out, c.warning) << c.text;
    }
}

TEST(Ini, DescribeNamesTheKeyAndValue) {
    Result<IniDocument> doc = IniDocument::Parse("data_dir = /x\n[miner]\nrewards = 1abc\n");
    ASSERT_TRUE(doc.ok());
    EXPECT_EQ(doc->Section("miner").Key("rewards").Describe(), "[miner] rewards = \"1abc\"");
    EXPECT_EQ(doc->Section("").Key("data_dir").Describe(), "root key data_dir = \"/x\"");
    // A key that is not in the document can still be described: it keeps the names it was asked
    // for and shows an empty value.
    EXPECT_EQ(doc->Section("miner").Key("message").Describe(), "[miner] message = \"\"");
}

TEST(Ini, WriteReadsBack) {
    Result<IniDocument> doc = IniDocument::Parse("a = 1\nweird = `x#y`\n[s]\nk = v\nm = `two\nlines`\n");
    ASSERT_TRUE(doc.ok());
    // Writing must put the quoting back. Bare, x#y would read back as x, and the second line of m
    // would be a line without a separator, which the parser rejects.
    Result<IniDocument> again = IniDocument::Parse(doc->Write());
    ASSERT_TRUE(again.ok()) << doc->Write();
    EXPECT_EQ(again->Section("").Key("weird").String(), "x#y");
    EXPECT_EQ(again->Section("s").Key("m").String(), "two\nlines");
    EXPECT_EQ(again->Section("").Key("a").String(), "1");
}

}  // namespace
}  // namespace tevrin::core::sys
