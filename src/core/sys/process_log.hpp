// The process logger's fatal call: a failure that leaves a component unable to run at all (an HTTP
// listener that cannot start) is written as one time-stamped line to standard error and ends the process
// with status 1. Callable from any thread; standard output is flushed first, so no line is lost.
#pragma once

#include <string_view>

namespace tevrin::core::sys {

// Writes "YYYY/MM/DD hh:mm:ss <text>" (local time) to standard error and exits with status 1.
[[noreturn]] void LogFatal(std::string_view text);

}  // namespace tevrin::core::sys
