// A key domain: one named kind of record with a fixed key length, kept in an in-memory map (memory
// mode, with delete marks so that a temporary layer can pass deletions on) or in a database shared by
// several domains (disk mode, where the stored key is the record key followed by the domain's name).
// Built by the chain state (its layers), the block store, the block files and the mining pool store.
// Memory-mode maps take their own lock; disk-mode domains rely on the database's thread safety. A query
// instance serves one thread for one operation.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "chain/statedomaindb/database.hpp"
#include "core/sys/bytes.hpp"
#include "core/sys/error.hpp"

namespace tevrin::chain::statedomaindb {

struct StateDomainDBConfig {
    bool MemoryStorage = false;
    bool LevelDB = false;
    uint8_t KeySize = 0;                    // bytes; 0 = any length
    uint32_t SupplementalMaxValueSize = 0;  // bytes of every value read; 0 = as stored
    std::string KeyDomainName;
};

enum class DomainStorage { kDisk, kMemory };

// A domain named `name` with keys of `key_size` bytes (0 = any length) whose values read as
// `fixed_read_size` bytes (0 = as stored).
inline StateDomainDBConfig NewStateDomainDBConfig(std::string name, uint8_t key_size,
                                                  uint32_t fixed_read_size,
                                                  DomainStorage storage = DomainStorage::kDisk) {
    StateDomainDBConfig config;
    config.MemoryStorage = storage == DomainStorage::kMemory;
    config.LevelDB = storage == DomainStorage::kDisk;
    config.KeySize = key_size;
    config.SupplementalMaxValueSize = fixed_read_size;
    config.KeyDomainName = std::move(name);
    return config;
}

struct MemoryStorageItem {
    bool IsDelete = false;   // a delete mark: absent for reads, replayed by TraversalCopy
    core::sys::Bytes Value;  // empty when IsDelete
};

class MemoryStorageDB {
  public:
    // Number of items, delete marks included.
    size_t Len() const;

    mutable std::mutex wlok;                              // guards Datas
    std::map<core::sys::Bytes, MemoryStorageItem> Datas;  // raw record key -> item
};

class StateDomainDB;

// One prepared access to one key of a domain.
class QueryInstance {
  public:
    // The value; nothing when absent. Disk mode: a failure of the database other than a missing key
    // is an error, and a snapshot `at` reads the value as it was then (memory mode ignores it).
    [[nodiscard]] core::sys::Result<std::optional<core::sys::Bytes>> Find(const Snapshot* at = nullptr) const;
    [[nodiscard]] core::sys::Result<bool> Exist() const;
    // Fails with "QueryInstance.LevelDB.Save Error: %s".
    [[nodiscard]] core::sys::Error Save(core::sys::ByteView value);
    // Disk mode: the write goes into `batch` instead of the database; memory mode writes at once.
    [[nodiscard]] core::sys::Error Save(core::sys::ByteView value, WriteBatch& batch);
    // Removes the key (disk) or leaves a delete mark (memory). A failing database delete is not
    // reported; only a closed database is.
    [[nodiscard]] core::sys::Error Delete();
    [[nodiscard]] core::sys::Error Delete(WriteBatch& batch);
    void Destroy();

    const core::sys::Bytes& inputkey() const { return inputkey_; }
    const core::sys::Bytes& domainkey() const { return domainkey_; }

  private:
    friend class StateDomainDB;
    QueryInstance(StateDomainDB* db, core::sys::Bytes inputkey, core::sys::Bytes domainkey)
        : db_(db), inputkey_(std::move(inputkey)), domainkey_(std::move(domainkey)) {}

    StateDomainDB* db_;
    core::sys::Bytes inputkey_;
    core::sys::Bytes domainkey_;
};

class StateDomainDB {
  public:
    // Disk mode needs `ldb`; a domain with neither mode, or a disk domain without a database, stops the
    // program (a mistake in the program's own construction).
    StateDomainDB(StateDomainDBConfig config, std::shared_ptr<Database> ldb);

    // Fails with "len(domainkey)<%d> not more than db.config.KeySize<%d>" on a key of the wrong length.
    [[nodiscard]] core::sys::Result<QueryInstance> CreateNewQueryInstance(core::sys::ByteView key);
    [[nodiscard]] core::sys::Result<std::optional<core::sys::Bytes>> Get(core::sys::ByteView key);
    // Disk mode: the value as it was when `at` was taken; memory mode ignores `at`.
    [[nodiscard]] core::sys::Result<std::optional<core::sys::Bytes>> Get(core::sys::ByteView key,
                                                                         const Snapshot* at);
    [[nodiscard]] core::sys::Error Set(core::sys::ByteView key, core::sys::ByteView value);
    [[nodiscard]] core::sys::Error Set(core::sys::ByteView key, core::sys::ByteView value, WriteBatch& batch);
    [[nodiscard]] core::sys::Error Delete(core::sys::ByteView key);
    [[nodiscard]] core::sys::Error Delete(core::sys::ByteView key, WriteBatch& batch);

    // Replays every item of a memory-mode source into the target: delete marks as deletes, the rest as
    // saves. With a batch, a disk target gathers the writes there. The first failure ends the walk;
    // items applied before it stay applied. A disk-mode source stops the program.
    [[nodiscard]] static core::sys::Error TraversalCopy(StateDomainDB& target, StateDomainDB& source,
                                                        WriteBatch* batch = nullptr);

    // Disk mode: closes the shared database (later calls of any domain on it fail).
    void Close();

    // Memory mode: items held, delete marks included; 0 in disk mode.
    size_t Len() const;
    const StateDomainDBConfig& config() const { return config_; }

  private:
    friend class QueryInstance;
    core::sys::Bytes FixedSize(core::sys::Bytes value) const;

    StateDomainDBConfig config_;
    std::unique_ptr<MemoryStorageDB> memory_;  // memory mode
    std::shared_ptr<Database> ldb_;            // disk mode; shared with the other domains of the folder
};

}  // namespace tevrin::chain::statedomaindb
