// The node's start-up: loads the configuration, applies the root keys, checks the component switches,
// then builds and starts the enabled components. Runs once on the process's first thread.
#pragma once

#include "core/sys/error.hpp"
#include "miner/run/main/assembly.hpp"
#include "miner/run/main/command_line.hpp"

namespace tevrin::miner::run {

// Prints the one-line version banner.
void PrintAllVersion();

// The whole start-up from the configuration file of the command line; gives the first error, after
// which nothing further is started. What it built is left in `node`, which must live as long as the
// process. A named configuration file that does not exist ends the process (status 1).
[[nodiscard]] core::sys::Error Start(const CommandLine& command_line, RunningNode& node);

}  // namespace tevrin::miner::run
