#include "core/sys/process_log.hpp"

#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "core/sys/output.hpp"

namespace tevrin::core::sys {

void LogFatal(std::string_view text) {
    Print("");  // flushes standard output under its lock
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const std::string line =
        fmt::format("{:04d}/{:02d}/{:02d} {:02d}:{:02d}:{:02d} {}\n", local.tm_year + 1900, local.tm_mon + 1,
                    local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, text);
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
    // Other threads keep running; no static destructor may run under them.
    std::_Exit(1);
}

}  // namespace tevrin::core::sys
