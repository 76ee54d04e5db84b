/*
 * Checks named domains that keep records either in memory or in one Database shared between them.
 * The fixture opens that Database in a scratch folder; disk domains write through it, and Raw
 * reads beneath them to show what is really stored. Several tests run the same cases over both
 * storages, because both must answer alike. Memory domains also record deletions, which
 * TraversalCopy replays into a target together with the saved values. Closing acts on the shared
 * Database, so it reaches the other domains too.
 */
#include "chain/statedomaindb/state_domain_db.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/byte_text.hpp"
#include "support/scratch_dir.hpp"
#include "support/store_damage.hpp"

namespace tevrin::chain::statedomaindb {
namespace {

using core::sys::Bytes;
using testing::B;

// Takes its first argument by value, so the caller's bytes stay unchanged. The view carries its
// length, so appended zero bytes are kept.
Bytes Cat(Bytes a, std::string_view b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Key size 0 accepts keys of any length, and fixed size 0 returns values at the length they were
// saved.
StateDomainDBConfig Memory(uint8_t key_size = 0, uint32_t fixed = 0) {
    return NewStateDomainDBConfig("mem", key_size, fixed, DomainStorage::kMemory);
}

StateDomainDBConfig Disk(std::string name, uint8_t key_size = 0, uint32_t fixed = 0) {
    return NewStateDomainDBConfig(std::move(name), key_size, fixed);
}

class StateDomainDBTest : public ::testing::Test {
  protected:
    void SetUp() override {
        auto db = Database::Open(dir_.path());
        // A fatal failure here makes the test framework skip the test body, so no test runs with a
        // null db_.
        ASSERT_TRUE(db.ok()) << db.error().text();
        db_ = *db;
    }
    // Reads the raw store, below the domains.
    std::optional<Bytes> Raw(const Bytes& key) {
        auto got = db_->Get(key);
        // ASSERT_TRUE cannot be used in a function that returns a value. A failed read is
        // therefore recorded here and then returned as absent, and the test still fails.
        EXPECT_TRUE(got.ok()) << got.error().text();
        return got.ok() ? *got : std::nullopt;
    }

    // Declared before db_ and so destroyed after it: the fixture lets go of the database before
    // the folder object goes.
    testing::ScratchDir dir_;
    std::shared_ptr<Database> db_;
};

TEST_F(StateDomainDBTest, KeyLength) {
    struct Case {
        uint8_t key_size;
        size_t key_len;
        std::string error;  // empty: accepted
    } cases[] = {
        {0, 0, ""},
        {0, 33, ""},
        {21, 21, ""},
        {21, 20, "len(domainkey)<20> not more than db.config.KeySize<21>"},
        {21, 22, "len(domainkey)<22> not more than db.config.KeySize<21>"},
    };
    for (const Case& c : cases) {
        for (bool memory : {true, false}) {
            // A nonzero key size demands that exact length: with 21, both 20 and 22 are refused,
            // with the same wording for too short and too long. Set, Get and Delete must all
            // refuse, in either storage.
            StateDomainDB domain(memory ? Memory(c.key_size) : Disk("balance", c.key_size), db_);
            const Bytes key(c.key_len, 'k');
            core::sys::Error set = domain.Set(key, B("v"));
            auto got = domain.Get(key);
            SCOPED_TRACE(::testing::Message()
                         << "size " << int(c.key_size) << " len " << c.key_len << " mem " << memory);
            if (c.error.empty()) {
                EXPECT_FALSE(set) << set.text();
                ASSERT_TRUE(got.ok());
                EXPECT_EQ(*got, B("v"));
            } else {
                EXPECT_EQ(set.text(), c.error);
                EXPECT_EQ(got.error().text(), c.error);
                EXPECT_EQ(domain.Delete(key).text(), c.error);
            }
        }
    }
}

TEST_F(StateDomainDBTest, StoredKeyIsRecordKeyThenDomainName) {
    StateDomainDB balance(Disk("balance", 6), db_);
    StateDomainDB diamond(Disk("diamond", 6), db_);
    const Bytes key = B("ABCDEF");
    ASSERT_FALSE(balance.Set(key, B("one")));
    ASSERT_FALSE(diamond.Set(key, B("two")));

    // The name behind the key keeps domains apart in the shared store: one record key gives two
    // entries, "ABCDEFbalance" and "ABCDEFdiamond".
    EXPECT_EQ(Raw(B("ABCDEFbalance")), B("one"));
    EXPECT_EQ(Raw(B("ABCDEFdiamond")), B("two"));
    EXPECT_EQ(Raw(key), std::nullopt);
    EXPECT_EQ(*balance.Get(key), B("one"));
    EXPECT_EQ(*diamond.Get(key), B("two"));

    // Deleting through one domain must leave the other domain's entry for the same record key
    // alone.
    ASSERT_FALSE(balance.Delete(key));
    EXPECT_EQ(Raw(B("ABCDEFbalance")), std::nullopt);
    EXPECT_FALSE((*balance.Get(key)).has_value());
    EXPECT_EQ(*diamond.Get(key), B("two"));
}

TEST_F(StateDomainDBTest, FixedReadSize) {
    struct Case {
        Bytes stored;
        Bytes want;
    } cases[] = {
        {Bytes(20, 7), Cat(Bytes(20, 7), std::string(12, '\0'))},
        {Bytes(40, 9), Bytes(32, 9)},
        {Bytes(32, 3), Bytes(32, 3)},
        {Bytes(), Bytes(32, 0)},  // a saved empty value is present
    };
    for (bool memory : {true, false}) {
        // Reads are brought to 32 bytes: 20 stored bytes gain 12 zeros at the end, 40 are cut to
        // their first 32, and 32 come back unchanged.
        StateDomainDB domain(memory ? Memory(4, 32) : Disk("movebtc", 4, 32), db_);
        for (size_t i = 0; i < std::size(cases); ++i) {
            // The case number in the last byte gives every case its own key of the required 4
            // bytes. The missing key below, all ones, matches none of them.
            const Bytes key{0, 0, 0, static_cast<uint8_t>(i)};
            ASSERT_FALSE(domain.Set(key, cases[i].stored));
            auto got = domain.Get(key);
            ASSERT_TRUE(got.ok());
            ASSERT_TRUE(got->has_value()) << i;
            EXPECT_EQ(**got, cases[i].want) << "case " << i << " memory " << memory;
        }
        auto missing = domain.Get(Bytes{1, 1, 1, 1});
        ASSERT_TRUE(missing.ok());
        EXPECT_FALSE(missing->has_value());
    }
    // Disk values stay as stored; only the reads are padded or cut.
    EXPECT_EQ(Raw(Cat(Bytes{0, 0, 0, 0}, "movebtc")), Bytes(20, 7));
}

TEST_F(StateDomainDBTest, MemoryDeleteMarks) {
    StateDomainDB domain(Memory(), nullptr);
    ASSERT_FALSE(domain.Set(B("a"), B("1")));
    // In memory a delete leaves a mark in place of the value; the next Set on the key replaces the
    // mark.
    ASSERT_FALSE(domain.Delete(B("a")));
    EXPECT_FALSE((*domain.Get(B("a"))).has_value());
    ASSERT_FALSE(domain.Set(B("a"), B("2")));
    EXPECT_EQ(*domain.Get(B("a")), B("2"));

    // Deleting a key that was not saved here succeeds and still leaves a mark, because a copy
    // target may hold that key.
    ASSERT_FALSE(domain.Delete(B("never")));
    auto query = domain.CreateNewQueryInstance(B("never"));
    ASSERT_TRUE(query.ok());
    // A mark takes up an entry but does not count as an existing record.
    EXPECT_FALSE(*query->Exist());
    EXPECT_EQ(domain.Len(), 2u);  // "a" and the mark of "never"

    // A saved value is a copy: the caller may reuse its buffer.
    Bytes buffer = B("xyz");
    ASSERT_FALSE(domain.Set(B("b"), buffer));
    buffer[0] = 'Q';
    EXPECT_EQ(*domain.Get(B("b")), B("xyz"));
}

TEST_F(StateDomainDBTest, TraversalCopyReplaysSavesAndDeletes) {
    for (bool batched : {false, true}) {
        SCOPED_TRACE(batched ? "batched" : "direct");
        // Both rounds share one database, so each uses its own domain name and cannot see the
        // other's records.
        StateDomainDB target(Disk(batched ? "t2" : "t1", 1), db_);
        ASSERT_FALSE(target.Set(B("d"), B("old")));
        ASSERT_FALSE(target.Set(B("s"), B("old")));
        StateDomainDB source(Memory(1), nullptr);
        ASSERT_FALSE(source.Set(B("s"), B("new")));
        // The source holds no value for "d", only the mark; the copy must turn it into a delete in
        // the target.
        ASSERT_FALSE(source.Delete(B("d")));

        WriteBatch batch;
        ASSERT_FALSE(StateDomainDB::TraversalCopy(target, source, batched ? &batch : nullptr));
        if (batched) {
            // One put for "s" and one delete for "d".
            EXPECT_EQ(batch.Count(), 2u);
            EXPECT_EQ(*target.Get(B("s")), B("old"));  // nothing written until the batch is
            ASSERT_FALSE(db_->Write(batch, false));
        }
        EXPECT_EQ(*target.Get(B("s")), B("new"));
        EXPECT_FALSE((*target.Get(B("d"))).has_value());
    }

    // Into a memory target the marks travel on, so a further copy can pass them down again.
    StateDomainDB parent(Memory(), nullptr);
    StateDomainDB child(Memory(), nullptr);
    ASSERT_FALSE(child.Delete(B("gone")));
    ASSERT_FALSE(StateDomainDB::TraversalCopy(parent, child));
    // Get also answers absent for an unknown key, so only the length shows that the mark arrived.
    EXPECT_EQ(parent.Len(), 1u);
    EXPECT_FALSE((*parent.Get(B("gone"))).has_value());
}

TEST_F(StateDomainDBTest, OnlyMissingKeysReadAsAbsent) {
    {
        StateDomainDB domain(Disk("balance"), db_);
        for (int i = 0; i < 50; ++i) ASSERT_FALSE(domain.Set(B("k" + std::to_string(i)), B("value")));
        // The fixture still holds the database, so leaving the block would not release the folder;
        // it has to be closed before the reopen.
        db_->Close();
    }
    ASSERT_TRUE(Database::Open(dir_.path()).ok());  // moves the log into a table file
    ASSERT_GT(testing::DamageStoreTables(dir_.path()), 0);
    auto db = Database::Open(dir_.path());
    ASSERT_TRUE(db.ok());
    StateDomainDB domain(Disk("balance"), *db);
    auto got = domain.Get(B("k3"));
    EXPECT_FALSE(got.ok());
    auto query = domain.CreateNewQueryInstance(B("k3"));
    // Exist has to pass the read error on. Answering false would make a damaged record look like a
    // missing one.
    EXPECT_FALSE(query->Exist().ok());
}

TEST_F(StateDomainDBTest, ClosedDomainRefusesCalls) {
    StateDomainDB a(Disk("a"), db_);
    StateDomainDB b(Disk("b"), db_);
    a.Close();
    // The database is shared: closing one domain closes it for all of them.
    EXPECT_FALSE(b.Get(B("k")).ok());
    // A direct save puts its own prefix before the database's text, so callers cannot compare the
    // whole text with kDatabaseClosed.
    EXPECT_EQ(b.Set(B("k"), B("v")).text(),
              std::string("QueryInstance.LevelDB.Save Error: ") + kDatabaseClosed);
    EXPECT_TRUE(b.Delete(B("k")).failed());
    WriteBatch batch;
    // A batched Set on a closed database fails at once and adds nothing to the batch.
    EXPECT_TRUE(b.Set(B("k"), B("v"), batch).failed());
    EXPECT_EQ(batch.Count(), 0u);
}

TEST(StateDomainDBDeath, ConstructionMistakesStop) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // the store's background thread may be running
    // A default config selects neither storage, which the constructor treats as fatal.
    StateDomainDBConfig neither;
    EXPECT_DEATH(StateDomainDB(neither, nullptr), "NewStateDomainDB  must use MemoryStorage or LevelDB!");
    // The expected text is a regular expression, so the star is escaped to match literally.
    EXPECT_DEATH(StateDomainDB(Disk("x"), nullptr), "Must give param ldb \\*leveldb.DB");
    // The dying process cannot clean up, so its store goes where this process removes it: the folder
    // is named after the test process, the dying one's parent.
    const auto folder = [](pid_t test_process) {
        return ::testing::TempDir() + "tevrin-domain-death-" + std::to_string(test_process);
    };
    EXPECT_DEATH(
        {
            auto db = Database::Open(folder(::getppid()));
            StateDomainDB disk(Disk("x"), *db);
            StateDomainDB mem(Memory(), nullptr);
            (void)StateDomainDB::TraversalCopy(mem, disk);
        },
        "NewStateDomainDB TraversalCopy cannot must use LevelDB!");
    std::error_code ec;
    // The error code overload does not throw; a folder that could not be removed is caught by the
    // check that follows.
    std::filesystem::remove_all(folder(::getpid()), ec);
    EXPECT_FALSE(std::filesystem::exists(folder(::getpid())));
}

}  // namespace
}  // namespace tevrin::chain::statedomaindb
