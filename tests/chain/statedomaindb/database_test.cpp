/*
 * Checks a key-value store on disk by writing through a handle and reading back, in a scratch
 * folder per test. Put, Delete and Write return an error that is true on failure, so ASSERT_FALSE
 * means success. Get wraps an optional in a result, which keeps an absent key apart from a failed
 * read. Some tests drop the handle and open the folder again, because what counts there is what
 * reached the disk. Others follow one handle through a snapshot, a close or a failed write and
 * check what it still answers.
 */
#include "chain/statedomaindb/database.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "chain/statedomaindb/disk_sync.hpp"
#include "support/byte_text.hpp"
#include "support/disk_full.hpp"
#include "support/scratch_dir.hpp"
#include "support/store_damage.hpp"

namespace tevrin::chain::statedomaindb {
namespace {

using core::sys::AsBytes;
using core::sys::Bytes;
using testing::B;

// Writes `count` keys, then reopens once so that they move from the log into a table file.
void FillAndFlush(const std::string& folder, int count) {
    {
        // The inner scope drops this handle before the folder is opened a second time below.
        auto db = Database::Open(folder);
        // A failed ASSERT leaves only this helper; the test that called it goes on.
        ASSERT_TRUE(db.ok()) << db.error().text();
        for (int i = 0; i < count; ++i) ASSERT_FALSE((*db)->Put(B("k" + std::to_string(i)), B("value")));
    }
    auto db = Database::Open(folder);
    ASSERT_TRUE(db.ok()) << db.error().text();
}

TEST(Database, OpenCreatesParentsWithOwnerOnlyWriteBits) {
    testing::ScratchDir dir;
    const mode_t old_mask = ::umask(0);  // show the bits we ask for, not the mask's
    auto db = Database::Open(dir / "a/b/store");
    ASSERT_TRUE(db.ok()) << db.error().text();
    ASSERT_FALSE((*db)->Put(B("k"), B("v")));
    (*db)->Close();
    ::umask(old_mask);

    // With the mask at 0 the requested mode shows unchanged, so a folder asked for with 0777 would
    // fail here. The parents are held to the same mode as the store folder.
    for (const char* folder : {"a", "a/b", "a/b/store"}) {
        EXPECT_EQ(std::filesystem::status(dir / folder).permissions(), std::filesystem::perms(0755))
            << folder;
    }
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir / "a/b/store")) {
        if (!entry.is_regular_file()) continue;
        // 0022 is the write bit of group and others: 0644 & 0022 is 0 and passes, 0664 & 0022 is
        // 0020 and fails.
        EXPECT_EQ(entry.status().permissions() & std::filesystem::perms(0022), std::filesystem::perms::none)
            << entry.path();
        ++files;
    }
    // Without this, a folder holding no files would pass the loop unchecked.
    EXPECT_GT(files, 0);
}

TEST(Database, MissingKeyIsAbsentButDamageIsAnError) {
    testing::ScratchDir dir;
    // Writes k0 to k49, so k7 is present. The keys must sit in a table file, since the damage
    // below is done to tables.
    FillAndFlush(dir.path(), 50);
    {
        auto db = Database::Open(dir.path());
        ASSERT_TRUE(db.ok());
        auto present = (*db)->Get(B("k7"));
        ASSERT_TRUE(present.ok());
        EXPECT_EQ(*present, B("value"));
        auto missing = (*db)->Get(B("nope"));
        ASSERT_TRUE(missing.ok());
        EXPECT_FALSE(missing->has_value());
    }
    // A count of 0 would mean nothing was damaged, and the last check would then blame the store
    // for it.
    ASSERT_GT(testing::DamageStoreTables(dir.path()), 0);
    auto db = Database::Open(dir.path());
    // Opening still succeeds, and the damage shows when the key is read. It must come back as an
    // error, because an empty answer would pass for a key never written.
    ASSERT_TRUE(db.ok()) << db.error().text();
    auto damaged = (*db)->Get(B("k7"));
    EXPECT_FALSE(damaged.ok());
}

TEST(Database, BatchAppliesAllAtOnce) {
    testing::ScratchDir dir;
    auto db = Database::Open(dir.path());
    ASSERT_TRUE(db.ok());
    ASSERT_FALSE((*db)->Put(B("old"), B("1")));
    WriteBatch batch;
    batch.Put(B("a"), B("2"));
    batch.Delete(B("old"));
    EXPECT_EQ(batch.Count(), 2u);
    // Filling the batch must not touch the store: until Write, the old key is there and the new
    // one is not.
    EXPECT_TRUE((*(*db)->Get(B("old"))).has_value());
    EXPECT_FALSE((*(*db)->Get(B("a"))).has_value());
    ASSERT_FALSE((*db)->Write(batch, true));
    EXPECT_FALSE((*(*db)->Get(B("old"))).has_value());
    EXPECT_EQ(*(*(*db)->Get(B("a"))), B("2"));
}

TEST(Database, ASnapshotReadsTheStoreAsItWasWhenTaken) {
    testing::ScratchDir dir;
    auto db = Database::Open(dir.path());
    ASSERT_TRUE(db.ok());
    ASSERT_FALSE((*db)->Put(B("kept"), B("1")));
    ASSERT_FALSE((*db)->Put(B("gone"), B("1")));
    auto before = (*db)->TakeSnapshot();
    ASSERT_TRUE(before.ok()) << before.error().text();
    WriteBatch batch;
    batch.Put(B("kept"), B("2"));
    batch.Put(B("new"), B("3"));
    batch.Delete(B("gone"));
    ASSERT_FALSE((*db)->Write(batch, true));

    // The second argument picks the view: "kept" reads 1 through the snapshot and 2 with nullptr,
    // and the deleted "gone" is still found.
    EXPECT_EQ(*(*(*db)->Get(B("kept"), before->get())), B("1"));
    EXPECT_EQ(*(*(*db)->Get(B("gone"), before->get())), B("1"));
    EXPECT_FALSE((*(*db)->Get(B("new"), before->get())).has_value());
    EXPECT_EQ(*(*(*db)->Get(B("kept"), nullptr)), B("2"));
    auto after = (*db)->TakeSnapshot();
    ASSERT_TRUE(after.ok());
    EXPECT_EQ(*(*(*db)->Get(B("new"), after->get())), B("3"));
    EXPECT_FALSE((*(*db)->Get(B("gone"), after->get())).has_value());
    after->reset();  // released while the store is open

    // Close releases what is still held; reads through it then fail, and dropping it later is safe.
    (*db)->Close();
    EXPECT_EQ((*db)->Get(B("kept"), before->get()).error().text(), kDatabaseClosed);
    EXPECT_EQ((*db)->TakeSnapshot().error().text(), kDatabaseClosed);
    before->reset();
}

// Close runs twice, so a second call has to be harmless. Afterwards even an empty batch is
// refused, so the closed check cannot depend on there being something to write.
TEST(Database, ClosedRefusesEveryCall) {
    testing::ScratchDir dir;
    auto db = Database::Open(dir.path());
    ASSERT_TRUE(db.ok());
    (*db)->Close();
    (*db)->Close();
    EXPECT_EQ((*db)->Get(B("k")).error().text(), kDatabaseClosed);
    EXPECT_EQ((*db)->Put(B("k"), B("v")).text(), kDatabaseClosed);
    EXPECT_EQ((*db)->Delete(B("k")).text(), kDatabaseClosed);
    EXPECT_EQ((*db)->Write(WriteBatch(), false).text(), kDatabaseClosed);
}

TEST(Database, NothingIsWrittenAfterAFailedWriteSoEveryAcceptedWriteSurvives) {
    testing::DiskFull disk;
    testing::ScratchDir dir;
    std::vector<std::string> accepted;
    auto write = [](Database& db, const std::string& key) {
        WriteBatch batch;
        batch.Put(B(key), B(std::string(300, 'v')));
        return db.Write(batch, true);
    };
    {
        auto db = Database::Open(dir.path());
        ASSERT_TRUE(db.ok()) << db.error().text();
        ASSERT_FALSE(write(**db, "before"));
        accepted.push_back("before");
        disk.Set("writes");  // the next write is torn: half of its record reaches the log
        const core::sys::Error torn = write(**db, "torn");
        ASSERT_TRUE(torn);
        // The handle keeps the first error, and the later refusals quote its text after a fixed
        // prefix.
        EXPECT_EQ((*db)->WriteFailure(), torn);
        disk.Clear();  // space is back, but the log ends in a torn record
        for (int i = 0; i < 5; ++i) {
            const std::string key = "after" + std::to_string(i);
            const core::sys::Error err = write(**db, key);
            // An accepted write is listed rather than failed on the spot, so that the list check
            // and the read after reopening can both judge it.
            if (!err) {
                accepted.push_back(key);
                continue;
            }
            EXPECT_EQ(err.text(), kNoWriteAfterFailure + torn.text());
        }
        EXPECT_EQ((*db)->Put(B("put"), B("v")).text(), kNoWriteAfterFailure + torn.text());
        auto read = (*db)->Get(B("before"));
        ASSERT_TRUE(read.ok()) << read.error().text();  // reads go on
        EXPECT_TRUE(read->has_value());
    }
    EXPECT_EQ(accepted, std::vector<std::string>{"before"});
    // Opened again, the store holds every write it accepted, and takes new ones.
    auto db = Database::Open(dir.path());
    ASSERT_TRUE(db.ok()) << db.error().text();
    for (const std::string& key : accepted) {
        auto read = (*db)->Get(B(key));
        ASSERT_TRUE(read.ok()) << read.error().text();
        EXPECT_TRUE(read->has_value()) << key << " was accepted and is lost";
    }
    // The half-written record must not come back as a value when the log is read again.
    EXPECT_FALSE((*(*db)->Get(B("torn"))).has_value());
    // The failure belongs to the handle that met it; a new one starts without it.
    EXPECT_FALSE((*db)->WriteFailure());
    EXPECT_FALSE(write(**db, "reopened"));
}

TEST(Database, OnlyWritesWithSyncCountAsSynced) {
    testing::ScratchDir dir;
    auto db = Database::Open(dir.path());
    ASSERT_TRUE(db.ok());
    WriteBatch batch;
    batch.Put(B("k"), B("v"));
    // The counter takes no store argument and may already stand above 0, so only the difference
    // counts.
    const uint64_t before = SyncedWrites();
    ASSERT_FALSE((*db)->Write(batch, false));
    ASSERT_FALSE((*db)->Put(B("p"), B("v")));
    EXPECT_EQ(SyncedWrites(), before);
    // The same batch is written again, so the flag is all that differs from the first Write.
    ASSERT_FALSE((*db)->Write(batch, true));
    EXPECT_EQ(SyncedWrites(), before + 1);
}

}  // namespace
}  // namespace tevrin::chain::statedomaindb
