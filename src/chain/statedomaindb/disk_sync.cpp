/*
 * Gives folder entries the durability that syncing a file alone does not promise.
 * MakeFoldersSynced notes which folders are missing, creates them, then uses SyncFolder on the
 * parent of each; every sync adds to one process-wide counter.
 */
#include "chain/statedomaindb/disk_sync.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <vector>

#include "core/sys/folders.hpp"

namespace tevrin::chain::statedomaindb {

using core::sys::Error;

namespace {

// Relaxed order is enough: the number stands alone and no other data is published through it.
std::atomic<uint64_t> synced_writes{0};

}  // namespace

// "/a/b" gives "/a", "/a" gives "/", "a" gives ".". A trailing slash is not skipped: "/a/b/" gives
// "/a/b".
std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

uint64_t SyncedWrites() { return synced_writes.load(std::memory_order_relaxed); }

void CountSyncedWrite() { synced_writes.fetch_add(1, std::memory_order_relaxed); }

Error SyncFolder(const std::string& path) {
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return Error::Format("open folder %s: %s", path, std::strerror(errno));
    const int rc = ::fsync(fd);
    // Saved at once, because close may overwrite errno.
    const int err = errno;
    ::close(fd);
    CountSyncedWrite();
    if (rc != 0) return Error::Format("sync folder %s: %s", path, std::strerror(err));
    return Error();
}

Error MakeFoldersSynced(const std::string& path) {
    std::string p = path;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    // The missing folders, deepest first.
    std::vector<std::string> missing;
    // With only /data present, /data/a/b collects /data/a/b and /data/a. FolderOf ends at "/" or
    // ".", so the walk stops. It must run before MakeFolders, after which nothing would be
    // missing.
    for (std::string at = p; !at.empty() && at != "/" && at != "." && !core::sys::IsFolder(at); at = FolderOf(at)) {
        missing.push_back(at);
    }
    if (missing.empty()) return Error();
    TEVRIN_TRY(core::sys::MakeFolders(p));
    // Backwards, so from the top down: /data is synced for the entry a, then /data/a for b.
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) TEVRIN_TRY(SyncFolder(FolderOf(*it)));
    return Error();
}

}  // namespace tevrin::chain::statedomaindb
