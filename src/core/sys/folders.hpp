// Folder creation for the stores: a data folder and every missing parent, owner-writable only.
// Called by whoever opens a store, from any thread.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

#include "core/sys/error.hpp"

namespace tevrin::core::sys {

inline constexpr mode_t kFolderMode = 0755;  // permission bits of every folder the node creates
inline constexpr mode_t kFileMode = 0644;    // permission bits of every data file the node creates

// Creates the folder and its missing parents, each with kFolderMode (before the process mask); an
// existing folder is left as it is. Fails with the system's error text naming the path.
[[nodiscard]] Error MakeFolders(std::string_view path);

// Whether the path names an existing folder (a link to one counts).
bool IsFolder(const std::string& path);

}  // namespace tevrin::core::sys
