#include "miner/minerpool/pool_store.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "chain/statedomaindb/database.hpp"
#include "core/sys/bytes.hpp"
#include "support/hex.hpp"
#include "support/keys.hpp"
#include "support/pool_transactions.hpp"
#include "support/scratch_dir.hpp"

namespace tevrin::miner::minerpool {
namespace {

using chain::statedomaindb::Database;
using core::fields::Bytes21;
using core::fields::Bytes32;
using core::sys::AsBytes;
using core::sys::Bytes;
using core::sys::ToHex;
using tevrin::testing::Hex;
using tevrin::testing::NoSpaces;
using tevrin::testing::Repeat;

std::string KeyHex(const std::string& key) { return ToHex(AsBytes(key)); }

Bytes21 AddressOf(uint8_t fill) {
    Bytes21 address;
    address.bytes.fill(fill);
    return address;
}

TEST(PoolStoreKeys, ExactBytes) {
    struct Case {
        std::string key;
        std::string hex;
    };
    const std::vector<Case> cases = {
        {StatusKey(), "737461747573"},
        {FoundBlockHashKey(1000),
         "6664626c6b6878"
         "000003e8"},
        {FoundBlockIndexKey(1),
         "6664626c6b68785f696e6465785f"
         "00000001"},
        {FoundBlockIndexKey(0x01020304),
         "6664626c6b68785f696e6465785f"
         "01020304"},
        {AccountStoreDataKey(AddressOf(0xab)), "61636373746f647473" + Repeat("ab", 21)},
        {TransferTxKey(258),
         "74785f"
         "00000102"},
    };
    const std::vector<size_t> lengths = {6, 11, 18, 18, 30, 7};
    // The keys of the waiting work have lengths no numbered key has, so they can never meet one.
    EXPECT_EQ(KeyHex(std::string(kUnsettledFindsKey)), KeyHex("unsettled_finds"));
    EXPECT_EQ(KeyHex(std::string(kUnminedPaymentsKey)), KeyHex("unmined_payments"));
    for (size_t taken : lengths) {
        EXPECT_NE(kUnsettledFindsKey.size(), taken);
        EXPECT_NE(kUnminedPaymentsKey.size(), taken);
    }
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(KeyHex(cases[i].key), cases[i].hex) << i;
        EXPECT_EQ(cases[i].key.size(), lengths[i]) << i;
    }
}

TEST(MinerPoolStatus, RecordBytesAndParse) {
    MinerPoolStatus status{0x01020304, 7};
    const Bytes bytes = status.Serialize();
    EXPECT_EQ(ToHex(bytes),
              "01020304"
              "00000007" +
                  Repeat("00", 40));
    EXPECT_EQ(status.Size(), 48u);

    // Eight bytes at the offset are enough; seven are not.
    MinerPoolStatus read;
    Bytes prefixed =
        Hex("ff"
            "00000005"
            "00000009");
    ASSERT_TRUE(read.Parse(prefixed, 1).ok());
    EXPECT_EQ(read, (MinerPoolStatus{5, 9}));

    core::sys::Result<uint32_t> short_read = read.Parse(Hex("00000001000000"), 0);
    ASSERT_FALSE(short_read.ok());
    EXPECT_EQ(short_read.error().text(), "size error.");
    EXPECT_FALSE(read.Parse(prefixed, 2).ok());
}

AccountStoreData TwoEntryRecord() {
    AccountStoreData data;
    data.findBlocks = 3;
    data.findCoins = 0x102;
    data.completeRewards = 0x0102030405060708;
    data.deservedRewards = 2;
    data.unconfirmedRewards = 0x10 + 0x20;
    data.prevTransferBlockHeight = 0xfffffffe;
    data.unconfirmedRewardList = {{1000, 0x10}, {0x01020304, 0x20}};
    return data;
}

TEST(AccountStoreData, RecordBytes) {
    AccountStoreData empty;
    EXPECT_EQ(empty.Size(), 56u);
    EXPECT_EQ(ToHex(empty.Serialize()), Repeat("00", 56));

    const AccountStoreData data = TwoEntryRecord();
    EXPECT_EQ(data.Size(), 80u);
    EXPECT_EQ(ToHex(data.Serialize()), NoSpaces("00000003 00000102 0102030405060708 0000000000000002 "
                                                "0000000000000030 fffffffe 00000002 "
                                                "000003e8 0000000000000010 01020304 0000000000000020 ") +
                                           Repeat("00", 16));
}

TEST(AccountStoreData, ParseReadsTheCountedEntries) {
    const AccountStoreData data = TwoEntryRecord();
    Bytes bytes = Hex("aabb");
    data.SerializeTo(bytes);
    bytes.push_back(0xcc);  // behind the record

    AccountStoreData read;
    core::sys::Result<uint32_t> end = read.Parse(bytes, 2);
    ASSERT_TRUE(end.ok()) << end.error().text();
    EXPECT_EQ(*end, 82u);
    EXPECT_EQ(read, data);
}

TEST(AccountStoreData, ShortRecordsAreRefusedAndLeaveTheValue) {
    const Bytes good = TwoEntryRecord().Serialize();
    Bytes huge_count = good;
    huge_count[36] = 0xff;  // a count of about four thousand million entries in 80 bytes

    const std::vector<Bytes> bad = {
        Bytes(good.begin(), good.end() - 1),     // reserved tail cut
        Bytes(good.begin(), good.begin() + 60),  // entries cut
        Bytes(good.begin(), good.begin() + 55),  // head cut
        huge_count,
    };
    for (size_t i = 0; i < bad.size(); ++i) {
        AccountStoreData read;
        read.findBlocks = 42;
        EXPECT_FALSE(read.Parse(bad[i], 0).ok()) << i;
        EXPECT_EQ(read.findBlocks, 42u) << i;
        EXPECT_TRUE(read.unconfirmedRewardList.empty()) << i;
    }
}

TEST(AccountStoreData, MovesBetweenTotals) {
    struct Case {
        RewardMove kind;
        uint64_t amount;
        bool moved;
        uint64_t unconfirmed, deserved, complete;  // after the move
    };
    // Starting from unconfirmed 100, deserved 50, complete 7.
    const std::vector<Case> cases = {
        {RewardMove::Deserved, 100, true, 0, 150, 7}, {RewardMove::Deserved, 101, false, 100, 50, 7},
        {RewardMove::Complete, 50, true, 100, 0, 57}, {RewardMove::Complete, 51, false, 100, 50, 7},
        {RewardMove::Deserved, 0, true, 100, 50, 7},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        AccountStoreData data;
        data.unconfirmedRewards = 100;
        data.deservedRewards = 50;
        data.completeRewards = 7;
        EXPECT_EQ(data.moveRewards(cases[i].kind, cases[i].amount), cases[i].moved) << i;
        EXPECT_EQ(data.unconfirmedRewards, cases[i].unconfirmed) << i;
        EXPECT_EQ(data.deservedRewards, cases[i].deserved) << i;
        EXPECT_EQ(data.completeRewards, cases[i].complete) << i;
    }
}

TEST(AccountStoreData, UnconfirmedListOldestFirst) {
    AccountStoreData data;
    EXPECT_FALSE(data.unshiftUnconfirmedRewards(0).has_value());
    data.appendUnconfirmedRewards(100, 5);
    data.appendUnconfirmedRewards(130, 7);
    EXPECT_EQ(data.unconfirmedRewards, 12u);
    EXPECT_EQ(data.unconfirmedRewardListCount(), 2u);

    EXPECT_FALSE(data.unshiftUnconfirmedRewards(99).has_value());  // the oldest is above the limit
    EXPECT_EQ(data.unshiftUnconfirmedRewards(100), (UnconfirmedReward{100, 5}));
    EXPECT_EQ(data.unshiftUnconfirmedRewards(0), (UnconfirmedReward{130, 7}));  // 0: no limit
    EXPECT_FALSE(data.unshiftUnconfirmedRewards(0).has_value());
    // Taking an entry leaves the amount unconfirmed until it is moved.
    EXPECT_EQ(data.unconfirmedRewards, 12u);
    EXPECT_EQ(data.Size(), 56u);
}

TEST(SharedAccountStoreData, ChangesFromManyThreadsAllCount) {
    SharedAccountStoreData shared;
    std::vector<std::thread> threads;
    constexpr int kThreads = 8;
    constexpr int kEach = 500;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&shared, t] {
            for (int i = 0; i < kEach; ++i) {
                shared.appendUnconfirmedRewards(static_cast<uint32_t>(t), 1);
                shared.Change([](AccountStoreData& data) { ++data.findBlocks; });
            }
        });
    }
    for (auto& thread : threads) thread.join();
    const AccountStoreData data = shared.Get();
    EXPECT_EQ(data.unconfirmedRewards, uint64_t{kThreads * kEach});
    EXPECT_EQ(data.unconfirmedRewardListCount(), uint32_t{kThreads * kEach});
    EXPECT_EQ(data.findBlocks, uint32_t{kThreads * kEach});
}

class PoolStoreTest : public ::testing::Test {
  protected:
    void SetUp() override { Reopen(); }

    // Drops the store and opens the folder again, as a restarted node does, with the hook in front of
    // its writes.
    void Reopen(StoreWriteHook hook = {}) {
        store_.reset();
        if (db_) db_->Close();
        auto db = Database::Open(dir_ / "pool");
        ASSERT_TRUE(db.ok()) << db.error().text();
        db_ = *db;
        store_ = std::make_unique<PoolStore>(db_, std::move(hook));
    }

    // A hook that fails the writes of one kind with "disk full".
    static StoreWriteHook Failing(StoreWrite failed) {
        return [failed](StoreWrite kind) {
            return kind == failed ? core::sys::Error("disk full") : core::sys::Error();
        };
    }

    AccountStoreData StoredTotals(const Bytes21& address) {
        auto data = store_->loadAccountStoreData(0, address);
        EXPECT_TRUE(data.ok()) << data.error().text();
        return data.ok() ? *data : AccountStoreData{};
    }

    std::optional<Bytes> Raw(const std::string& key) {
        auto value = db_->Get(AsBytes(key));
        EXPECT_TRUE(value.ok());
        return value.ok() ? *value : std::nullopt;
    }

    tevrin::testing::ScratchDir dir_;
    std::shared_ptr<Database> db_;
    std::unique_ptr<PoolStore> store_;
};

TEST_F(PoolStoreTest, FoundBlocksAreNumberedFromOne) {
    EXPECT_EQ(store_->status(), (MinerPoolStatus{0, 0}));
    EXPECT_EQ(store_->readStatus(), (MinerPoolStatus{0, 0}));
    Bytes32 first;
    first.bytes.fill(0x11);
    ASSERT_FALSE(store_->saveFoundBlockHash(1000, first));

    EXPECT_EQ(Raw(FoundBlockHashKey(1000)), first.Serialize());
    EXPECT_EQ(Raw(FoundBlockIndexKey(1)), Hex("000003e8"));
    EXPECT_EQ(Raw(StatusKey()), (MinerPoolStatus{1, 0}.Serialize()));
    EXPECT_EQ(ToHex(*Raw(StatusKey())).substr(0, 16), "0000000100000000");

    Bytes32 second;
    second.bytes.fill(0x22);
    ASSERT_FALSE(store_->saveFoundBlockHash(1007, second));
    EXPECT_EQ(Raw(FoundBlockIndexKey(2)), Hex("000003ef"));
    EXPECT_EQ(store_->readFoundBlockHash(1000), first);
    EXPECT_EQ(store_->readFoundBlockHash(1007), second);
    EXPECT_FALSE(store_->readFoundBlockHash(1001).has_value());
    EXPECT_EQ(store_->readFoundBlockIndex(2), 1007u);
    EXPECT_FALSE(store_->readFoundBlockIndex(3).has_value());

    // A restart continues the numbering from the stored status.
    Reopen();
    EXPECT_EQ(store_->status(), (MinerPoolStatus{2, 0}));
    ASSERT_FALSE(store_->saveFoundBlockHash(1100, first));
    EXPECT_EQ(Raw(FoundBlockIndexKey(3)), Hex("0000044c"));
}

TEST_F(PoolStoreTest, UnreadableStatusCountsFromZero) {
    ASSERT_FALSE(db_->Put(AsBytes(StatusKey()), Hex("00000001000000")));  // 7 bytes
    EXPECT_EQ(store_->readStatus(), (MinerPoolStatus{0, 0}));
    ASSERT_FALSE(db_->Put(AsBytes(StatusKey()), Hex("0000000300000004")));  // 8 bytes are enough
    Reopen();
    EXPECT_EQ(store_->status(), (MinerPoolStatus{3, 4}));
}

TEST_F(PoolStoreTest, FoundHashOfAnotherLengthIsNotRead) {
    ASSERT_FALSE(db_->Put(AsBytes(FoundBlockHashKey(5)), Hex("0102")));
    EXPECT_FALSE(store_->readFoundBlockHash(5).has_value());
}

TEST_F(PoolStoreTest, TransferTransactionsAreStoredWithTheirHash) {
    auto tx1 = tevrin::testing::SignedTransfer(1, 2, 3, tevrin::testing::TwoByteFee(240, 500), 1700000000);
    auto tx2 = tevrin::testing::SignedTransfer(1, 3, 4, tevrin::testing::TwoByteFee(240, 500), 1700000001);
    ASSERT_FALSE(store_->saveTransferTx(*tx1));
    ASSERT_FALSE(store_->saveTransferTx(*tx2));

    for (const auto& [number, tx] : {std::pair{1u, tx1}, std::pair{2u, tx2}}) {
        Bytes expected = tx->Hash().Serialize();
        auto body = tx->Serialize();
        ASSERT_TRUE(body.ok());
        expected.insert(expected.end(), body->begin(), body->end());
        EXPECT_EQ(Raw(TransferTxKey(number)), expected) << number;
        EXPECT_EQ(store_->readTransferTx(number), expected) << number;
    }
    EXPECT_NE(tx1->Hash(), tx1->HashWithFee());
    EXPECT_EQ(store_->readStatus(), (MinerPoolStatus{0, 2}));
    EXPECT_FALSE(store_->readTransferTx(3).has_value());
}

TEST_F(PoolStoreTest, AccountTotalsLoadAndSave) {
    const Bytes21 fresh = tevrin::testing::TestAddress(1);
    const Bytes21 known = tevrin::testing::TestAddress(2);

    // A new address starts at zero with the given height as its last payment.
    auto loaded = store_->loadAccountStoreData(777, fresh);
    ASSERT_TRUE(loaded.ok()) << loaded.error().text();
    AccountStoreData expected;
    expected.prevTransferBlockHeight = 777;
    EXPECT_EQ(*loaded, expected);
    EXPECT_FALSE(Raw(AccountStoreDataKey(fresh)).has_value());

    // A stored record keeps its own height.
    SharedAccountStoreData shared(TwoEntryRecord());
    ASSERT_FALSE(store_->saveAccountStoreData(known, shared));
    EXPECT_EQ(Raw(AccountStoreDataKey(known)), TwoEntryRecord().Serialize());
    loaded = store_->loadAccountStoreData(777, known);
    ASSERT_TRUE(loaded.ok());
    EXPECT_EQ(*loaded, TwoEntryRecord());

    // Rewritten after a change.
    shared.appendUnconfirmedRewards(2000, 9);
    ASSERT_FALSE(store_->saveAccountStoreData(known, shared));
    Reopen();
    loaded = store_->loadAccountStoreData(1, known);
    ASSERT_TRUE(loaded.ok());
    EXPECT_EQ(loaded->Size(), 92u);
    EXPECT_EQ(loaded->unconfirmedRewardList.back(), (UnconfirmedReward{2000, 9}));
}

TEST_F(PoolStoreTest, DamagedTotalsAreAnErrorNotAFreshStart) {
    const Bytes21 address = tevrin::testing::TestAddress(3);
    Bytes damaged = TwoEntryRecord().Serialize();
    damaged.resize(70);
    ASSERT_FALSE(db_->Put(AsBytes(AccountStoreDataKey(address)), damaged));
    auto loaded = store_->loadAccountStoreData(5, address);
    ASSERT_FALSE(loaded.ok());
    EXPECT_NE(loaded.error().text().find(address.ToReadable()), std::string::npos) << loaded.error().text();
}

TEST_F(PoolStoreTest, ClosedStoreFailsWritesAndReadsNothing) {
    db_->Close();
    EXPECT_TRUE(store_->saveFoundBlockHash(1, Bytes32()));
    EXPECT_TRUE(store_->saveStatus());
    EXPECT_FALSE(store_->readFoundBlockHash(1).has_value());
    EXPECT_FALSE(store_->loadAccountStoreData(1, AddressOf(1)).ok());
    EXPECT_TRUE(store_->saveAccountStoreData(AddressOf(1), AccountStoreData{}));
}

// The settlement task raises one counter while the transfer task raises the other; each write of the
// status record must carry both raises.
TEST_F(PoolStoreTest, ConcurrentRaisesKeepBothCounters) {
    auto tx = tevrin::testing::SignedTransfer(1, 2, 3, tevrin::testing::TwoByteFee(240, 500), 1700000000);
    constexpr uint32_t kEach = 200;
    std::thread finds([&] {
        for (uint32_t i = 1; i <= kEach; ++i) EXPECT_FALSE(store_->saveFoundBlockHash(i, Bytes32()));
    });
    std::thread transfers([&] {
        for (uint32_t i = 1; i <= kEach; ++i) EXPECT_FALSE(store_->saveTransferTx(*tx));
    });
    finds.join();
    transfers.join();
    EXPECT_EQ(store_->readStatus(), (MinerPoolStatus{kEach, kEach}));
    for (uint32_t i = 1; i <= kEach; ++i) {
        ASSERT_TRUE(store_->readFoundBlockIndex(i).has_value()) << i;
        ASSERT_TRUE(store_->readTransferTx(i).has_value()) << i;
    }
}

// Settlement, confirmation and transfer tasks change and save one address's record from their own
// threads: whichever change comes last must be what the store keeps. The hook holds the first save back
// while a second change and save of the record try to get past it.
TEST_F(PoolStoreTest, SavesOfOneRecordLandInTheOrderOfItsChanges) {
    std::mutex mu;
    std::condition_variable cv;
    bool first_writing = false;
    bool second_saved = false;
    Reopen([&](StoreWrite) {
        std::unique_lock<std::mutex> lock(mu);
        if (first_writing) return core::sys::Error();
        first_writing = true;
        cv.notify_all();
        // Long enough for an unordered second save to land first; an ordered one waits for this one.
        cv.wait_for(lock, std::chrono::milliseconds(500), [&] { return second_saved; });
        return core::sys::Error();
    });
    const Bytes21 address = tevrin::testing::TestAddress(4);
    SharedAccountStoreData shared;
    shared.Change([](AccountStoreData& data) { data.findBlocks = 1; });
    std::thread first([&] { EXPECT_FALSE(store_->saveAccountStoreData(address, shared)); });
    {
        std::unique_lock<std::mutex> lock(mu);
        cv.wait(lock, [&] { return first_writing; });
    }
    shared.Change([](AccountStoreData& data) { data.findBlocks = 2; });
    EXPECT_FALSE(store_->saveAccountStoreData(address, shared));
    {
        std::lock_guard<std::mutex> lock(mu);
        second_saved = true;
    }
    cv.notify_all();
    first.join();
    EXPECT_EQ(StoredTotals(address).findBlocks, 2u);
    Reopen();
}

TEST_F(PoolStoreTest, ASettlementIsWrittenWhollyOrNotAtAll) {
    Reopen(Failing(StoreWrite::FoundBlock));
    const Bytes21 finder = tevrin::testing::TestAddress(1);
    const Bytes21 helper = tevrin::testing::TestAddress(2);
    Bytes32 hash;
    hash.bytes.fill(0x11);
    const UnsettledFind find{1000, hash, 1700000000, finder, {{finder, 5, 7}, {helper, 6, 3}}};
    ASSERT_FALSE(store_->saveUnsettledFind(find));
    AccountStoreData finder_totals;
    finder_totals.appendUnconfirmedRewards(1000, 80);
    finder_totals.findBlocks = 1;
    finder_totals.findCoins = 1;
    AccountStoreData helper_totals;
    helper_totals.appendUnconfirmedRewards(1000, 20);
    const std::vector<RecordWrite> writes = {{finder, &finder_totals}, {helper, &helper_totals}};

    EXPECT_EQ(store_->saveSettlement(1000, hash, writes).text(), "disk full");
    // Nothing of it is stored and the find still waits, also after a restart.
    auto expect_absent = [&] {
        EXPECT_FALSE(Raw(AccountStoreDataKey(finder)).has_value());
        EXPECT_FALSE(Raw(AccountStoreDataKey(helper)).has_value());
        EXPECT_FALSE(store_->readFoundBlockHash(1000).has_value());
        EXPECT_FALSE(store_->readFoundBlockIndex(1).has_value());
        EXPECT_EQ(store_->status(), (MinerPoolStatus{0, 0}));
        EXPECT_EQ(store_->readStatus(), (MinerPoolStatus{0, 0}));
        EXPECT_EQ(store_->unsettledFinds(), std::vector<UnsettledFind>{find});
    };
    expect_absent();
    Reopen();
    expect_absent();

    ASSERT_FALSE(store_->saveSettlement(1000, hash, writes));
    auto expect_present = [&] {
        EXPECT_EQ(StoredTotals(finder), finder_totals);
        EXPECT_EQ(StoredTotals(helper), helper_totals);
        EXPECT_EQ(store_->readFoundBlockHash(1000), hash);
        EXPECT_EQ(store_->readFoundBlockIndex(1), 1000u);
        EXPECT_EQ(store_->readStatus(), (MinerPoolStatus{1, 0}));
        EXPECT_TRUE(store_->unsettledFinds().empty());
        EXPECT_FALSE(Raw(std::string(kUnsettledFindsKey)).has_value());
    };
    expect_present();
    Reopen();
    expect_present();
}

TEST_F(PoolStoreTest, FindsWaitUntilTakenOffOneByOne) {
    Bytes32 first_hash;
    first_hash.bytes.fill(0x21);
    Bytes32 other_hash;
    other_hash.bytes.fill(0x22);
    const UnsettledFind first{50, first_hash, 1, tevrin::testing::TestAddress(1), {}};
    const UnsettledFind rival{50, other_hash, 2, tevrin::testing::TestAddress(2), {}};  // same height
    const UnsettledFind later{51, first_hash, 3, tevrin::testing::TestAddress(1), {}};
    for (const UnsettledFind* find : {&first, &rival, &later}) ASSERT_FALSE(store_->saveUnsettledFind(*find));
    Reopen(Failing(StoreWrite::UnsettledFinds));
    EXPECT_EQ(store_->unsettledFinds(), (std::vector<UnsettledFind>{first, rival, later}));
    EXPECT_EQ(store_->dropUnsettledFind(50, other_hash).text(), "disk full");
    Reopen();
    ASSERT_FALSE(store_->dropUnsettledFind(50, other_hash));
    ASSERT_FALSE(store_->dropUnsettledFind(52, other_hash));  // none such: nothing to do
    Reopen();
    EXPECT_EQ(store_->unsettledFinds(), (std::vector<UnsettledFind>{first, later}));
}

TEST_F(PoolStoreTest, APaymentIsWrittenWithItsTotalsAndCanBeTakenBack) {
    auto tx = tevrin::testing::SignedTransfer(1, 2, 3, tevrin::testing::TwoByteFee(240, 500), 1700000000);
    const Bytes21 address = tevrin::testing::TestAddress(5);
    AccountStoreData owed;
    owed.deservedRewards = 250;
    owed.prevTransferBlockHeight = 20;
    ASSERT_FALSE(store_->saveAccountStoreData(address, owed));
    AccountStoreData paid;
    paid.completeRewards = 250;
    paid.prevTransferBlockHeight = 33;

    Reopen(Failing(StoreWrite::Payment));
    EXPECT_EQ(store_->savePayment(*tx, {{address, &paid}}).error().text(), "disk full");
    auto expect_unpaid = [&] {
        EXPECT_EQ(store_->readStatus(), (MinerPoolStatus{0, 0}));
        EXPECT_EQ(store_->status(), (MinerPoolStatus{0, 0}));
        EXPECT_FALSE(Raw(TransferTxKey(1)).has_value());
        EXPECT_EQ(StoredTotals(address), owed);
        EXPECT_TRUE(store_->unminedPayments().empty());
    };
    expect_unpaid();

    Reopen(Failing(StoreWrite::PaymentRevert));
    auto number = store_->savePayment(*tx, {{address, &paid}});
    ASSERT_TRUE(number.ok()) << number.error().text();
    EXPECT_EQ(*number, 1u);
    Bytes stored = tx->Hash().Serialize();
    auto body = tx->Serialize();
    ASSERT_TRUE(body.ok());
    stored.insert(stored.end(), body->begin(), body->end());
    auto expect_paid = [&] {
        EXPECT_EQ(store_->readStatus(), (MinerPoolStatus{0, 1}));
        EXPECT_EQ(Raw(TransferTxKey(1)), stored);
        EXPECT_EQ(StoredTotals(address), paid);
        EXPECT_EQ(store_->unminedPayments(), std::vector<uint32_t>{1});
    };
    expect_paid();
    // Taking it back can fail like any write, and then changes nothing; only the last one can be taken.
    EXPECT_EQ(store_->revertPayment(1, {{address, &owed}}).text(), "disk full");
    Reopen();
    expect_paid();
    EXPECT_TRUE(store_->revertPayment(2, {{address, &owed}}));
    ASSERT_FALSE(store_->revertPayment(1, {{address, &owed}}));
    expect_unpaid();
    Reopen();
    expect_unpaid();

    // Stored again under the same number; once a block carries it, it leaves the unmined list only.
    number = store_->savePayment(*tx, {{address, &paid}});
    ASSERT_TRUE(number.ok()) << number.error().text();
    EXPECT_EQ(*number, 1u);
    Reopen(Failing(StoreWrite::UnminedPayments));
    EXPECT_EQ(store_->dropUnminedPayment(1).text(), "disk full");
    EXPECT_EQ(store_->unminedPayments(), std::vector<uint32_t>{1});
    Reopen();
    ASSERT_FALSE(store_->dropUnminedPayment(1));
    Reopen();
    EXPECT_TRUE(store_->unminedPayments().empty());
    EXPECT_FALSE(Raw(std::string(kUnminedPaymentsKey)).has_value());
    EXPECT_EQ(Raw(TransferTxKey(1)), stored);
    EXPECT_EQ(StoredTotals(address), paid);
    EXPECT_EQ(store_->readStatus(), (MinerPoolStatus{0, 1}));
}

TEST(OpenMinerPoolStore, FailureNamesTheFolder) {
    tevrin::testing::ScratchDir dir;
    const std::string blocked = dir / "file";
    {
        std::FILE* f = std::fopen(blocked.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fclose(f);
    }
    ::testing::internal::CaptureStdout();
    auto store = OpenMinerPoolStore(blocked + "/pool");
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_FALSE(store.ok());
    EXPECT_EQ(out, "cnf.Datadir: " + blocked + "/pool\n");

    auto opened = OpenMinerPoolStore(dir / "fresh");
    ASSERT_TRUE(opened.ok()) << opened.error().text();
    EXPECT_EQ((*opened)->status(), (MinerPoolStatus{0, 0}));
}

}  // namespace
}  // namespace tevrin::miner::minerpool
