// The INI reader of the node's configuration file.
// Built once by start-up (LoadInicnf) and only read afterwards, from the start-up thread.
// Rules: "[name]" opens a section (names case-sensitive; keys before any header form the global section,
// named ""); "key = value" or "key: value"; lines starting with "#" or ";" are comments. A value between
// backquotes or triple double quotes is literal and may span lines; any other value is trimmed, cut at
// its first "#" or ";", then loses one pair of surrounding quotes; a trailing backslash continues the
// value on the next line. A section written twice is one section; a key written twice keeps its last value.
// A typed getter that cannot read a value (not of its type, or out of its range) takes its default and
// prints one warning line naming the section, key, value and default; an empty value takes the default
// silently, as a missing key does.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/sys/error.hpp"

namespace tevrin::core::sys {

inline constexpr int64_t kMaxPort = 65535;  // the highest TCP port number

// The warnings of one document, shared by its copies and its sections, so that a key read by several
// components is warned about once. Safe from any thread.
class IniWarnings {
public:
    // Prints the line unless a warning about the same section and key was printed already.
    void WarnOnce(std::string_view section, std::string_view key, std::string_view line);

private:
    std::mutex mutex_;
    std::set<std::pair<std::string, std::string>> warned_;  // section and key; guarded by mutex_
};

// One value; every getter takes a default for a value that is empty or does not parse. A key made by
// hand (no section) warns about nothing.
class IniKey {
public:
    IniKey() = default;
    explicit IniKey(std::string value) : value_(std::move(value)) {}
    IniKey(std::string value, std::string section, std::string name, std::shared_ptr<IniWarnings> warnings)
        : value_(std::move(value)), section_(std::move(section)), name_(std::move(name)),
          warnings_(std::move(warnings)) {}

    const std::string& String() const { return value_; }
    // The key and its value as the file gives them, for messages: [miner] rewards = "abc", or for a
    // key of the global section: root key data_dir = "abc".
    std::string Describe() const;

    std::string MustString(std::string_view fallback) const;
    bool MustBool(bool fallback) const;
    int64_t MustInt(int64_t fallback) const;
    uint64_t MustUint(uint64_t fallback) const;
    uint64_t MustUint64(uint64_t fallback) const { return MustUint(fallback); }
    double MustFloat64(double fallback) const;
    // A TCP port: an integer up to kMaxPort. One of 0 or below stays as written: an HTTP interface
    // takes it for "not started", and a listener refuses it.
    int64_t MustPort(int64_t fallback) const;

    // Parsers behind the getters; nullopt when the text is not of that type.
    static std::optional<bool> ParseBool(std::string_view text);
    static std::optional<int64_t> ParseInt(std::string_view text);
    static std::optional<uint64_t> ParseUint(std::string_view text);
    static std::optional<double> ParseFloat(std::string_view text);

private:
    // The fallback, after the warning for a value that is neither empty nor readable as `what`.
    template <typename T>
    T Fallback(T fallback, std::string_view what) const;

    std::string value_;
    std::string section_;
    std::string name_;
    std::shared_ptr<IniWarnings> warnings_;  // null: no warnings
};

class IniSection {
public:
    IniSection() = default;
    IniSection(std::string name, std::shared_ptr<IniWarnings> warnings)
        : name_(std::move(name)), warnings_(std::move(warnings)) {}

    // A missing key reads as an empty value.
    IniKey Key(std::string_view name) const;
    bool HasKey(std::string_view name) const;
    void Set(std::string_view name, std::string value);
    const std::vector<std::pair<std::string, std::string>>& Entries() const { return entries_; }

private:
    std::string name_;
    std::shared_ptr<IniWarnings> warnings_;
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
    std::shared_ptr<IniWarnings> warnings_ = std::make_shared<IniWarnings>();
};

}  // namespace tevrin::core::sys
