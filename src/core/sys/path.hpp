// Lexical path helpers and the program's own folder.
#pragma once

#include <string>
#include <string_view>

#include "core/sys/error.hpp"

namespace tevrin::core::sys {

// Lexical clean: removes duplicate separators and "." elements and resolves ".." (as a path join does).
std::string CleanPath(std::string_view path);

// Joins two paths and cleans the result; an absolute second path is still appended, as a plain join does.
std::string JoinPath(std::string_view base, std::string_view path);

// The folder of the running executable, from /proc/self/exe (so a node started through PATH or a
// symbolic link still finds its own folder).
Result<std::string> ExecutableDir();

}  // namespace tevrin::core::sys
