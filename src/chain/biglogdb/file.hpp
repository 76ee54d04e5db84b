// An open data file of the block files (a part file or the head file): positioned reads and writes,
// its size and a flush to disk. Owned by the block files, used under their lock. Writes obey the
// disk-full test hook (chain/statedomaindb/disk_full_hook.hpp).
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "core/sys/bytes.hpp"
#include "core/sys/error.hpp"

namespace tevrin::chain::biglogdb {

class File {
  public:
    File() = default;
    ~File();
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Opens for reading and writing; with `create`, a missing file is made with permission bits 0644,
    // and `created` (when given) tells whether this call made it: its folder then needs a sync before
    // anything durable names the file.
    [[nodiscard]] static core::sys::Result<File> Open(const std::string& path, bool create,
                                                      bool* created = nullptr);

    [[nodiscard]] core::sys::Result<uint64_t> Size() const;
    // Reads up to out.size() bytes at `offset`; fewer only at the end of the file.
    [[nodiscard]] core::sys::Result<size_t> ReadAt(uint64_t offset, std::span<uint8_t> out) const;
    // Writes all of `data` at `offset` unless the system reports an error.
    [[nodiscard]] core::sys::Result<size_t> WriteAt(uint64_t offset, core::sys::ByteView data);
    // Flushes the file's data to the disk (fdatasync, counted in the synced writes).
    [[nodiscard]] core::sys::Error Sync();

    bool IsOpen() const { return fd_ >= 0; }
    const std::string& path() const { return path_; }

  private:
    void Reset();

    int fd_ = -1;
    std::string path_;
};

}  // namespace tevrin::chain::biglogdb
