/*
 * Turns INI text into sections of key and value strings, hands the values out as typed settings
 * and writes the document back as text. Parse walks the lines once, keeps the name of the current
 * section and stores each value through MutableSection and Set; the first malformed line ends it
 * with an Error. Values stay text until a Must method of IniKey converts them, so a bad number
 * never fails the load: the caller's fallback is returned instead. Warnings about such values go
 * through one IniWarnings object that the document passes down to its sections and keys.
 */
#include "core/sys/ini.hpp"

#include <fmt/format.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "core/sys/decimal.hpp"
#include "core/sys/output.hpp"

namespace tevrin::core::sys {

namespace {

constexpr std::string_view kWhitespace = " \t\r\n\f\v";

std::string_view Trim(std::string_view text) {
    size_t begin = text.find_first_not_of(kWhitespace);
    if (begin == std::string_view::npos) return {};
    size_t end = text.find_last_not_of(kWhitespace);
    return text.substr(begin, end - begin + 1);
}

std::string_view TrimLeft(std::string_view text) {
    size_t begin = text.find_first_not_of(kWhitespace);
    return begin == std::string_view::npos ? std::string_view() : text.substr(begin);
}

// The views point into the given text, which must outlive them. A final line end adds no empty
// line: "a\n" gives one line, "a\n\nb" gives three.
std::vector<std::string_view> SplitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            if (start < text.size()) lines.push_back(text.substr(start));
            break;
        }
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// An ordinary value: cut at the first comment mark, trimmed, then one pair of surrounding quotes removed.
std::string PlainValue(std::string_view raw) {
    // Without a mark the position is npos and substr keeps everything. The cut comes before the
    // quotes are looked at, so a value that contains # or ; has to stand in backquotes or triple
    // quotes.
    size_t mark = raw.find_first_of("#;");
    std::string_view value = Trim(raw.substr(0, mark));
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
    }
    return std::string(value);
}

// A value in a message: control bytes (a line end of a multi-line value) written as \xNN, so that the
// message stays one line.
std::string ShownValue(std::string_view value) {
    constexpr unsigned char kFirstPrintable = 0x20;  // space
    constexpr unsigned char kDelete = 0x7f;
    std::string out;
    for (const char c : value) {
        // Where char is signed, bytes of 0x80 and above would compare as negative and be escaped;
        // the cast lets UTF-8 text through unchanged.
        const auto b = static_cast<unsigned char>(c);
        if (b < kFirstPrintable || b == kDelete) {
            out += fmt::format("\\x{:02x}", b);
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

void IniWarnings::WarnOnce(std::string_view section, std::string_view key, std::string_view line) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The insertion is itself the test, so of two threads with the same section and key only
        // one goes on to print. The lock is released before the output.
        if (!warned_.emplace(std::string(section), std::string(key)).second) return;
    }
    PrintLine(line);
}

std::string IniKey::Describe() const {
    const std::string where = section_.empty() ? "root key " + name_ : "[" + section_ + "] " + name_;
    return where + " = \"" + ShownValue(value_) + "\"";
}

template <typename T>
T IniKey::Fallback(T fallback, std::string_view what) const {
    // An empty value counts as not set and takes the fallback silently, as does a key without a
    // warnings object; only text that was given but rejected is reported.
    if (warnings_ != nullptr && !value_.empty()) {
        warnings_->WarnOnce(section_, name_,
                            fmt::format("[Config Warning] {} is not {}; the default {} is taken instead.",
                                        Describe(), what, fallback));
    }
    return fallback;
}

std::string IniKey::MustString(std::string_view fallback) const {
    return value_.empty() ? std::string(fallback) : value_;
}

std::optional<bool> IniKey::ParseBool(std::string_view text) {
    static constexpr std::string_view kTrue[] = {"1",    "t",   "T",   "TRUE", "true", "True", "YES",
                                                 "yes",  "Yes", "y",   "ON",   "on",   "On"};
    static constexpr std::string_view kFalse[] = {"0",   "f",  "F", "FALSE", "false", "False", "NO",
                                                  "no",  "No", "n", "OFF",   "off",   "Off"};
    // Whole words in these exact spellings match; "tRUE" gives nothing and so leads to the
    // fallback.
    for (auto word : kTrue)
        if (text == word) return true;
    for (auto word : kFalse)
        if (text == word) return false;
    return std::nullopt;
}

std::optional<int64_t> IniKey::ParseInt(std::string_view text) {
    return ParseDecimalWithPlus<int64_t>(text);
}

// A minus sign is refused for the unsigned type, and a number above the 64-bit maximum gives
// nothing rather than wrapping round.
std::optional<uint64_t> IniKey::ParseUint(std::string_view text) {
    return ParseDecimalWithPlus<uint64_t>(text);
}

std::optional<double> IniKey::ParseFloat(std::string_view text) {
    // strtod skips leading white space by itself, so it is ruled out here to keep the rule that
    // the whole text is the number.
    if (text.empty() || text.find_first_of(kWhitespace) != std::string_view::npos) return std::nullopt;
    std::string copy(text);
    // strtod sets errno on a range error but does not clear it on success; a value left by an
    // earlier call would otherwise reject a good number.
    errno = 0;
    char* end = nullptr;
    double value = std::strtod(copy.c_str(), &end);
    // The end pointer must reach the end of the text: "1.5x" stops at the x and is refused, while
    // "1e999" is refused through ERANGE.
    if (end != copy.c_str() + copy.size() || errno == ERANGE) return std::nullopt;
    return value;
}

bool IniKey::MustBool(bool fallback) const {
    if (std::optional<bool> value = ParseBool(value_)) return *value;
    return Fallback(fallback, "a boolean (true, false, yes, no, on, off, 1 or 0)");
}

int64_t IniKey::MustInt(int64_t fallback) const {
    if (std::optional<int64_t> value = ParseInt(value_)) return *value;
    return Fallback(fallback, "an integer");
}

uint64_t IniKey::MustUint(uint64_t fallback) const {
    if (std::optional<uint64_t> value = ParseUint(value_)) return *value;
    return Fallback(fallback,
                    fmt::format("a whole number from 0 to {}", std::numeric_limits<uint64_t>::max()));
}

double IniKey::MustFloat64(double fallback) const {
    if (std::optional<double> value = ParseFloat(value_)) return *value;
    return Fallback(fallback, "a number");
}

int64_t IniKey::MustPort(int64_t fallback) const {
    const std::optional<int64_t> value = ParseInt(value_);
    // Only the upper bound is tested, so zero and negative numbers reach the caller as they are.
    if (value && *value <= kMaxPort) return *value;
    return Fallback(fallback, fmt::format("a port number (an integer up to {})", kMaxPort));
}

IniKey IniSection::Key(std::string_view name) const {
    for (const auto& [key, value] : entries_)
        if (key == name) return IniKey(value, name_, key, warnings_);
    // A missing key becomes a key with an empty value, so the Must methods need no separate test
    // for it.
    return IniKey(std::string(), name_, std::string(name), warnings_);
}

bool IniSection::HasKey(std::string_view name) const {
    for (const auto& entry : entries_)
        if (entry.first == name) return true;
    return false;
}

void IniSection::Set(std::string_view name, std::string value) {
    for (auto& [key, old] : entries_) {
        if (key == name) {
            // A repeated key keeps its first position and takes the last value: a=1, b=2, a=3 is
            // stored as a=3, b=2.
            old = std::move(value);
            return;
        }
    }
    entries_.emplace_back(std::string(name), std::move(value));
}

const IniSection& IniDocument::Section(std::string_view name) const {
    // Static because a reference is returned, which must stay valid after the call.
    static const IniSection kEmpty;
    for (const auto& [section_name, section] : sections_)
        if (section_name == name) return section;
    return kEmpty;
}

IniSection& IniDocument::MutableSection(std::string_view name) {
    for (auto& [section_name, section] : sections_)
        if (section_name == name) return section;
    // The global section has no header in the written text, so it must come first; behind another
    // section its keys would be read back as that section's.
    if (name.empty()) {
        sections_.insert(sections_.begin(), {std::string(), IniSection(std::string(), warnings_)});
        return sections_.front().second;
    }
    sections_.emplace_back(std::string(name), IniSection(std::string(name), warnings_));
    return sections_.back().second;
}

Result<IniDocument> IniDocument::Parse(std::string_view text) {
    // A byte order mark at the start is not part of the first line.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    IniDocument doc;
    std::string current;  // section name
    std::vector<std::string_view> lines = SplitLines(text);
    for (size_t i = 0; i < lines.size(); ++i) {
        const size_t number = i + 1;
        std::string_view line = Trim(lines[i]);
        if (line.empty() || line.front() == '#' || line.front() == ';') continue;
        if (line.front() == '[') {
            size_t close = line.find(']');
            if (close == std::string_view::npos)
                return Error::Format("unclosed section at line %d: %s", number, std::string(line));
            current = std::string(Trim(line.substr(1, close - 1)));
            // Creates the section even when no key follows; a header that appears again continues
            // the existing section.
            doc.MutableSection(current);
            continue;
        }
        size_t delimiter = line.find_first_of("=:");
        if (delimiter == std::string_view::npos)
            return Error::Format("key-value delimiter not found at line %d: %s", number, std::string(line));
        std::string key(Trim(line.substr(0, delimiter)));
        if (key.empty()) return Error::Format("empty key name at line %d", number);
        std::string_view rest = TrimLeft(line.substr(delimiter + 1));

        std::string value;
        std::string_view quote;
        if (rest.substr(0, 3) == "\"\"\"") {
            quote = "\"\"\"";
        } else if (!rest.empty() && rest.front() == '`') {
            quote = "`";
        }
        if (!quote.empty()) {
            // Literal value: everything up to the closing quote, possibly lines later.
            std::string body(rest.substr(quote.size()));
            size_t close = body.find(quote);
            // Advancing i here keeps the outer loop from reading the absorbed lines as keys. They
            // are added with their indentation: "k = `a" followed by "  b`" gives "a", a line end
            // and "  b". Errors still name the line where the key stands, as number was fixed
            // before.
            while (close == std::string::npos && i + 1 < lines.size()) {
                body += '\n';
                body += lines[++i];
                close = body.find(quote);
            }
            if (close == std::string::npos)
                return Error::Format("unclosed quoted value for key %s at line %d", key, number);
            // Text behind the closing quote is dropped, and comment marks inside the quotes stay
            // part of the value.
            value = body.substr(0, close);
        } else {
            std::string joined(rest);
            // A backslash at the end joins the next line without its indentation: "k = a\" and "
            // b" give "ab". On the last line of the text the backslash stays. PlainValue runs
            // after the joining, so a comment mark in one piece also cuts off the pieces after it.
            while (!joined.empty() && joined.back() == '\\' && i + 1 < lines.size()) {
                joined.pop_back();
                joined += TrimLeft(lines[++i]);
            }
            value = PlainValue(joined);
        }
        doc.MutableSection(current).Set(key, std::move(value));
    }
    return doc;
}

namespace {

std::string WriteValue(const std::string& value) {
    // Plain only when Parse would return the same text: a comment mark, quote, backslash, line end
    // or outer white space would be cut, stripped or joined. So a#b is written in backquotes, and
    // a value that holds a backquote goes into triple quotes.
    bool plain = value.find_first_of("#;`\n\r\"'\\") == std::string::npos && Trim(value) == value;
    if (plain) return value;
    if (value.find('`') == std::string::npos) return "`" + value + "`";
    return "\"\"\"" + value + "\"\"\"";
}

}  // namespace

std::string IniDocument::Write() const {
    std::string out;
    for (const auto& [name, section] : sections_) {
        if (!name.empty()) {
            // Puts an empty line between sections but none at the top of the text.
            if (!out.empty()) out += '\n';
            out += "[" + name + "]\n";
        }
        for (const auto& [key, value] : section.Entries()) out += key + " = " + WriteValue(value) + "\n";
    }
    return out;
}

}  // namespace tevrin::core::sys
