// The INI reader of the node's configuration file.
// Built once by start-up (LoadInicnf) and only read afterwards, from the start-up thread.
// Rules: "[name]" opens a section (names case-sensitive; keys before any header form the global section,
// named ""); "key = value" or "key: value"; lines starting with "#" or ";" are comments. A value between
// backquotes or triple double quotes is literal and may span lines; any other value is trimmed, cut at
// its first "#" or ";", then loses one pair of surrounding quotes; a trailing backslash continues the
// value on the next line.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "core/sys/error.hpp"

namespace tevrin::core::sys {

// One value; every getter takes a default for a value that is empty or does not parse.
class IniKey {
public:
    IniKey() = default;
    explicit IniKey(std::string value) : value_(std::move(value)) {}

    const std::string& String() const { return value_; }
    std::string MustString(std::string_view fallback) const;
    bool MustBool(bool fallback) const;
    int64_t MustInt(int64_t fallback) const;
    uint64_t MustUint(uint64_t fallback) const;
    uint64_t MustUint64(uint64_t fallback) const { return MustUint(fallback); }
    double MustFloat64(double fallback) const;

    // Parsers behind the getters; nullopt when the text is not of that type.
    static std::optional<bool> ParseBool(std::string_view text);
    static std::optional<int64_t> ParseInt(std::string_view text);
    static std::optional<uint64_t> ParseUint(std::string_view text);
    static std::optional<double> ParseFloat(std::string_view text);

private:
    std::string value_;
};

class IniSection {
public:
    // A missing key reads as an empty value.
    IniKey Key(std::string_view name) const;
    bool HasKey(std::string_view name) const;
    void Set(std::string_view name, std::string value);
    const std::vector<std::pair<std::string, std::string>>& Entries() const { return entries_; }

private:
    std::vector<std::pair<std::string, std::string>> entries_;  // in file order, names unique
};

class IniDocument {
public:
    // Parses INI text; a line that is neither blank, a comment, a section header nor a key line fails.
    static Result<IniDocument> Parse(std::string_view text);

    // A missing section reads as an empty one.
    const IniSection& Section(std::string_view name) const;
    IniSection& MutableSection(std::string_view name);

    // Writes the document back as INI text; values that would not read back plainly are backquoted.
    std::string Write() const;

private:
    std::vector<std::pair<std::string, IniSection>> sections_;  // global section first when present
};

}  // namespace tevrin::core::sys
