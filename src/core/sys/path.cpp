/*
 * Cleans and joins paths purely as text, without touching the file system, and finds the
 * executable's folder through /proc/self/exe.
 */
#include "core/sys/path.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace tevrin::core::sys {

std::string CleanPath(std::string_view path) {
    if (path.empty()) return ".";
    const bool rooted = path.front() == '/';
    std::vector<std::string_view> parts;
    size_t start = 0;
    // With <=, a trailing slash yields one last empty part, which is skipped; start then passes
    // the size and ends the loop.
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        std::string_view part = path.substr(start, end - start);
        if (part.empty() || part == ".") {
            // skip
        } else if (part == "..") {
            // A ".." removes the element before it, unless that is itself a kept "..": "a/../../b"
            // becomes "../b". At the root it is dropped, so "/../a" becomes "/a".
            if (!parts.empty() && parts.back() != "..") {
                parts.pop_back();
            } else if (!rooted) {
                parts.push_back(part);
            }
        } else {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string out = rooted ? "/" : "";
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out += '/';
        out += parts[i];
    }
    return out.empty() ? "." : out;
}

std::string JoinPath(std::string_view base, std::string_view path) {
    // Returning early keeps a relative path relative; joining onto an empty base would put a slash
    // in front.
    if (base.empty()) return CleanPath(path);
    if (path.empty()) return CleanPath(base);
    std::string joined(base);
    joined += '/';
    joined += path;
    return CleanPath(joined);
}

Result<std::string> ExecutableDir() {
    std::vector<char> buffer(4096);
    ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return Error(std::string("cannot resolve the program path: ") + std::strerror(errno));
    // readlink cuts silently and adds no terminator, so a completely filled buffer may hold a
    // shortened path.
    if (static_cast<size_t>(n) >= buffer.size()) return Error("cannot resolve the program path: too long");
    std::string exe(buffer.data(), static_cast<size_t>(n));
    size_t slash = exe.rfind('/');
    if (slash == std::string::npos) return Error("cannot resolve the program path: " + exe);
    return slash == 0 ? std::string("/") : exe.substr(0, slash);
}

}  // namespace tevrin::core::sys
