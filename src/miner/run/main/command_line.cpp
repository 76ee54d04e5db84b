#include "miner/run/main/command_line.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "core/sys/config.hpp"
#include "core/sys/path.hpp"
#include "core/sys/sprintf.hpp"

namespace tevrin::miner::run {

namespace {

// Whether the file system has an entry at the path; a failure other than "not there" counts as there,
// so that the loader reports it.
bool Exists(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) return true;
    return errno != ENOENT && errno != ENOTDIR;
}

// The current folder, empty when it cannot be found (it was removed, for one).
std::string CurrentDir() {
    std::vector<char> buffer(4096);
    if (::getcwd(buffer.data(), buffer.size()) == nullptr) return {};
    return buffer.data();
}

}  // namespace

CommandLine ParseCommandLine(int argc, char** argv) {
    CommandLine line;
    if (argc < 2) return line;
    const std::string_view first = argv[1];
    line.named = true;
    line.argument = first;
    if (first == "-h" || first == "--help") {
        line.action = CommandLine::Action::kHelp;
    } else if (first == "--version") {
        line.action = CommandLine::Action::kVersion;
    } else if (first.starts_with('-')) {
        line.action = CommandLine::Action::kUsageError;
    }
    return line;
}

std::string UsageText(std::string_view program) {
    return core::sys::Sprintf(
        "Usage: %s [CONFIG_FILE]\n"
        "       %s -h | --help | --version\n"
        "\n"
        "Runs a Tevrin full node until it receives SIGINT (Ctrl-C) or SIGTERM.\n"
        "\n"
        "CONFIG_FILE  the node's INI configuration file. A relative path names the file in the current\n"
        "             folder when it is there, else the one beside the program. A named file that does\n"
        "             not exist is an error. Without it the node reads %s beside the\n"
        "             program, and takes every key's default when that file does not exist.\n"
        "             Every key, with its default, is described in config/tevrin.config.ini of the\n"
        "             source tree.\n"
        "\n"
        "  -h, --help   show this text and exit\n"
        "  --version    show the version line and exit\n",
        program, program, kDefaultConfigFile);
}

std::string ConfigFilePath(const CommandLine& command_line) {
    if (!command_line.named) return core::sys::AbsDir(kDefaultConfigFile);
    const std::string& named = command_line.argument;
    if (named.starts_with('/')) return named;
    const std::string cwd = CurrentDir();
    if (!cwd.empty()) {
        std::string here = core::sys::JoinPath(cwd, named);
        if (Exists(here)) return here;
    }
    return core::sys::AbsDir(named);
}

std::optional<std::string> MissingConfigFileError(const CommandLine& command_line, const std::string& path) {
    const std::string& named = command_line.argument;
    if (!command_line.named || Exists(path)) return std::nullopt;
    if (named.starts_with('/'))
        return core::sys::Sprintf("[Config Error] config file \"%s\" not found.", named);
    const std::string cwd = CurrentDir();
    const std::string here =
        cwd.empty() ? std::string("the current folder") : core::sys::JoinPath(cwd, named);
    return core::sys::Sprintf("[Config Error] config file \"%s\" not found (looked for %s and %s).", named,
                              here, path);
}

}  // namespace tevrin::miner::run
