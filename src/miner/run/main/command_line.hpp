// The node's command line: one optional argument, the configuration file, or one of the options -h,
// --help and --version. Read once by main on the process's first thread, before anything starts.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tevrin::miner::run {

inline constexpr std::string_view kDefaultConfigFile = "tevrin.config.ini";
inline constexpr int kExitUsage = 2;  // exit status of a command line the node does not take

struct CommandLine {
    enum class Action { kRun, kHelp, kVersion, kUsageError };
    Action action = Action::kRun;
    bool named = false;  // an argument was given
    // kRun: the configuration file as given (unless not named: the default file is then read).
    // kUsageError: the argument that was not understood.
    std::string argument;
};

// Only the first argument counts; further ones are ignored.
CommandLine ParseCommandLine(int argc, char** argv);

// The usage text, several lines ending in a line end; `program` is the name the node was started by.
std::string UsageText(std::string_view program);

// Where the configuration file is. An absolute path stays; a relative one is the file in the current
// folder when something exists there, else the one beside the program. Without a named file: the
// default file beside the program.
std::string ConfigFilePath(const CommandLine& command_line);

// The error text when the file named on the command line does not exist at `path` (from
// ConfigFilePath), naming where it was looked for; nothing otherwise. The default file may be missing:
// every key then takes its default. Other failures to look are left to the loader, which reports them.
std::optional<std::string> MissingConfigFileError(const CommandLine& command_line, const std::string& path);

}  // namespace tevrin::miner::run
