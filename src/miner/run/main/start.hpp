// The node's start-up: loads the configuration, applies the root keys, checks the component switches,
// then builds and starts the enabled components. Runs once on the process's first thread.
#pragma once

#include "core/sys/error.hpp"

namespace tevrin::miner::run {

// Prints the one-line version banner.
void PrintAllVersion();

// The whole start-up; gives the first error, after which nothing further is started.
[[nodiscard]] core::sys::Error Start(int argc, char** argv);

}  // namespace tevrin::miner::run
