// The block files: large values split into a fixed-size head, kept with a 12-byte pointer in an index
// record of a key domain, and a body appended to the current part file `part<N>.dat`; `HEAD.dat` holds
// the current part-file number. Built by the block store over its database; written by the block
// chain engine's commit, read by any thread (peer handlers, the HTTP services).
// The lock is held for a whole save and for every use of an open part file; index records are read
// without it, under the database's own thread safety.
//
// Durability: a body is on disk before any index record that names it is written (Save syncs it; a
// save into a batch leaves that to SyncSaved, so that a commit of many blocks syncs once), and a part
// file or HEAD.dat that is created has its folder synced before it is relied on. A failed write or sync
// is final: every later save fails with it, so that nothing follows a torn write.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "chain/biglogdb/file.hpp"
#include "chain/biglogdb/log_file_ptr_seek.hpp"
#include "chain/statedomaindb/database.hpp"
#include "chain/statedomaindb/state_domain_db.hpp"
#include "core/sys/bytes.hpp"
#include "core/sys/error.hpp"

namespace tevrin::chain::biglogdb {

struct BigLogDBConfig {
    std::string DataDir;               // folder of the part files and HEAD.dat
    uint8_t KeySize = 0;               // bytes of a key; 0 = any length
    int LogHeadMaxSize = 0;            // bytes of the head kept in the index record; below 1 = no head
    int64_t BlockPartFileMaxSize = 0;  // bytes of one part file
};

// An index record read back: the head and the pointer to the body.
struct LogHead {
    core::sys::Bytes head;
    LogFilePtrSeek ptr;
};

class BigLogDB {
  public:
    static constexpr size_t kMaxOpenPartFiles = 5;
    static constexpr uint32_t kFileNumUnknown = 0xFFFFFFFF;  // the part-file number before HEAD.dat is read

    ~BigLogDB();

    // Creates DataDir with its missing parents (no file is opened yet); the index lives in the domain
    // `domain_name` of `ldb`. A missing database stops the program.
    [[nodiscard]] static core::sys::Result<std::unique_ptr<BigLogDB>> NewBigLogDBByLevelDB(
        BigLogDBConfig config, std::string domain_name, std::shared_ptr<statedomaindb::Database> ldb);

    // Appends the body to the current part file, flushes it to disk, then writes the index record.
    [[nodiscard]] core::sys::Result<LogFilePtrSeek> Save(core::sys::ByteView key, core::sys::ByteView value);
    // The same, but the body is not flushed yet and the index record goes into `batch`: SyncSaved must
    // succeed before the batch is written. The value is readable once the batch is written.
    [[nodiscard]] core::sys::Result<LogFilePtrSeek> Save(core::sys::ByteView key, core::sys::ByteView value,
                                                         statedomaindb::WriteBatch& batch);
    // Flushes to disk every part file that saves into a batch wrote since the last call, once each.
    // Fails with the first failure (which is then final).
    [[nodiscard]] core::sys::Error SyncSaved();
    // The first failed write or sync of the files; no error while none failed.
    core::sys::Error WriteFailure();

    // Head followed by the body, at most `limit` body bytes (0 = all); nothing when the key is not stored.
    [[nodiscard]] core::sys::Result<std::optional<core::sys::Bytes>> Read(core::sys::ByteView key,
                                                                          uint32_t limit);
    // The head and the pointer, without touching the part files; nothing when not stored.
    [[nodiscard]] core::sys::Result<std::optional<LogHead>> ReadHead(core::sys::ByteView key);
    // The body bytes the pointer names, at most `limit` of them (0 = all). The pointer is checked
    // against the part file's size before anything is allocated.
    [[nodiscard]] core::sys::Result<core::sys::Bytes> ReadBodyByPosition(const LogFilePtrSeek& ptr,
                                                                         uint32_t limit);

    [[nodiscard]] core::sys::Result<uint32_t> GetFileNum();
    [[nodiscard]] core::sys::Error SetFileNum(uint32_t num);

    // Closes HEAD.dat and the open part files; later calls fail. The index database is the caller's.
    void Close();

  private:
    BigLogDB(BigLogDBConfig config, statedomaindb::StateDomainDB basedb);

    [[nodiscard]] core::sys::Result<LogFilePtrSeek> SaveLocked(core::sys::ByteView key,
                                                               core::sys::ByteView value,
                                                               statedomaindb::WriteBatch* batch);
    [[nodiscard]] core::sys::Result<uint32_t> FileNumLocked();
    [[nodiscard]] core::sys::Error SetFileNumLocked(uint32_t num);
    [[nodiscard]] core::sys::Result<File*> PartFileLocked(uint32_t num, bool create);
    // Opens the file, syncing its folder when the open created it.
    [[nodiscard]] core::sys::Result<File> OpenLocked(const std::string& path, bool create);
    // Refuses a save after a failed write or sync.
    [[nodiscard]] core::sys::Error RefuseAfterFailureLocked() const;
    // Keeps the first failure of a write or sync and gives it back.
    core::sys::Error FailedLocked(core::sys::Error err);
    std::string PartPath(uint32_t num) const;
    size_t HeadSize() const;

    const BigLogDBConfig config_;
    statedomaindb::StateDomainDB basedb_;  // the index records

    // Guards headstat_, headstatFileNum_, storefilecache_, unsynced_, failure_ and every read of a part
    // file.
    std::mutex wlock_;
    File headstat_;
    uint32_t headstatFileNum_ = kFileNumUnknown;
    std::vector<std::pair<File, uint32_t>> storefilecache_;  // front = most used
    std::set<uint32_t> unsynced_;                            // part files written since the last SyncSaved
    core::sys::Error failure_;                               // the first failed write or sync
    std::atomic<bool> closed_{false};                        // set under wlock_
};

// The error of every call after Close.
inline constexpr const char* kBlockFilesClosed = "block files are closed.";

}  // namespace tevrin::chain::biglogdb
