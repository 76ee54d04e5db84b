/*
 * Loads and stores the node's identity as a small JSON document in the node folder. Reading
 * reports every problem as no ID, so the caller needs no error handling and simply makes a fresh
 * one. Writing first creates the folder, then replaces the file's content, and gives an error
 * naming the step that failed.
 */
#include "node/p2pv2/node_id.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <nlohmann/json.hpp>

#include "core/sys/bytes.hpp"
#include "core/sys/path.hpp"

namespace tevrin::node::p2pv2 {

namespace {

constexpr mode_t kNodeFileMode = 0777;  // before the process's creation mask

// Creates each prefix of the path in turn, since mkdir makes one level at a time. "/a/b" gives an
// empty prefix, which is skipped, then "/a" and "/a/b". EEXIST counts as success, so existing
// parents do no harm.
core::sys::Error MakeDirs(const std::string& dir) {
    std::string path;
    size_t at = 0;
    while (at <= dir.size()) {
        size_t slash = dir.find('/', at);
        if (slash == std::string::npos) slash = dir.size();
        path = dir.substr(0, slash);
        at = slash + 1;
        if (path.empty()) continue;
        if (::mkdir(path.c_str(), kNodeFileMode) != 0 && errno != EEXIST) {
            return core::sys::Error::Format("mkdir %s: %s", path, std::strerror(errno));
        }
    }
    return core::sys::Error();
}

}  // namespace

std::optional<PeerID> ReadIDFromDisk(const std::string& dir) {
    std::string path = core::sys::JoinPath(dir, kNodeIDFileName);
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, kNodeFileMode);
    if (fd < 0) return std::nullopt;
    char buf[kNodeIDFileReadMax];
    ssize_t n = ::read(fd, buf, sizeof(buf));
    ::close(fd);
    if (n <= 0) return std::nullopt;
    // With exceptions off, bad text gives a discarded value instead of a throw. A document longer
    // than the buffer arrives cut off and ends here too.
    nlohmann::json doc = nlohmann::json::parse(buf, buf + n, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) return std::nullopt;
    auto member = doc.find("ID");
    if (member == doc.end() || !member->is_string()) return std::nullopt;
    core::sys::Bytes raw;
    if (!core::sys::FromHex(member->get<std::string>(), raw) || raw.size() < kPeerIDSize) return std::nullopt;
    return PeerID(reinterpret_cast<const char*>(raw.data()), kPeerIDSize);
}

core::sys::Error SaveIDToDisk(const std::string& dir, const PeerID& id) {
    TEVRIN_TRY(MakeDirs(dir));
    std::string path = core::sys::JoinPath(dir, kNodeIDFileName);
    std::string text = nlohmann::json{{"ID", core::sys::ToHex(core::sys::AsBytes(id))}}.dump();
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, kNodeFileMode);
    if (fd < 0) return core::sys::Error::Format("open %s: %s", path, std::strerror(errno));
    size_t done = 0;
    while (done < text.size()) {
        // A write may take only part of the text, so the loop continues from `done`.
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ::close(fd);
            return core::sys::Error::Format("write %s: %s", path, std::strerror(errno));
        }
        done += static_cast<size_t>(n);
    }
    if (::close(fd) != 0) return core::sys::Error::Format("close %s: %s", path, std::strerror(errno));
    return core::sys::Error();
}

}  // namespace tevrin::node::p2pv2
