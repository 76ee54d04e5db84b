/*
 * Measures the free space of the filesystem holding a folder and turns a shortage into an error,
 * so that a caller can refuse to write before starting.
 */
#include "mint/blockchain/disk_space.hpp"

#include <sys/statvfs.h>

#include <cerrno>
#include <cstring>

#include "chain/statedomaindb/disk_full_hook.hpp"

namespace tevrin::mint::blockchain {

using core::sys::Error;
using core::sys::Result;

Result<uint64_t> FreeDiskSpace(const std::string& folder) {
    if (chain::statedomaindb::DiskFullHookSpaceShort()) return uint64_t{0};
    struct statvfs fs {};
    if (::statvfs(folder.c_str(), &fs) != 0) {
        return Error::Format("free space of %s: %s", folder, std::strerror(errno));
    }
    // f_bavail leaves out the blocks reserved for root and is counted in units of f_frsize, not
    // f_bsize.
    return static_cast<uint64_t>(fs.f_bavail) * static_cast<uint64_t>(fs.f_frsize);
}

Error CheckDiskSpace(const std::string& folder, uint64_t bytes) {
    TEVRIN_ASSIGN_OR_RETURN(uint64_t free, FreeDiskSpace(folder));
    // For 1048576 bytes the need is 67108864 + 1048576 = 68157440; exactly that much free still
    // passes.
    const uint64_t need = kDiskSpaceMargin + bytes;
    if (free >= need) return Error();
    return Error::Format(
        "disk space of %s is below %d MiB plus the %d bytes to write (%d bytes free): nothing is written "
        "until space is freed",
        folder, kDiskSpaceMarginMiB, bytes, free);
}

}  // namespace tevrin::mint::blockchain
