// Our handle on the embedded ordered key-value store (LevelDB format, Snappy compression): open,
// read, write, delete, atomic write batches and close. The one place that talks to the store's library;
// the key domains, the block files, the block store, the chain state and the mining pool store use it.
// Opened by the component that owns the folder and shared (std::shared_ptr) by its key domains.
// Thread-safe: any thread may call any operation; Close waits for calls in flight, releases every
// snapshot still held, and every later call (a read through such a snapshot too) fails with an error.
//
// A failed write is final: the store may hold part of it (a torn record at the end of its log), and a
// later write behind it could be dropped with it when the store is opened again. So after the first
// failed write, every write fails with that failure until the store is opened again; reads go on.
// Every file the store creates, and every rename it makes, has its folder synced (counted in
// SyncedWrites), so that what a synced write relies on survives a power loss.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <shared_mutex>
#include <string>

#include "core/sys/bytes.hpp"
#include "core/sys/error.hpp"

namespace leveldb {
class DB;
class Snapshot;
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

class Database;

// The store as it was at one moment: reads through it see none of the writes made after it was taken.
// Held by whoever reads through it, from any thread; released when the last holder drops it.
class Snapshot {
  public:
    ~Snapshot();
    Snapshot(const Snapshot&) = delete;
    Snapshot& operator=(const Snapshot&) = delete;

  private:
    friend class Database;
    Snapshot(std::shared_ptr<Database> db, const leveldb::Snapshot* handle);

    const std::shared_ptr<Database> db_;
    const leveldb::Snapshot* handle_;  // guarded by db_->mutex_ (Close clears it); null once released
};

class Database : public std::enable_shared_from_this<Database> {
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
    // The same, as the store was when `at` was taken (null: as it is now).
    [[nodiscard]] core::sys::Result<std::optional<core::sys::Bytes>> Get(core::sys::ByteView key,
                                                                         const Snapshot* at) const;
    // The store as it is now, for later reads. Fails only on a closed store.
    [[nodiscard]] core::sys::Result<std::shared_ptr<const Snapshot>> TakeSnapshot();
    [[nodiscard]] core::sys::Error Put(core::sys::ByteView key, core::sys::ByteView value);
    // Deleting a key that is not stored succeeds.
    [[nodiscard]] core::sys::Error Delete(core::sys::ByteView key);
    // Applies the whole batch atomically; with `sync` it is on disk before the call returns (a synced
    // write, counted in SyncedWrites).
    [[nodiscard]] core::sys::Error Write(const WriteBatch& batch, bool sync);
    // The first write that failed since the store was opened; no error while none did.
    core::sys::Error WriteFailure() const;

    // Closes the store; later closes do nothing.
    void Close();
    bool IsClosed() const;

  private:
    friend class Snapshot;
    Database() = default;
    // Refuses a write after a failed one.
    [[nodiscard]] core::sys::Error RefuseAfterFailure() const;
    // Keeps the first failure and gives it back.
    core::sys::Error Failed(core::sys::Error err);

    // Lock order: mutex_, then snapshots_mutex_.
    // Guards db_ and every Snapshot::handle_: shared by every call, exclusive to close.
    mutable std::shared_mutex mutex_;
    std::unique_ptr<leveldb::DB> db_;  // null once closed
    std::mutex snapshots_mutex_;       // guards snapshots_
    std::set<Snapshot*> snapshots_;    // the snapshots not released yet, for Close to release
    mutable std::mutex failure_mutex_;  // guards write_failure_; taken alone or under mutex_
    core::sys::Error write_failure_;    // the first failed write
};

// The error every call on a closed store gives.
inline constexpr const char* kDatabaseClosed = "database is closed.";
// What a write after a failed one gives, followed by the first failure's text.
inline constexpr const char* kNoWriteAfterFailure = "nothing is written after a failed write: ";

}  // namespace tevrin::chain::statedomaindb
