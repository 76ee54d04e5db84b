/*
 * Wraps a LevelDB store so that it can be shared between threads, closed while others still hold
 * it, and trusted to stop writing once a write has failed. Open makes the folder durable first,
 * then hands LevelDB an environment that syncs the folder after each file creation and rename.
 * Reads and writes hold mutex_ shared for their whole length and check db_ under it, while Close
 * takes it exclusively, so no call can see the store disappear halfway. Writes also pass
 * RefuseAfterFailure before and Failed after the library call. Snapshots register themselves in
 * snapshots_, which lets Close release those still held.
 */
#include "chain/statedomaindb/database.hpp"

#include <leveldb/db.h>
#include <leveldb/env.h>
#include <leveldb/write_batch.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>

#include "chain/statedomaindb/disk_full_hook.hpp"
#include "chain/statedomaindb/disk_sync.hpp"

namespace tevrin::chain::statedomaindb {

using core::sys::Bytes;
using core::sys::ByteView;
using core::sys::Error;
using core::sys::Result;

namespace {

leveldb::Slice AsSlice(ByteView bytes) { return {reinterpret_cast<const char*>(bytes.data()), bytes.size()}; }

// A file of the store whose appends are cut short while the disk-full hook asks for failing writes:
// half of the bytes reach the file, then the append fails with ENOSPC.
class HookedFile final : public leveldb::WritableFile {
  public:
    HookedFile(std::unique_ptr<leveldb::WritableFile> target, std::string name)
        : target_(std::move(target)), name_(std::move(name)) {}

    leveldb::Status Append(const leveldb::Slice& data) override {
        // Asked on every append, so a store already open starts or stops failing as soon as the
        // hook's file changes.
        if (!DiskFullHookWritesFail()) return target_->Append(data);
        (void)target_->Append(leveldb::Slice(data.data(), data.size() / 2));
        (void)target_->Flush();
        // With 101 bytes of data, 50 are appended and flushed out of the file's buffer before the
        // error, so a torn record really is in the file for a later open to meet.
        return leveldb::Status::IOError(name_, std::strerror(ENOSPC));
    }
    leveldb::Status Close() override { return target_->Close(); }
    leveldb::Status Flush() override { return target_->Flush(); }
    leveldb::Status Sync() override { return target_->Sync(); }

  private:
    const std::unique_ptr<leveldb::WritableFile> target_;
    const std::string name_;
};

// The platform's files for the stores, made durable where the store relies on them: every file created
// and every rename has its folder synced, so that a synced write into a new log file, or the CURRENT
// file naming the manifest, cannot vanish with its folder entry in a power loss. With the disk-full hook
// set (tests only) the files written are HookedFile.
class StoreFiles final : public leveldb::EnvWrapper {
  public:
    explicit StoreFiles(bool hooked) : leveldb::EnvWrapper(leveldb::Env::Default()), hooked_(hooked) {}

    leveldb::Status NewWritableFile(const std::string& name, leveldb::WritableFile** result) override {
        return Opened(target()->NewWritableFile(name, result), name, result, /*created=*/true);
    }
    leveldb::Status NewAppendableFile(const std::string& name, leveldb::WritableFile** result) override {
        // Asked before the open, because opening creates a missing file and the answer would then
        // be yes either way. An existing file already has its folder entry, so it needs no sync.
        const bool existed = target()->FileExists(name);
        return Opened(target()->NewAppendableFile(name, result), name, result, !existed);
    }
    leveldb::Status RenameFile(const std::string& from, const std::string& to) override {
        leveldb::Status renamed = target()->RenameFile(from, to);
        if (!renamed.ok()) return renamed;
        // One sync of the target's folder covers both the new name and the removal of the old one
        // when the two names share a folder.
        return Synced(to);
    }

  private:
    static leveldb::Status Synced(const std::string& name) {
        if (Error err = SyncFolder(FolderOf(name))) return leveldb::Status::IOError(name, err.text());
        return leveldb::Status::OK();
    }
    // Common end of both open calls. It owns the new file while the folder is synced: if that
    // fails, the file is closed and freed on return and the caller gets a null result with the
    // error. Otherwise ownership goes back through result, wrapped when hooked_.
    leveldb::Status Opened(leveldb::Status opened, const std::string& name, leveldb::WritableFile** result,
                           bool created) const {
        if (!opened.ok()) return opened;
        std::unique_ptr<leveldb::WritableFile> file(*result);  // the store takes it back below
        *result = nullptr;
        if (created) {
            leveldb::Status synced = Synced(name);
            if (!synced.ok()) return synced;
        }
        if (hooked_) file = std::make_unique<HookedFile>(std::move(file), name);
        *result = file.release();
        return opened;
    }

    const bool hooked_;
};

// The store's files; with the disk-full hook set (tests only), the hooked ones.
leveldb::Env* StoreEnv() {
    // Outlive every store: the platform's default environment they wrap is never freed either.
    static StoreFiles plain(false);
    static StoreFiles hooked(true);
    // The choice is made once per store, at open; setting the variable later does not hook a store
    // that is already open.
    return DiskFullHookSet() ? &hooked : &plain;
}

}  // namespace

WriteBatch::WriteBatch() : batch_(std::make_unique<leveldb::WriteBatch>()) {}
// The destructor and moves are defined here because the header only forward-declares
// leveldb::WriteBatch, and unique_ptr needs the full type to delete it. A moved-from batch has a
// null batch_ but keeps its old count_, so it may only be destroyed or assigned to.
WriteBatch::~WriteBatch() = default;
WriteBatch::WriteBatch(WriteBatch&&) noexcept = default;
WriteBatch& WriteBatch::operator=(WriteBatch&&) noexcept = default;

void WriteBatch::Put(ByteView key, ByteView value) {
    batch_->Put(AsSlice(key), AsSlice(value));
    // Counts operations, not distinct keys: a Put and then a Delete of the same key give 2.
    ++count_;
}

void WriteBatch::Delete(ByteView key) {
    batch_->Delete(AsSlice(key));
    ++count_;
}

void WriteBatch::Clear() {
    batch_->Clear();
    count_ = 0;
}

Database::~Database() { Close(); }

Result<std::shared_ptr<Database>> Database::Open(const std::string& folder) {
    // Comes before the library's open, so that the folder's own entry is on disk before any file
    // in it is relied on.
    TEVRIN_TRY(MakeFoldersSynced(folder));
    leveldb::Options options;
    options.create_if_missing = true;
    options.env = StoreEnv();
    leveldb::DB* raw = nullptr;
    leveldb::Status status = leveldb::DB::Open(options, folder, &raw);
    if (!status.ok()) return Error(status.ToString());
    // Built with new because the constructor is private and out of reach of std::make_shared. It
    // must live in a shared_ptr, since TakeSnapshot calls shared_from_this.
    std::shared_ptr<Database> db(new Database());
    db->db_.reset(raw);
    return db;
}

Snapshot::Snapshot(std::shared_ptr<Database> db, const leveldb::Snapshot* handle)
    : db_(std::move(db)), handle_(handle) {}

// Takes the locks in the same order as Close, so either Close has already cleared handle_ or the
// store stays open until the release is done. Both locks end with the body, before the member db_
// drops its share, so the mutexes outlive their use even when this was the last holder of the
// Database.
Snapshot::~Snapshot() {
    std::shared_lock lock(db_->mutex_);
    std::lock_guard held(db_->snapshots_mutex_);
    if (handle_ == nullptr) return;  // Close released it
    db_->db_->ReleaseSnapshot(handle_);
    db_->snapshots_.erase(this);
}

Result<std::shared_ptr<const Snapshot>> Database::TakeSnapshot() {
    std::shared_lock lock(mutex_);
    if (!db_) return Error(kDatabaseClosed);
    // The snapshot shares ownership of the Database, so the Database cannot be destroyed while a
    // snapshot exists. The shared lock is kept until the snapshot is registered; otherwise Close
    // could run in between and miss the handle.
    std::shared_ptr<Snapshot> snapshot(new Snapshot(shared_from_this(), db_->GetSnapshot()));
    std::lock_guard held(snapshots_mutex_);
    snapshots_.insert(snapshot.get());
    return std::shared_ptr<const Snapshot>(std::move(snapshot));
}

Result<std::optional<Bytes>> Database::Get(ByteView key) const { return Get(key, nullptr); }

Result<std::optional<Bytes>> Database::Get(ByteView key, const Snapshot* at) const {
    std::shared_lock lock(mutex_);
    // The handle is read under mutex_, as Close may null it from another thread. The snapshot has
    // to come from this same Database.
    if (!db_ || (at != nullptr && at->handle_ == nullptr)) return Error(kDatabaseClosed);
    leveldb::ReadOptions options;
    if (at != nullptr) options.snapshot = at->handle_;
    std::string value;
    leveldb::Status status = db_->Get(options, AsSlice(key), &value);
    if (status.IsNotFound()) return std::optional<Bytes>();
    if (!status.ok()) return Error(status.ToString());
    return std::optional<Bytes>(Bytes(value.begin(), value.end()));
}

Error Database::WriteFailure() const {
    std::lock_guard lock(failure_mutex_);
    return write_failure_;
}

Error Database::RefuseAfterFailure() const {
    std::lock_guard lock(failure_mutex_);
    return write_failure_ ? Error(kNoWriteAfterFailure + write_failure_.text()) : Error();
}

// Writers share mutex_, so several may fail at about the same time: only the first failure is kept
// for later refusals, while each caller gets its own error back.
Error Database::Failed(Error err) {
    std::lock_guard lock(failure_mutex_);
    if (!write_failure_) write_failure_ = err;
    return err;
}

Error Database::Put(ByteView key, ByteView value) {
    std::shared_lock lock(mutex_);
    if (!db_) return Error(kDatabaseClosed);
    TEVRIN_TRY(RefuseAfterFailure());
    // Default options do not sync: the write survives a crash of the process, but a power loss may
    // take it. Write with sync is the call for data that must last.
    leveldb::Status status = db_->Put(leveldb::WriteOptions(), AsSlice(key), AsSlice(value));
    return status.ok() ? Error() : Failed(Error(status.ToString()));
}

Error Database::Delete(ByteView key) {
    std::shared_lock lock(mutex_);
    if (!db_) return Error(kDatabaseClosed);
    TEVRIN_TRY(RefuseAfterFailure());
    leveldb::Status status = db_->Delete(leveldb::WriteOptions(), AsSlice(key));
    return status.ok() ? Error() : Failed(Error(status.ToString()));
}

Error Database::Write(const WriteBatch& batch, bool sync) {
    std::shared_lock lock(mutex_);
    if (!db_) return Error(kDatabaseClosed);
    TEVRIN_TRY(RefuseAfterFailure());
    leveldb::WriteOptions options;
    options.sync = sync;
    leveldb::Status status = db_->Write(options, batch.batch_.get());
    // Counted whether or not the write succeeded; SyncedWrites measures attempts.
    if (sync) CountSyncedWrite();
    return status.ok() ? Error() : Failed(Error(status.ToString()));
}

void Database::Close() {
    // Waits for every call holding the lock shared, and holds back new ones until db_ is null.
    std::unique_lock lock(mutex_);
    if (!db_) return;
    {
        // The store's handle must outlive every snapshot of it: the held ones are released here.
        std::lock_guard held(snapshots_mutex_);
        for (Snapshot* snapshot : snapshots_) {
            db_->ReleaseSnapshot(snapshot->handle_);
            // The null handle tells the Snapshot's destructor that nothing is left to release, and
            // makes Get through it report a closed database.
            snapshot->handle_ = nullptr;
        }
        snapshots_.clear();
    }
    db_.reset();
}

// The answer can be outdated on return, since another thread may close the store right after;
// operations therefore check db_ again under their own lock.
bool Database::IsClosed() const {
    std::shared_lock lock(mutex_);
    return db_ == nullptr;
}

}  // namespace tevrin::chain::statedomaindb
