// Standard output of the node: progress and warning lines, and the fatal stop.
// Callable from any thread. Every line reaches the output whole, with no other thread's text inside
// it: a text printed without a line end is held for its thread and written together with the rest of
// its line, or on its own once kPieceHoldBound has passed without the rest (see line_joiner.hpp).
#pragma once

#include <chrono>
#include <string_view>

#include "core/sys/sprintf.hpp"

namespace tevrin::core::sys {

// How long a piece of a line waits for the rest of its line before it is written on its own.
inline constexpr std::chrono::milliseconds kPieceHoldBound{1000};  // milliseconds

// Writes the text as it is (no line end added); a last part without a line end waits for the rest.
void Print(std::string_view text);

// Writes the text followed by a line end and flushes.
void PrintLine(std::string_view text);

// printf-style output for the system's own message texts.
template <typename... Args>
void Printf(std::string_view format, const Args&... args) {
    Print(Sprintf(format, args...));
}

// Writes every held piece now, in the order they were begun, without waiting for its rest or bound:
// for whoever must have all that was printed so far (a test reading the output).
void FlushOutput();

// FlushOutput, then ends an open line: for just before the process ends without running its exit
// handlers (std::_Exit); a normal exit does it by itself.
void FinishOutput();

// FinishOutput, then the text and a line end on standard error, with no standard output between.
void PrintErrorLine(std::string_view text);

// A configuration value that a component cannot use: prints the text on standard output and ends the
// process with status 1 (a failure, so supervisors see it).
[[noreturn]] void ExitOnConfigError(std::string_view text);

// A broken internal invariant: prints the fixed message on standard error and stops the process.
[[noreturn]] void Fatal(std::string_view message);

}  // namespace tevrin::core::sys
