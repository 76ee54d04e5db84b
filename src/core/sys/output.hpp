// Standard output of the node: progress and warning lines, and the fatal stop.
// Callable from any thread; each call writes its whole text at once and flushes, so lines never mix.
#pragma once

#include <string_view>

#include "core/sys/sprintf.hpp"

namespace tevrin::core::sys {

// Writes the text as it is (no line end added) and flushes.
void Print(std::string_view text);

// Writes the text followed by a line end and flushes.
void PrintLine(std::string_view text);

// printf-style output for the system's own message texts.
template <typename... Args>
void Printf(std::string_view format, const Args&... args) {
    Print(Sprintf(format, args...));
}

// A configuration value that a component cannot use: prints the text on standard output and ends the
// process with status 1 (a failure, so supervisors see it).
[[noreturn]] void ExitOnConfigError(std::string_view text);

// A broken internal invariant: prints the fixed message on standard error and stops the process.
[[noreturn]] void Fatal(std::string_view message);

}  // namespace tevrin::core::sys
