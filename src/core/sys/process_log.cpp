#include "core/sys/process_log.hpp"

#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "core/sys/output.hpp"

namespace tevrin::core::sys {

void LogFatal(std::string_view text) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // After what standard output still holds, so that the line starts a line of its own.
    PrintErrorLine(fmt::format("{:04d}/{:02d}/{:02d} {:02d}:{:02d}:{:02d} {}", local.tm_year + 1900,
                               local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                               text));
    // Other threads keep running; no static destructor may run under them.
    std::_Exit(1);
}

}  // namespace tevrin::core::sys
