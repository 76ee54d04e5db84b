#include "chain/biglogdb/big_log_db.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "chain/statedomaindb/disk_sync.hpp"
#include "support/byte_text.hpp"
#include "support/disk_full.hpp"
#include "support/scratch_dir.hpp"

namespace tevrin::chain::biglogdb {
namespace {

using core::sys::Bytes;
using testing::B;
using testing::Cat;
namespace fs = std::filesystem;

constexpr int kHead = 3;  // bytes of head in these tests
// The index appends this text to the key, so the raw record of Key(1) lies under the bytes 'k', 1,
// 'b', 'l', 'k'.
constexpr char kDomain[] = "blk";

Bytes Fill(size_t n, uint8_t v) { return Bytes(n, v); }
// Two bytes long, which is exactly the KeySize that Reopen configures; a third byte would be
// refused.
Bytes Key(uint8_t i) { return Bytes{'k', i}; }

// A file that cannot be opened gives empty bytes rather than an error, so a missing file shows up
// as a failed comparison.
Bytes FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}
// Truncates first: a shorter replacement must leave none of the old bytes behind, as the cases
// with a cut HEAD.dat rely on it.
void WriteFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}
// Most significant byte first, as in HEAD.dat and in the index pointers: U32(99) is 0, 0, 0, 99.
Bytes U32(uint32_t v) {
    return Bytes{static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
                 static_cast<uint8_t>(v)};
}

class BigLogDBTest : public ::testing::Test {
  protected:
    void SetUp() override {
        auto db = statedomaindb::Database::Open(dir_ / "index");
        ASSERT_TRUE(db.ok()) << db.error().text();
        db_ = *db;
        Reopen(1000);
    }
    // A new handle on the same folder, as after a restart.
    void Reopen(int64_t limit) {
        // The old handle must let go before the new one opens the same files; the assignment at
        // the end would destroy it only afterwards. On the call from SetUp there is no handle yet.
        if (log_) log_->Close();
        BigLogDBConfig config;
        config.DataDir = data_;
        config.KeySize = 2;
        config.LogHeadMaxSize = kHead;
        config.BlockPartFileMaxSize = limit;
        // The index database is passed in and outlives the handle, so records saved before a
        // reopen can still be found.
        auto log = BigLogDB::NewBigLogDBByLevelDB(config, kDomain, db_);
        ASSERT_TRUE(log.ok()) << log.error().text();
        log_ = std::move(*log);
    }
    // A failed save is recorded as a test failure and gives a zero pointer, so the test runs on
    // instead of dereferencing an error.
    LogFilePtrSeek MustSave(const Bytes& key, const Bytes& value) {
        auto ptr = log_->Save(key, value);
        EXPECT_TRUE(ptr.ok()) << ptr.error().text();
        return ptr.ok() ? *ptr : LogFilePtrSeek{};
    }
    // Checks both layers of the result: the read itself may fail, or succeed without a value. A
    // limit of 0 reads the whole body.
    Bytes MustRead(const Bytes& key, uint32_t limit = 0) {
        auto got = log_->Read(key, limit);
        EXPECT_TRUE(got.ok()) << got.error().text();
        EXPECT_TRUE(got.ok() && got->has_value());
        return got.ok() && got->has_value() ? **got : Bytes();
    }
    std::string Part(uint32_t n) const { return data_ + "/part" + std::to_string(n) + ".dat"; }
    std::string Head() const { return data_ + "/HEAD.dat"; }

    // Declared first because data_ is built from it, and so destroyed last, after log_ and db_
    // have been released.
    testing::ScratchDir dir_;
    std::string data_ = dir_ / "data/blockdata";
    std::shared_ptr<statedomaindb::Database> db_;
    std::unique_ptr<BigLogDB> log_;
};

TEST_F(BigLogDBTest, FirstSaveWritesHeadFilePartFileAndIndexRecord) {
    // With the mask cleared, files created by this save show the very mode bits the store asks
    // for. Under a mask of 022 a request for 0666 would also come out as 0644 and pass unnoticed.
    const mode_t old_mask = ::umask(0);
    const Bytes value = Cat(B("HHH"), B("body-bytes"));
    const LogFilePtrSeek ptr = MustSave(Key(1), value);
    ::umask(old_mask);

    // File number, offset, length. The value has 13 bytes, but the length is 10 because the 3 head
    // bytes never reach the part file.
    EXPECT_EQ(ptr, (LogFilePtrSeek{0, 0, 10}));
    EXPECT_EQ(FileBytes(Head()), U32(0));
    EXPECT_EQ(FileBytes(Part(0)), B("body-bytes"));
    auto raw = db_->Get(Cat(Key(1), B(kDomain)));
    ASSERT_TRUE(raw.ok() && raw->has_value());
    // The record is 12 pointer bytes followed by the head, 15 bytes here.
    EXPECT_EQ(**raw, Cat(Cat(U32(0), Cat(U32(0), U32(10))), B("HHH")));

    EXPECT_EQ(fs::status(dir_ / "data").permissions(), fs::perms(0755));
    EXPECT_EQ(fs::status(data_).permissions(), fs::perms(0755));
    EXPECT_EQ(fs::status(Head()).permissions(), fs::perms(0644));
    EXPECT_EQ(fs::status(Part(0)).permissions(), fs::perms(0644));
    EXPECT_EQ(MustRead(Key(1)), value);
}

TEST_F(BigLogDBTest, BodiesMoveToTheNextPartFileAtTheLimit) {
    Reopen(10);
    // The store moves on when offset plus body would exceed the limit of 10: 6 + 4 = 10 still
    // fits, one more byte makes 11 and opens part1. Head bytes do not count towards the limit.
    struct Case {
        size_t body;
        LogFilePtrSeek want;
    } cases[] = {
        {6, {0, 0, 6}},   {4, {0, 6, 4}},  // exactly fills part0
        {1, {1, 0, 1}},                    // part0 is full
        {20, {2, 0, 20}},                  // larger than the limit: alone, whole, in a new file
        {0, {3, 0, 0}},                    // part2 is past the limit, so nothing more goes there
        {10, {3, 0, 10}},                  // an empty file takes it
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        // Each body repeats its own letter, so a read from a wrong offset or file cannot match by
        // chance.
        const Bytes value = Cat(Fill(kHead, 'h'), Fill(cases[i].body, static_cast<uint8_t>('a' + i)));
        EXPECT_EQ(MustSave(Key(i), value), cases[i].want) << i;
        EXPECT_EQ(FileBytes(Head()), U32(cases[i].want.Filenum)) << i;
    }
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(MustRead(Key(i)),
                  Cat(Fill(kHead, 'h'), Fill(cases[i].body, static_cast<uint8_t>('a' + i))));
    }
    EXPECT_EQ(fs::file_size(Part(0)), 10u);
    EXPECT_EQ(fs::file_size(Part(2)), 20u);

    // After a restart the number comes from HEAD.dat and writing goes on in that file.
    Reopen(10);
    EXPECT_EQ(*log_->GetFileNum(), 3u);
    // part3 already holds 10 bytes, so a single body byte goes to part4.
    EXPECT_EQ(MustSave(Key(50), Fill(kHead + 1, 'h')), (LogFilePtrSeek{4, 0, 1}));
    Reopen(1000);
    // The limit belongs to the handle, not to the files: with 1000 allowed, part4 is continued at
    // offset 1 although it was begun under a limit of 10.
    EXPECT_EQ(MustSave(Key(51), Fill(kHead + 5, 'z')), (LogFilePtrSeek{4, 1, 5}));
}

TEST_F(BigLogDBTest, ReadLimitCountsBodyBytes) {
    const Bytes head = B("hd!");
    const Bytes body = B("0123456789abcdefghij");
    MustSave(Key(1), Cat(head, body));
    // The head comes back whole whatever the limit. A limit of 0 means none, and one above the
    // body's 20 bytes is cut down to 20 instead of failing.
    struct Case {
        uint32_t limit;
        size_t body_bytes;
    } cases[] = {{0, 20}, {1, 1}, {10, 10}, {20, 20}, {21, 20}, {1000, 20}};
    for (const Case& c : cases) {
        EXPECT_EQ(MustRead(Key(1), c.limit), Cat(head, Bytes(body.begin(), body.begin() + c.body_bytes)))
            << c.limit;
    }
    auto only_head = log_->ReadHead(Key(1));
    ASSERT_TRUE(only_head.ok() && only_head->has_value());
    EXPECT_EQ((*only_head)->head, head);
    // The pointer gives the full body length, so a caller can learn the size without reading the
    // body.
    EXPECT_EQ((*only_head)->ptr, (LogFilePtrSeek{0, 0, 20}));
}

TEST_F(BigLogDBTest, RefusedAndMissingValues) {
    auto short_value = log_->Save(Key(1), B("hh"));
    EXPECT_EQ(short_value.error().text(), "value data length cannot less than db.config.LogHeadMaxSize.");
    // Accepts either no part file or an empty one; what matters is that the refused value left no
    // bytes.
    EXPECT_FALSE(fs::exists(Part(0)) && fs::file_size(Part(0)) > 0);

    auto missing = log_->Read(Key(9), 0);
    ASSERT_TRUE(missing.ok());
    // An unknown key is a successful read without a value, so callers must check both layers.
    EXPECT_FALSE(missing->has_value());
    auto missing_head = log_->ReadHead(Key(9));
    ASSERT_TRUE(missing_head.ok());
    EXPECT_FALSE(missing_head->has_value());

    // The value is long enough here, so only the three-byte key can cause the refusal.
    EXPECT_EQ(log_->Save(Bytes{1, 2, 3}, Fill(4, 1)).error().text(),
              "len(domainkey)<3> not more than db.config.KeySize<2>");
}

TEST_F(BigLogDBTest, BatchedIndexIsReadableOnlyOnceWritten) {
    statedomaindb::WriteBatch batch;
    // This overload puts the index record into the caller's batch and leaves writing it to the
    // caller.
    auto ptr = log_->Save(Key(1), Cat(B("hhh"), B("body")), batch);
    ASSERT_TRUE(ptr.ok());
    EXPECT_EQ(FileBytes(Part(0)), B("body"));  // the body goes first
    EXPECT_FALSE((*log_->ReadHead(Key(1))).has_value());
    // The returned error converts to true on failure, hence ASSERT_FALSE for success.
    ASSERT_FALSE(db_->Write(batch, true));
    EXPECT_EQ(MustRead(Key(1)), Cat(B("hhh"), B("body")));
}

TEST_F(BigLogDBTest, BatchSavesSyncEachPartFileOnceAndANewFileItsFolder) {
    Reopen(10);
    MustSave(Key(0), Cat(Fill(kHead, 'h'), Fill(4, 0)));  // part0.dat holds 4 bytes
    statedomaindb::WriteBatch batch;
    const uint64_t before = statedomaindb::SyncedWrites();
    ASSERT_TRUE(log_->Save(Key(1), Cat(Fill(kHead, 'h'), Fill(4, 1)), batch).ok());
    EXPECT_EQ(statedomaindb::SyncedWrites(), before) << "a body in a batch is synced with the batch";
    // The next body does not fit: HEAD.dat is rewritten and synced, part1.dat made and its folder synced.
    ASSERT_TRUE(log_->Save(Key(2), Cat(Fill(kHead, 'h'), Fill(4, 2)), batch).ok());
    EXPECT_EQ(statedomaindb::SyncedWrites(), before + 2);
    ASSERT_FALSE(log_->SyncSaved());
    EXPECT_EQ(statedomaindb::SyncedWrites(), before + 4) << "part0.dat and part1.dat, once each";
    ASSERT_FALSE(log_->SyncSaved());
    EXPECT_EQ(statedomaindb::SyncedWrites(), before + 4);
    ASSERT_FALSE(db_->Write(batch, true));
    EXPECT_EQ(MustRead(Key(2)), Cat(Fill(kHead, 'h'), Fill(4, 2)));
}

TEST_F(BigLogDBTest, AFailedWriteIsFinalUntilReopened) {
    testing::DiskFull disk;
    MustSave(Key(1), Cat(B("hhh"), B("first")));
    disk.Set("writes");
    auto torn = log_->Save(Key(2), Cat(B("hhh"), B("torn body")));
    ASSERT_FALSE(torn.ok());
    EXPECT_NE(torn.error().text().find("No space left on device"), std::string::npos) << torn.error().text();
    disk.Clear();
    const std::string refusal = statedomaindb::kNoWriteAfterFailure + torn.error().text();
    EXPECT_EQ(log_->Save(Key(3), Cat(B("hhh"), B("third"))).error().text(), refusal);
    statedomaindb::WriteBatch batch;
    EXPECT_EQ(log_->Save(Key(3), Cat(B("hhh"), B("third")), batch).error().text(), refusal);
    EXPECT_EQ(log_->SyncSaved().text(), refusal);
    EXPECT_EQ(log_->WriteFailure(), torn.error());
    EXPECT_EQ(MustRead(Key(1)), Cat(B("hhh"), B("first")));  // reads go on
    EXPECT_FALSE((*log_->ReadHead(Key(2))).has_value());

    // After a restart writes go on behind the torn bytes, which nothing names.
    Reopen(1000);
    const auto ptr = MustSave(Key(4), Cat(B("hhh"), B("fourth")));
    EXPECT_EQ(ptr.Fileseek, std::string("first").size() + std::string("torn body").size() / 2);
    EXPECT_EQ(MustRead(Key(1)), Cat(B("hhh"), B("first")));
    EXPECT_EQ(MustRead(Key(4)), Cat(B("hhh"), B("fourth")));
}

// Open descriptors of the test process that point at part files.
std::set<std::string> OpenPartFiles() {
    std::set<std::string> out;
    // Each entry is a symbolic link to what the descriptor has open. A descriptor may vanish
    // between listing and reading, so link errors are skipped.
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        fs::path target = fs::read_symlink(entry.path(), ec);
        if (!ec && target.filename().string().starts_with("part")) out.insert(target.filename().string());
    }
    return out;
}

TEST_F(BigLogDBTest, AtMostFivePartFilesStayOpen) {
    // A limit of one byte gives each one-byte body a file of its own, part0 to part5.
    Reopen(1);
    for (uint8_t i = 0; i < 6; ++i) MustSave(Key(i), Cat(Fill(kHead, 'h'), Fill(1, i)));
    Reopen(1);  // start with nothing cached
    // Six files are read in order but five stay open, so part0, the first one read, is gone at the
    // end.
    for (uint8_t i = 0; i < 6; ++i) EXPECT_EQ(MustRead(Key(i)), Cat(Fill(kHead, 'h'), Fill(1, i)));
    EXPECT_EQ(OpenPartFiles(),
              (std::set<std::string>{"part1.dat", "part2.dat", "part3.dat", "part4.dat", "part5.dat"}));
    // A file used again moves forward, so the least used one is dropped next.
    for (int round = 0; round < 5; ++round) MustRead(Key(1));
    // part0 has to be opened again and pushes one file out. The repeated reads of part1 have left
    // part2 unused the longest, so part2 goes and part1 stays.
    MustRead(Key(0));
    EXPECT_EQ(OpenPartFiles(),
              (std::set<std::string>{"part0.dat", "part1.dat", "part3.dat", "part4.dat", "part5.dat"}));
}

TEST_F(BigLogDBTest, DamagedHeadFileIsRebuiltFromTheHighestPartFile) {
    struct Case {
        const char* name;
        Bytes head;
        uint32_t want;  // part file the next body goes to
    } cases[] = {
        {"empty", {}, 2},
        {"two bytes", {0, 0}, 2},
        {"three bytes", {0, 0, 1}, 2},
        {"behind the part files", U32(0), 2},
        {"far ahead of them", U32(99), 2},
        {"sound, one ahead", U32(3), 3},
        {"sound, with trailing bytes", Cat(U32(2), Bytes{7, 7}), 2},
    };
    // The limit equals the body size, so each of the three bodies fills its file exactly.
    Reopen(4);
    for (uint8_t i = 0; i < 3; ++i)
        MustSave(Key(i), Cat(Fill(kHead, 'h'), Fill(4, i)));  // part0..part2, full
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        // The handle is closed before its HEAD.dat is replaced, so the new bytes are first met by
        // the Reopen below.
        log_->Close();
        WriteFile(Head(), cases[i].head);
        Reopen(4);
        // part2 is full, so a 4-byte body goes to the file after the one HEAD.dat settles on.
        const uint32_t after = cases[i].want + (cases[i].want == 2 ? 1 : 0);
        const Bytes value = Cat(Fill(kHead, 'h'), Fill(4, static_cast<uint8_t>(50 + i)));
        auto ptr = log_->Save(Key(static_cast<uint8_t>(100 + i)), value);
        ASSERT_TRUE(ptr.ok()) << ptr.error().text();
        // Each row ends in part3, by one of two ways: HEAD.dat settles on 2 and the full part2
        // pushes the body onward, or it names 3 and the body starts that file.
        EXPECT_EQ(ptr->Filenum, after);
        EXPECT_EQ(ptr->Fileseek, 0u);
        const Bytes head_file = FileBytes(Head());
        // Trailing bytes may survive a rewrite of the number, so only the first four are compared.
        ASSERT_GE(head_file.size(), 4u);
        EXPECT_EQ(Bytes(head_file.begin(), head_file.begin() + 4), U32(after));
        // Rebuilding the number must not truncate or overwrite bodies that were already stored.
        for (uint8_t k = 0; k < 3; ++k) EXPECT_EQ(MustRead(Key(k)), Cat(Fill(kHead, 'h'), Fill(4, k)));
        EXPECT_EQ(MustRead(Key(static_cast<uint8_t>(100 + i))), value);
        // Leave only part0..part2 for the next case.
        log_->Close();
        for (uint32_t n = 3; n < 8; ++n) fs::remove(Part(n));
        // Matches the highest file left. The index still points at the removed file for this row's
        // key, which is why each row saves under a key of its own.
        WriteFile(Head(), U32(2));
        Reopen(4);
    }
}

TEST_F(BigLogDBTest, DamagedPointerIsRefusedBeforeAllocating) {
    const Bytes body = B("0123456789");
    MustSave(Key(1), Cat(B("hhh"), body));
    // Offset plus length may reach the file size of 10 but not pass it: {0, 1, 10} would end at
    // 11. An offset of 11 is refused even with nothing to read.
    struct Case {
        const char* name;
        LogFilePtrSeek ptr;
        bool ok;
    } cases[] = {
        {"inside the file", {0, 2, 5}, true},         {"to the very end", {0, 0, 10}, true},
        {"one byte past the end", {0, 1, 10}, false}, {"offset past the end", {0, 11, 0}, false},
        {"huge length", {0, 0, 0xFFFFFFF0}, false},   {"part file that does not exist", {77, 0, 1}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes record = Cat(c.ptr.Serialize(), B("hhh"));
        ASSERT_FALSE(db_->Put(Cat(Key(2), B(kDomain)), record));
        auto got = log_->Read(Key(2), 0);
        EXPECT_EQ(got.ok(), c.ok) << (got.ok() ? "" : got.error().text());
        if (c.ok) {
            EXPECT_EQ(**got, Cat(B("hhh"), Bytes(body.begin() + c.ptr.Fileseek,
                                                 body.begin() + c.ptr.Fileseek + c.ptr.Valsize)));
        }
    }
    // Looking for a part file by number must not create it.
    EXPECT_FALSE(fs::exists(Part(77)));
}

TEST_F(BigLogDBTest, HugeDamagedPointerDoesNotAllocate) {
    MustSave(Key(1), Cat(B("hhh"), B("0123456789")));
    ASSERT_FALSE(
        db_->Put(Cat(Key(2), B(kDomain)), Cat((LogFilePtrSeek{0, 0, 0xFFFFFFF0}).Serialize(), B("hhh"))));
    // In a child whose address space cannot hold the claimed length, the read must fail cleanly.
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // the store's background thread is running
    // The child limits its address space to what it uses now plus 256 MiB, so a buffer of nearly 4
    // GiB could not be allocated. It exits with 0 only if the read returned the expected error.
    // The threadsafe style runs the test from its start in the child, which thus saves its own
    // records first.
    EXPECT_EXIT(
        {
            rlimit limit{};
            getrlimit(RLIMIT_AS, &limit);
            std::ifstream statm("/proc/self/statm");
            size_t pages = 0;
            statm >> pages;
            limit.rlim_cur = pages * static_cast<size_t>(::sysconf(_SC_PAGESIZE)) + (256u << 20);
            setrlimit(RLIMIT_AS, &limit);
            auto got = log_->Read(Key(2), 0);
            const bool refused = !got.ok() && got.error().text() == "read part store file error.";
            log_.reset();
            fs::remove_all(dir_.path());  // this process's own folder: _Exit skips the fixture's clean-up
            std::_Exit(refused ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(BigLogDBTest, ClosedRefusesCalls) {
    MustSave(Key(1), Cat(B("hhh"), B("body")));
    log_->Close();
    // Closing twice is allowed.
    log_->Close();
    EXPECT_EQ(log_->Save(Key(2), Cat(B("hhh"), B("x"))).error().text(), kBlockFilesClosed);
    EXPECT_EQ(log_->Read(Key(1), 0).error().text(), kBlockFilesClosed);
    // This read takes a position instead of a key, so it needs its own refusal when closed.
    EXPECT_EQ(log_->ReadBodyByPosition({0, 0, 1}, 0).error().text(), kBlockFilesClosed);
    EXPECT_EQ(log_->GetFileNum().error().text(), kBlockFilesClosed);
}

TEST(LogFilePtrSeek, WireForm) {
    // The first eight bytes all differ, so swapped bytes or fields would show.
    LogFilePtrSeek ptr{0x01020304, 0x0A0B0C0D, 0xFFFFFFFF};
    const Bytes wire = ptr.Serialize();
    EXPECT_EQ(wire, (Bytes{1, 2, 3, 4, 10, 11, 12, 13, 0xFF, 0xFF, 0xFF, 0xFF}));
    Bytes shifted = Cat(Bytes{9}, wire);
    LogFilePtrSeek back;
    auto seek = back.Parse(shifted, 1);
    ASSERT_TRUE(seek.ok());
    // Parse returns the position after the pointer: start 1 plus 12 bytes.
    EXPECT_EQ(*seek, 13u);
    EXPECT_EQ(back, ptr);
    // From offset 2 only 11 of the 12 bytes needed are left.
    EXPECT_EQ(back.Parse(shifted, 2).error().text(), "data size error");
    // Offset 14 lies past the 13-byte buffer, where an unsigned 13 - 14 would wrap to a huge
    // remaining size.
    EXPECT_EQ(back.Parse(shifted, 14).error().text(), "data size error");
}

}  // namespace
}  // namespace tevrin::chain::biglogdb
