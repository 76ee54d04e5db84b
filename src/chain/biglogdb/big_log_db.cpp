/*
 * Stores each value in two parts: its leading bytes go into a key-value index record beside a
 * pointer, and the rest is appended to numbered part files. A save takes the current part number
 * from HEAD.dat, appends the body, then writes the record; a read follows the record's pointer
 * back to the body. Methods ending in Locked expect the caller to hold wlock_. The first failed
 * file write or sync is kept in failure_ and refuses later saves. Batch saves leave their bodies
 * unsynced until SyncSaved, which has to succeed before the batch is committed.
 */
#include "chain/biglogdb/big_log_db.hpp"

#include <dirent.h>

#include <algorithm>
#include <array>
#include <string_view>

#include "chain/statedomaindb/disk_sync.hpp"
#include "core/sys/decimal.hpp"
#include "core/sys/output.hpp"
#include "core/sys/path.hpp"

namespace tevrin::chain::biglogdb {

using core::sys::Bytes;
using core::sys::ByteView;
using core::sys::Error;
using core::sys::Result;

namespace {

constexpr size_t kFileNumSize = 4;  // bytes of HEAD.dat
constexpr std::string_view kHeadFileName = "HEAD.dat";
constexpr std::string_view kPartPrefix = "part";
constexpr std::string_view kPartSuffix = ".dat";

// The number of a part file's name: "part<N>.dat", N decimal without leading zeros.
std::optional<uint32_t> PartNumber(std::string_view name) {
    if (!name.starts_with(kPartPrefix) || !name.ends_with(kPartSuffix)) return std::nullopt;
    // The two affixes cannot overlap in a matching name, so this length never wraps below zero.
    // "part.dat" leaves no digits and is turned away next.
    std::string_view digits =
        name.substr(kPartPrefix.size(), name.size() - kPartPrefix.size() - kPartSuffix.size());
    if (digits.empty() || (digits.size() > 1 && digits.front() == '0')) return std::nullopt;
    return core::sys::ParseDecimal<uint32_t>(digits);
}

// The highest part-file number present in the folder, if any.
std::optional<uint32_t> HighestPartFile(const std::string& folder) {
    std::optional<uint32_t> highest;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return highest;
    while (const dirent* entry = ::readdir(dir)) {
        std::optional<uint32_t> n = PartNumber(entry->d_name);
        // Compared as numbers, since readdir promises no order and by name "part10.dat" would sort
        // before "part9.dat".
        if (n && (!highest || *n > *highest)) highest = n;
    }
    ::closedir(dir);
    return highest;
}

}  // namespace

BigLogDB::BigLogDB(BigLogDBConfig config, statedomaindb::StateDomainDB basedb)
    : config_(std::move(config)), basedb_(std::move(basedb)) {}

BigLogDB::~BigLogDB() { Close(); }

Result<std::unique_ptr<BigLogDB>> BigLogDB::NewBigLogDBByLevelDB(
    BigLogDBConfig config, std::string domain_name, std::shared_ptr<statedomaindb::Database> ldb) {
    if (!ldb) core::sys::Fatal("Must give param ldb *leveldb.DB");
    TEVRIN_TRY(statedomaindb::MakeFoldersSynced(config.DataDir));
    // Built before config is moved into the new object, because KeySize and LogHeadMaxSize are
    // still read from it here. The size passed is that of a whole record as SaveLocked builds it:
    // pointer plus head.
    statedomaindb::StateDomainDB basedb(
        statedomaindb::NewStateDomainDBConfig(
            std::move(domain_name), config.KeySize,
            static_cast<uint32_t>(std::max(config.LogHeadMaxSize, 0)) + LogFilePtrSeek::kSize),
        std::move(ldb));
    return std::unique_ptr<BigLogDB>(new BigLogDB(std::move(config), std::move(basedb)));
}

// A negative setting counts as 0, which puts the whole value into the part file and leaves only
// the pointer in the index.
size_t BigLogDB::HeadSize() const { return static_cast<size_t>(std::max(config_.LogHeadMaxSize, 0)); }

std::string BigLogDB::PartPath(uint32_t num) const {
    return core::sys::JoinPath(config_.DataDir, fmt::format("{}{}{}", kPartPrefix, num, kPartSuffix));
}

Result<uint32_t> BigLogDB::GetFileNum() {
    std::lock_guard<std::mutex> lock(wlock_);
    if (closed_) return Error(kBlockFilesClosed);
    return FileNumLocked();
}

Error BigLogDB::SetFileNum(uint32_t num) {
    std::lock_guard<std::mutex> lock(wlock_);
    if (closed_) return Error(kBlockFilesClosed);
    return SetFileNumLocked(num);
}

// Reads HEAD.dat once, checks it against the part files present, and answers from memory
// afterwards. With part3.dat the highest, a stored 3 or 4 is accepted; 2 or 5 is replaced by 3.
// The number one ahead is normal: SaveLocked records it before the next file is created.
Result<uint32_t> BigLogDB::FileNumLocked() {
    if (headstatFileNum_ != kFileNumUnknown) return headstatFileNum_;
    if (!headstat_.IsOpen()) {
        TEVRIN_ASSIGN_OR_RETURN(headstat_,
                                OpenLocked(core::sys::JoinPath(config_.DataDir, kHeadFileName), true));
    }
    std::array<uint8_t, kFileNumSize> buf{};
    TEVRIN_ASSIGN_OR_RETURN(size_t got, headstat_.ReadAt(0, buf));
    // The number only grows, and a part file exists only up to it: HEAD.dat is sound when it holds
    // the highest part file present or the one after it.
    const std::optional<uint32_t> highest = HighestPartFile(config_.DataDir);
    const uint32_t rebuilt = highest.value_or(0);
    if (got == kFileNumSize) {
        const uint32_t num =
            (uint32_t{buf[0]} << 24) | (uint32_t{buf[1]} << 16) | (uint32_t{buf[2]} << 8) | uint32_t{buf[3]};
        // The first comparison must come first: the subtraction is unsigned and would wrap for a
        // number below the highest file.
        const bool sound = highest ? (num >= *highest && num - *highest <= 1) : num == 0;
        // The value that marks the number as not yet loaded cannot serve as a real one, or each
        // call would read the file again.
        if (sound && num != kFileNumUnknown) {
            headstatFileNum_ = num;
            return num;
        }
    }
    // A new folder, or a HEAD.dat that is short or names no part file present: take the highest part
    // file, so that writes go on at the end of the stored bodies.
    if (got != 0 || highest) {
        core::sys::Printf("[BigLogDB] %s damaged (%d bytes), rebuilt with part file number %d.\n",
                          headstat_.path(), got, rebuilt);
    }
    TEVRIN_TRY(SetFileNumLocked(rebuilt));
    return rebuilt;
}

Error BigLogDB::SetFileNumLocked(uint32_t num) {
    TEVRIN_TRY(RefuseAfterFailureLocked());
    if (!headstat_.IsOpen()) {
        TEVRIN_ASSIGN_OR_RETURN(headstat_,
                                OpenLocked(core::sys::JoinPath(config_.DataDir, kHeadFileName), true));
    }
    // High byte first, matching the read in FileNumLocked: 258 is stored as 0, 0, 1, 2.
    const std::array<uint8_t, kFileNumSize> buf{static_cast<uint8_t>(num >> 24),
                                                static_cast<uint8_t>(num >> 16),
                                                static_cast<uint8_t>(num >> 8), static_cast<uint8_t>(num)};
    auto wrote = headstat_.WriteAt(0, buf);
    if (!wrote.ok()) return FailedLocked(wrote.error());
    if (*wrote != kFileNumSize) return FailedLocked(Error("head file break."));
    if (Error err = headstat_.Sync()) return FailedLocked(err);
    // Changed only once the new number is synced, so memory never runs ahead of HEAD.dat after a
    // failure.
    headstatFileNum_ = num;
    return Error();
}

Error BigLogDB::RefuseAfterFailureLocked() const {
    return failure_ ? Error(statedomaindb::kNoWriteAfterFailure + failure_.text()) : Error();
}

Error BigLogDB::FailedLocked(Error err) {
    // Later failures are still returned to their caller but do not replace the first, which is the
    // one quoted when writes are refused.
    if (!failure_) failure_ = err;
    return err;
}

Result<File> BigLogDB::OpenLocked(const std::string& path, bool create) {
    bool created = false;
    TEVRIN_ASSIGN_OR_RETURN(File file, File::Open(path, create, &created));
    // A synced index may point into the file only once its entry in the folder is on disk too.
    if (created) {
        if (Error err = statedomaindb::SyncFolder(config_.DataDir)) return FailedLocked(err);
    }
    return file;
}

// Returns an open part file from a small cache, opening it if needed. The pointer refers to a slot
// in storefilecache_, so use it before the next call, which may swap or insert entries.
Result<File*> BigLogDB::PartFileLocked(uint32_t num, bool create) {
    for (size_t i = 0; i < storefilecache_.size(); ++i) {
        if (storefilecache_[i].second != num) continue;
        if (i == 0) return &storefilecache_[0].first;
        std::swap(storefilecache_[i], storefilecache_[i - 1]);  // one place to the front per use
        return &storefilecache_[i - 1].first;
    }
    TEVRIN_ASSIGN_OR_RETURN(File file, OpenLocked(PartPath(num), create));
    if (storefilecache_.size() >= kMaxOpenPartFiles) {
        // A file written since the last sync is synced through its own descriptor before it closes, so
        // that a failure of its writing back cannot go unseen.
        auto& [last, last_num] = storefilecache_.back();
        // The number leaves the set before the sync is tried. That loses nothing on failure,
        // because the recorded failure makes SyncSaved refuse from then on.
        if (unsynced_.erase(last_num) != 0) {
            if (Error err = last.Sync()) return FailedLocked(err);
        }
        storefilecache_.pop_back();
    }
    storefilecache_.insert(storefilecache_.begin(), {std::move(file), num});
    return &storefilecache_[0].first;
}

Result<LogFilePtrSeek> BigLogDB::Save(ByteView key, ByteView value) {
    std::lock_guard<std::mutex> lock(wlock_);
    return SaveLocked(key, value, nullptr);
}

Result<LogFilePtrSeek> BigLogDB::Save(ByteView key, ByteView value, statedomaindb::WriteBatch& batch) {
    std::lock_guard<std::mutex> lock(wlock_);
    return SaveLocked(key, value, &batch);
}

Error BigLogDB::SyncSaved() {
    std::lock_guard<std::mutex> lock(wlock_);
    if (closed_) return Error(kBlockFilesClosed);
    TEVRIN_TRY(RefuseAfterFailureLocked());
    while (!unsynced_.empty()) {
        // Taken afresh each round instead of iterating, because PartFileLocked may evict another
        // file and erase its number from the set.
        const uint32_t num = *unsynced_.begin();
        TEVRIN_ASSIGN_OR_RETURN(File * file, PartFileLocked(num, false));
        if (Error err = file->Sync()) return FailedLocked(err);
        unsynced_.erase(num);
    }
    return Error();
}

Error BigLogDB::WriteFailure() {
    std::lock_guard<std::mutex> lock(wlock_);
    return failure_;
}

Result<LogFilePtrSeek> BigLogDB::SaveLocked(ByteView key, ByteView value, statedomaindb::WriteBatch* batch) {
    if (closed_) return Error(kBlockFilesClosed);
    TEVRIN_TRY(RefuseAfterFailureLocked());
    const size_t head_size = HeadSize();
    // A value exactly as long as the head is accepted and gets an empty body.
    if (config_.LogHeadMaxSize >= 1 && value.size() < head_size) {
        return Error("value data length cannot less than db.config.LogHeadMaxSize.");
    }
    const ByteView head = value.first(head_size);
    const ByteView body = value.subspan(head_size);

    TEVRIN_ASSIGN_OR_RETURN(uint32_t num, FileNumLocked());
    File* file = nullptr;
    uint64_t size = 0;
    // With a limit of 100, a file of 90 bytes and a body of 20, 110 is too much, so the next
    // number is tried. That file is normally new and empty, which ends the loop even for a body of
    // 500.
    for (;;) {
        TEVRIN_ASSIGN_OR_RETURN(file, PartFileLocked(num, true));
        TEVRIN_ASSIGN_OR_RETURN(size, file->Size());
        // An empty file takes a body of any size; a full one is never written again.
        if (size == 0 || size + body.size() <= static_cast<uint64_t>(config_.BlockPartFileMaxSize)) break;
        ++num;
        TEVRIN_TRY(SetFileNumLocked(num));
    }
    auto wrote = file->WriteAt(size, body);
    if (!wrote.ok()) return FailedLocked(wrote.error());
    if (*wrote != body.size()) return FailedLocked(Error("store file write error."));
    // The body is on disk before any index names it, so a crash leaves at worst unreferenced bytes.
    if (batch) {
        unsynced_.insert(num);
    } else if (Error err = file->Sync()) {
        return FailedLocked(err);
    }

    LogFilePtrSeek ptr{num, static_cast<uint32_t>(size), static_cast<uint32_t>(body.size())};
    TEVRIN_ASSIGN_OR_RETURN(statedomaindb::QueryInstance query, basedb_.CreateNewQueryInstance(key));
    Bytes record;
    // Pointer first, then head: ReadHead parses in this order and takes everything after the
    // pointer as the head.
    record.reserve(LogFilePtrSeek::kSize + head.size());
    ptr.SerializeTo(record);
    record.insert(record.end(), head.begin(), head.end());
    // An index error is returned but not kept in failure_; the body already appended simply stays
    // unreferenced.
    TEVRIN_TRY(batch ? query.Save(record, *batch) : query.Save(record));
    return ptr;
}

// A key that is not stored gives an empty optional, not an error.
Result<std::optional<LogHead>> BigLogDB::ReadHead(ByteView key) {
    if (closed_) return Error(kBlockFilesClosed);
    TEVRIN_ASSIGN_OR_RETURN(statedomaindb::QueryInstance query, basedb_.CreateNewQueryInstance(key));
    TEVRIN_ASSIGN_OR_RETURN(std::optional<Bytes> record, query.Find());
    if (!record) return std::optional<LogHead>();
    if (record->size() < HeadSize() + LogFilePtrSeek::kSize) {
        return Error("db.config.LogHeadMaxSize or stoitem data error.");
    }
    LogHead out;
    TEVRIN_ASSIGN_OR_RETURN(uint32_t seek, out.ptr.Parse(*record, 0));
    out.head.assign(record->begin() + seek, record->end());
    return std::optional<LogHead>(std::move(out));
}

// Takes wlock_ itself, so it must not be called with the lock held.
Result<Bytes> BigLogDB::ReadBodyByPosition(const LogFilePtrSeek& ptr, uint32_t limit) {
    // A limit of 0 means the whole body, and a larger one is cut to what is stored: limit 100 on a
    // 40-byte body reads 40.
    const uint32_t length = (limit != 0 && limit < ptr.Valsize) ? limit : ptr.Valsize;
    std::lock_guard<std::mutex> lock(wlock_);
    if (closed_) return Error(kBlockFilesClosed);
    TEVRIN_ASSIGN_OR_RETURN(File * file, PartFileLocked(ptr.Filenum, false));
    TEVRIN_ASSIGN_OR_RETURN(uint64_t size, file->Size());
    // A damaged pointer must not make us allocate what the file cannot hold.
    if (uint64_t{ptr.Fileseek} + length > size) return Error("read part store file error.");
    Bytes body(length);
    TEVRIN_ASSIGN_OR_RETURN(size_t got, file->ReadAt(ptr.Fileseek, body));
    if (got != length) return Error("read part store file error.");
    return body;
}

// The limit applies to the body alone; the head is returned in full in front of it.
Result<std::optional<Bytes>> BigLogDB::Read(ByteView key, uint32_t limit) {
    TEVRIN_ASSIGN_OR_RETURN(std::optional<LogHead> stored, ReadHead(key));
    if (!stored) return std::optional<Bytes>();
    TEVRIN_ASSIGN_OR_RETURN(Bytes body, ReadBodyByPosition(stored->ptr, limit));
    Bytes value = std::move(stored->head);
    value.insert(value.end(), body.begin(), body.end());
    return std::optional<Bytes>(std::move(value));
}

// Saves and body reads after this return kBlockFilesClosed. Nothing is synced here, so batch saves
// need SyncSaved beforehand. Calling it twice, as the destructor does after an explicit Close, is
// harmless.
void BigLogDB::Close() {
    std::lock_guard<std::mutex> lock(wlock_);
    closed_ = true;
    storefilecache_.clear();
    headstat_ = File();
}

}  // namespace tevrin::chain::biglogdb
