// Our handle on the embedded ordered key-value store (LevelDB format, Snappy compression): open,
// read, write, delete, atomic write batches and close. The one place that talks to the store's library;
// the key domains, the block files, the block store, the chain state and the mining pool store use it.
// Opened by the component that owns the folder and shared (std::shared_ptr) by its key domains.
// Thread-safe: any thread may call any operation; Close waits for calls in flight and every later call
// fails with an error.
#pragma once

#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>

#include "core/sys/bytes.hpp"
#include "core/sys/error.hpp"

namespace leveldb {
class DB;
class WriteBatch;
}  // namespace leveldb

namespace tevrin::chain::statedomaindb {

// Writes and deletes gathered to be applied all together or not at all by Database::Write.
// Used by one thread at a time.
class WriteBatch {
  public:
    WriteBatch();
    ~WriteBatch();
    WriteBatch(WriteBatch&&) noexcept;
    WriteBatch& operator=(WriteBatch&&) noexcept;

    void Put(core::sys::ByteView key, core::sys::ByteView value);
    void Delete(core::sys::ByteView key);
    void Clear();
    // Number of writes and deletes gathered.
    size_t Count() const { return count_; }

  private:
    friend class Database;
    std::unique_ptr<leveldb::WriteBatch> batch_;
    size_t count_ = 0;
};

class Database {
  public:
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Opens the store in `folder` with default options, creating it (and its missing parents) when
    // missing. Fails with the folder error or the store's own message.
    [[nodiscard]] static core::sys::Result<std::shared_ptr<Database>> Open(const std::string& folder);

    // The stored value; nothing when the key is not stored. Every other failure (I/O, corruption,
    // closed) is an error.
    [[nodiscard]] core::sys::Result<std::optional<core::sys::Bytes>> Get(core::sys::ByteView key) const;
    [[nodiscard]] core::sys::Error Put(core::sys::ByteView key, core::sys::ByteView value);
    // Deleting a key that is not stored succeeds.
    [[nodiscard]] core::sys::Error Delete(core::sys::ByteView key);
    // Applies the whole batch atomically; with `sync` it is on disk before the call returns.
    [[nodiscard]] core::sys::Error Write(const WriteBatch& batch, bool sync);

    // Closes the store; later closes do nothing.
    void Close();
    bool IsClosed() const;

  private:
    Database() = default;

    mutable std::shared_mutex mutex_;  // guards db_: shared by every call, exclusive to close
    std::unique_ptr<leveldb::DB> db_;  // null once closed
};

// The error every call on a closed store gives.
inline constexpr const char* kDatabaseClosed = "database is closed.";

}  // namespace tevrin::chain::statedomaindb
