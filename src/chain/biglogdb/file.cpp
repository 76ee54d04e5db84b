/*
 * Wraps one POSIX file descriptor in a move-only owner and does positioned reads and writes on it,
 * so that calls share no file cursor. Open produces the File that the other calls work on, and the
 * destructor closes it. Transfers loop over short counts and interrupted calls; a system failure
 * comes back as an Error with the operation, the path and the system's text.
 */
#include "chain/biglogdb/file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "chain/statedomaindb/disk_full_hook.hpp"
#include "chain/statedomaindb/disk_sync.hpp"
#include "core/sys/folders.hpp"

namespace tevrin::chain::biglogdb {

using core::sys::Error;
using core::sys::Result;

namespace {

Error SystemError(const char* op, const std::string& path, int err) {
    return Error::Format("%s %s: %s", op, path, std::strerror(err));
}

}  // namespace

File::~File() { Reset(); }

// Leaves -1 in the source, so its destructor closes nothing and the descriptor keeps a single
// owner.
File::File(File&& other) noexcept : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        // The descriptor held so far would leak if it were overwritten without being closed.
        Reset();
        fd_ = std::exchange(other.fd_, -1);
        path_ = std::move(other.path_);
    }
    return *this;
}

void File::Reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

Result<File> File::Open(const std::string& path, bool create, bool* created) {
    if (created) *created = false;
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0 && errno == ENOENT && create) {
        do {
            // O_EXCL makes this open fail if the file appeared after the first attempt, so
            // `created` is true only for the call that really made it.
            fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_CREAT | O_EXCL, core::sys::kFileMode);
        } while (fd < 0 && errno == EINTR);
        if (fd >= 0 && created) *created = true;
        if (fd < 0 && errno == EEXIST) return Open(path, false);  // made by someone else meanwhile
    }
    if (fd < 0) return SystemError("open", path, errno);
    File file;
    file.fd_ = fd;
    file.path_ = path;
    return file;
}

Result<uint64_t> File::Size() const {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return SystemError("stat", path_, errno);
    return static_cast<uint64_t>(st.st_size);
}

Result<size_t> File::ReadAt(uint64_t offset, std::span<uint8_t> out) const {
    size_t done = 0;
    while (done < out.size()) {
        ssize_t n = ::pread(fd_, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return SystemError("read", path_, errno);
        }
        // End of file, not an error: asked for 100 bytes at offset 950 of a 1000-byte file, the
        // first pass gets 50, the next gets 0, and 50 is returned.
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    return done;
}

Result<size_t> File::WriteAt(uint64_t offset, core::sys::ByteView data) {
    if (statedomaindb::DiskFullHookWritesFail()) {
        // Test-only: a full disk takes part of a write, then refuses the rest.
        if (::pwrite(fd_, data.data(), data.size() / 2, static_cast<off_t>(offset)) < 0) {
            // What reached the file does not matter: the write fails either way.
        }
        return SystemError("write", path_, ENOSPC);
    }
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::pwrite(fd_, data.data() + done, data.size() - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return SystemError("write", path_, errno);
        }
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    return done;
}

Error File::Sync() {
    const int rc = ::fdatasync(fd_);
    // Copied at once, because the counting call below may change errno.
    const int err = errno;
    statedomaindb::CountSyncedWrite();
    if (rc != 0) return SystemError("sync", path_, err);
    return Error();
}

}  // namespace tevrin::chain::biglogdb
