/*
 * Maps one domain's record keys onto either its own in-memory map or a Database shared with other
 * domains. Each Get, Set and Delete builds a QueryInstance, which checks the key length, prepares
 * the key, and then does the work in the mode the domain was built with. In memory a delete leaves
 * a mark instead of erasing, and TraversalCopy later replays values and marks into another domain.
 * Batch calls on disk only gather work: nothing is stored until the caller passes the batch to
 * Database::Write.
 */
#include "chain/statedomaindb/state_domain_db.hpp"

#include <algorithm>

#include "core/sys/output.hpp"

namespace tevrin::chain::statedomaindb {

using core::sys::Bytes;
using core::sys::ByteView;
using core::sys::Error;
using core::sys::Result;

size_t MemoryStorageDB::Len() const {
    std::lock_guard<std::mutex> lock(wlok);
    return Datas.size();
}

StateDomainDB::StateDomainDB(StateDomainDBConfig config, std::shared_ptr<Database> ldb)
    : config_(std::move(config)) {
    // Memory mode wins when both flags are set, and ldb is then ignored.
    if (config_.MemoryStorage) {
        memory_ = std::make_unique<MemoryStorageDB>();
    } else if (config_.LevelDB) {
        if (!ldb) core::sys::Fatal("Must give param ldb *leveldb.DB");
        ldb_ = std::move(ldb);
    } else {
        core::sys::Fatal("NewStateDomainDB  must use MemoryStorage or LevelDB!");
    }
}

// The returned instance keeps a plain pointer to this domain, so it must not outlive it.
Result<QueryInstance> StateDomainDB::CreateNewQueryInstance(ByteView key) {
    if (config_.KeySize != 0 && key.size() != config_.KeySize) {
        return Error::Format("len(domainkey)<%d> not more than db.config.KeySize<%d>", key.size(),
                             static_cast<int>(config_.KeySize));
    }
    Bytes inputkey(key.begin(), key.end());
    Bytes domainkey = inputkey;
    // The name goes after the key: key "k1" in a domain named "acct" is stored as "k1acct". Memory
    // mode needs no name, as each domain has its own map.
    if (!memory_)
        domainkey.insert(domainkey.end(), config_.KeyDomainName.begin(), config_.KeyDomainName.end());
    return QueryInstance(this, std::move(inputkey), std::move(domainkey));
}

Result<std::optional<Bytes>> StateDomainDB::Get(ByteView key) { return Get(key, nullptr); }

Result<std::optional<Bytes>> StateDomainDB::Get(ByteView key, const Snapshot* at) {
    TEVRIN_ASSIGN_OR_RETURN(QueryInstance query, CreateNewQueryInstance(key));
    return query.Find(at);
}

Error StateDomainDB::Set(ByteView key, ByteView value) {
    TEVRIN_ASSIGN_OR_RETURN(QueryInstance query, CreateNewQueryInstance(key));
    return query.Save(value);
}

Error StateDomainDB::Set(ByteView key, ByteView value, WriteBatch& batch) {
    TEVRIN_ASSIGN_OR_RETURN(QueryInstance query, CreateNewQueryInstance(key));
    return query.Save(value, batch);
}

Error StateDomainDB::Delete(ByteView key) {
    TEVRIN_ASSIGN_OR_RETURN(QueryInstance query, CreateNewQueryInstance(key));
    return query.Delete();
}

Error StateDomainDB::Delete(ByteView key, WriteBatch& batch) {
    TEVRIN_ASSIGN_OR_RETURN(QueryInstance query, CreateNewQueryInstance(key));
    return query.Delete(batch);
}

Error StateDomainDB::TraversalCopy(StateDomainDB& target, StateDomainDB& source, WriteBatch* batch) {
    if (!source.memory_) core::sys::Fatal("NewStateDomainDB TraversalCopy cannot must use LevelDB!");
    // Held for the whole walk, so the source cannot change during it. The target must be a
    // different domain: saving into a memory target locks that target's wlok, and a std::mutex
    // cannot be locked twice by one thread.
    std::lock_guard<std::mutex> lock(source.memory_->wlok);
    for (const auto& [key, item] : source.memory_->Datas) {
        // The keys passed the length check when they entered the source.
        Bytes domainkey = key;
        if (!target.memory_) {
            domainkey.insert(domainkey.end(), target.config_.KeyDomainName.begin(),
                             target.config_.KeyDomainName.end());
        }
        QueryInstance query(&target, key, std::move(domainkey));
        Error err;
        if (item.IsDelete) {
            // A memory target takes the batch overloads too, but applies the change at once and
            // leaves the batch untouched.
            err = batch ? query.Delete(*batch) : query.Delete();
        } else {
            err = batch ? query.Save(item.Value, *batch) : query.Save(item.Value);
        }
        if (err) return err;
    }
    return Error();
}

void StateDomainDB::Close() {
    if (ldb_) ldb_->Close();
}

size_t StateDomainDB::Len() const { return memory_ ? memory_->Len() : 0; }

// Applied on reads only; stored bytes stay as they were saved. With a size of 8, a 5-byte value
// gains three zero bytes and a 10-byte value loses its last two.
Bytes StateDomainDB::FixedSize(Bytes value) const {
    if (config_.SupplementalMaxValueSize != 0) value.resize(config_.SupplementalMaxValueSize, 0);
    return value;
}

Result<std::optional<Bytes>> QueryInstance::Find(const Snapshot* at) const {
    if (db_->memory_) {
        MemoryStorageDB& mem = *db_->memory_;
        std::lock_guard<std::mutex> lock(mem.wlok);
        auto it = mem.Datas.find(inputkey_);
        // A delete mark reads exactly like a key never set, so a caller layering domains cannot
        // tell from this result whether to look further down.
        if (it == mem.Datas.end() || it->second.IsDelete) return std::optional<Bytes>();
        return std::optional<Bytes>(db_->FixedSize(it->second.Value));
    }
    TEVRIN_ASSIGN_OR_RETURN(std::optional<Bytes> stored, db_->ldb_->Get(domainkey_, at));
    if (!stored) return std::optional<Bytes>();
    return std::optional<Bytes>(db_->FixedSize(std::move(*stored)));
}

Result<bool> QueryInstance::Exist() const {
    TEVRIN_ASSIGN_OR_RETURN(std::optional<Bytes> value, Find());
    return value.has_value();
}

Error QueryInstance::Save(ByteView value) {
    if (db_->memory_) {
        MemoryStorageDB& mem = *db_->memory_;
        Bytes copy(value.begin(), value.end());
        std::lock_guard<std::mutex> lock(mem.wlok);
        // Creates the item or reuses the present one; clearing IsDelete brings a deleted key back.
        MemoryStorageItem& item = mem.Datas[inputkey_];
        item.IsDelete = false;
        item.Value = std::move(copy);
        return Error();
    }
    if (Error err = db_->ldb_->Put(domainkey_, value)) {
        return Error::Format("QueryInstance.LevelDB.Save Error: %s", err.text());
    }
    return Error();
}

Error QueryInstance::Save(ByteView value, WriteBatch& batch) {
    if (db_->memory_) return Save(value);
    // Adding to a batch cannot fail by itself, so a closed database is reported here rather than
    // only when the batch is written.
    if (db_->ldb_->IsClosed()) return Error::Format("QueryInstance.LevelDB.Save Error: %s", kDatabaseClosed);
    batch.Put(domainkey_, value);
    return Error();
}

Error QueryInstance::Delete() {
    if (db_->memory_) {
        MemoryStorageDB& mem = *db_->memory_;
        std::lock_guard<std::mutex> lock(mem.wlok);
        // The mark is made even for a key this map never held, because the domain that
        // TraversalCopy later writes to may hold it.
        MemoryStorageItem& item = mem.Datas[inputkey_];
        item.IsDelete = true;
        item.Value.clear();
        return Error();
    }
    // Checked first because the result of the delete below is dropped. The database still records
    // a failed delete, so WriteFailure shows it and later writes are refused.
    if (db_->ldb_->IsClosed()) return Error(kDatabaseClosed);
    (void)db_->ldb_->Delete(domainkey_);  // a failed delete is not reported
    return Error();
}

Error QueryInstance::Delete(WriteBatch& batch) {
    if (db_->memory_) return Delete();
    if (db_->ldb_->IsClosed()) return Error(kDatabaseClosed);
    batch.Delete(domainkey_);
    return Error();
}

// Afterwards only the key accessors may be used, and they give empty keys; Find, Save and Delete
// would follow the null db_.
void QueryInstance::Destroy() {
    db_ = nullptr;
    inputkey_.clear();
    domainkey_.clear();
}

}  // namespace tevrin::chain::statedomaindb
