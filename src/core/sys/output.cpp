/*
 * Writes text to standard output under one shared mutex, flushing each time, and ends the process
 * on configuration errors or broken invariants.
 */
#include "core/sys/output.hpp"

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace tevrin::core::sys {

namespace {
std::mutex& OutputMutex() {  // guards stdout writes
    static std::mutex mutex;
    return mutex;
}
}  // namespace

void Print(std::string_view text) {
    std::lock_guard<std::mutex> lock(OutputMutex());
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

void PrintLine(std::string_view text) {
    std::lock_guard<std::mutex> lock(OutputMutex());
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void ExitOnConfigError(std::string_view text) {
    // The flush in PrintLine matters, because _Exit does not write out buffered output.
    PrintLine(text);
    std::_Exit(1);
}

void Fatal(std::string_view message) {
    {
        // Flushes earlier output first, since abort need not do so.
        std::lock_guard<std::mutex> lock(OutputMutex());
        std::fflush(stdout);
    }
    std::fprintf(stderr, "[Fatal] %.*s\n", static_cast<int>(message.size()), message.data());
    std::fflush(stderr);
    std::abort();
}

}  // namespace tevrin::core::sys
