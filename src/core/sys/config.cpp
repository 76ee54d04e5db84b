/*
 * Loads the ini configuration and answers questions about it, chiefly where the data directory
 * lies and what a list value contains. The data path is built in steps: the configured or default
 * directory, home expansion, an absolute path, then a "v" folder for the data format version.
 * LoadInicnf produces the object that the other methods read.
 */
#include "core/sys/config.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "core/sys/output.hpp"
#include "core/sys/path.hpp"
#include "core/sys/random.hpp"

namespace tevrin::core::sys {

// A relative path is taken from the executable's directory, not the working directory, so the
// result doesn't depend on where the program was started.
std::string AbsDir(std::string_view path) {
    if (!path.empty() && path.front() == '/') return std::string(path);
    Result<std::string> dir = ExecutableDir();
    if (!dir.ok()) ExitOnConfigError(dir.error().text());
    return JoinPath(*dir, path);
}

std::string Inicnf::DataDirectory() const {
    std::string dir = Section("").Key("data_dir").MustString(kDefaultDataDir);
    if (dir.size() >= 2 && dir.compare(0, 2, "~/") == 0) {
        const char* home = std::getenv("HOME");
        // substr(1) drops only the tilde and keeps the slash: "~/node" with HOME "/root" gives
        // "/root/node". A lone "~" is not expanded.
        dir = std::string(home != nullptr ? home : "") + dir.substr(1);
    }
    return AbsDir(dir);
}

const std::string& Inicnf::MustDataDir() {
    // Computed on the first call and kept, so the returned reference stays the same path even if
    // HOME changes later.
    if (must_data_dir_.empty()) must_data_dir_ = JoinPath(DataDirectory(), "v" + std::to_string(kDataFormatVersion));
    return must_data_dir_;
}

std::pair<std::string, bool> Inicnf::MustDataDirCheckVersion(int version) const {
    std::string path = JoinPath(DataDirectory(), "v" + std::to_string(version));
    struct stat info {};
    // True for anything that exists at the path, file or directory; nothing is created.
    return {path, ::stat(path.c_str(), &info) == 0};
}

std::vector<std::string> Inicnf::StringValueList(std::string_view section, std::string_view key) const {
    static constexpr std::string_view kFullWidthComma = "\xEF\xBC\x8C";  // U+FF0C
    std::string value = Section(section).Key(key).MustString("");
    std::vector<std::string> items;
    std::string item;
    for (size_t i = 0; i < value.size();) {
        char c = value[i];
        size_t separator = 0;
        if (c == ',' || c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') {
            separator = 1;
        } else if (value.compare(i, kFullWidthComma.size(), kFullWidthComma) == 0) {
            separator = kFullWidthComma.size();
        }
        if (separator > 0) {
            // Empty items are skipped, so "a,, b" gives just "a" and "b". The clear that follows
            // gives the moved-from string a known empty state.
            if (!item.empty()) items.push_back(std::move(item));
            item.clear();
            i += separator;
        } else {
            item += c;
            ++i;
        }
    }
    if (!item.empty()) items.push_back(std::move(item));
    return items;
}

Result<uint64_t> Inicnf::WriteTo(std::ostream& out) const {
    std::string text = document_.Write();
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    if (!out) return Error("cannot write the configuration");
    return static_cast<uint64_t>(text.size());
}

Result<Inicnf> LoadInicnf(std::string_view path) {
    auto now = std::chrono::system_clock::now().time_since_epoch();
    // Runs before the file is looked at, so the pseudo-random generator is seeded even when
    // loading then fails.
    SeedPseudoRandom(static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(now).count()));

    std::string file(path);
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) {
        // A missing file is not an error and yields a default configuration; other stat failures,
        // such as denied access, are reported.
        if (errno == ENOENT || errno == ENOTDIR) return Inicnf();
        return Error::Format("open %s: %s", file, std::strerror(errno));
    }
    if (S_ISDIR(info.st_mode)) return Error::Format("read %s: is a directory", file);
    std::ifstream in(file, std::ios::binary);
    if (!in) return Error::Format("open %s: %s", file, std::strerror(errno));
    std::ostringstream text;
    text << in.rdbuf();
    // Tests `in`, not `text`: an empty file inserts no characters and sets the fail bit on `text`,
    // yet it should still reach the parser.
    if (in.bad()) return Error::Format("read %s: %s", file, std::strerror(errno));
    TEVRIN_ASSIGN_OR_RETURN(IniDocument document, IniDocument::Parse(text.str()));
    return Inicnf(std::move(document));
}

}  // namespace tevrin::core::sys
