// The loaded configuration (Inicnf) and the rules every component shares: where the data folder is,
// how relative paths resolve, how list values split.
// Built once by start-up on its thread before any component exists; components only read it.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/sys/error.hpp"
#include "core/sys/ini.hpp"

namespace tevrin::core::sys {

inline constexpr int kDataFormatVersion = 7;  // the data folder is "v7" inside the data directory
inline constexpr std::string_view kDefaultDataDir = "~/.tevrin_mainnet";

class Inicnf {
public:
    Inicnf() = default;
    explicit Inicnf(IniDocument document) : document_(std::move(document)) {}

    // A missing section reads as an empty one; "" is the global section.
    const IniSection& Section(std::string_view name) const { return document_.Section(name); }
    const IniDocument& Document() const { return document_; }
    IniDocument& MutableDocument() { return document_; }

    // Absolute path of the data folder (data directory + "/v7"); fixed by the first call.
    const std::string& MustDataDir();
    void SetMustDataDir(std::string path) { must_data_dir_ = std::move(path); }

    // The folder "v<version>" of the data directory, and whether anything exists there.
    std::pair<std::string, bool> MustDataDirCheckVersion(int version) const;

    // A list value split at commas, full-width commas and white space; empty items dropped.
    std::vector<std::string> StringValueList(std::string_view section, std::string_view key) const;

    // Writes the document as INI text; gives the byte count.
    Result<uint64_t> WriteTo(std::ostream& out) const;

private:
    std::string DataDirectory() const;

    IniDocument document_;
    std::string must_data_dir_;  // cache of MustDataDir
};

// Seeds the process-wide pseudo-random generator with the clock, then loads the file; a file that does
// not exist loads as an empty document. Fails on an unreadable file or a line the reader rejects.
Result<Inicnf> LoadInicnf(std::string_view path);

// Resolves a relative path against the program's own folder; an absolute path is returned unchanged.
// Ends the process (status 1) when the program's folder cannot be found.
std::string AbsDir(std::string_view path);

}  // namespace tevrin::core::sys
