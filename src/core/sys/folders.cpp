/*
 * Builds a folder path one prefix at a time with mkdir and tells folders from other entries with
 * stat, which follows links.
 */
#include "core/sys/folders.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace tevrin::core::sys {

bool IsFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

Error MakeFolders(std::string_view path) {
    if (path.empty()) return Error("mkdir: empty path");
    std::string p(path);
    // Parents first: every prefix that ends before a separator, then the whole path.
    for (size_t i = 1; i <= p.size(); ++i) {
        if (i != p.size() && p[i] != '/') continue;
        // A leading, doubled or trailing slash ends no new prefix: "/a//b/" makes "/a", then
        // "/a//b".
        if (p[i - 1] == '/') continue;
        std::string prefix = p.substr(0, i);
        if (::mkdir(prefix.c_str(), kFolderMode) == 0) continue;
        const int err = errno;
        // mkdir gives EEXIST for a plain file too, hence the second test and the ENOTDIR text.
        if (err == EEXIST && IsFolder(prefix)) continue;
        return Error::Format("mkdir %s: %s", prefix, std::strerror(err == EEXIST ? ENOTDIR : err));
    }
    return Error();
}

}  // namespace tevrin::core::sys
