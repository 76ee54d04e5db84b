// The bitcoin move (7): the subsidy schedule, the checks against the log entry in order, the age rule in
// local calendar days, and what a move writes.
#include "core/actions/btcmove_action.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "carrier_transaction.hpp"
#include "core/fields/amount.hpp"
#include "core/stores/lockbls.hpp"
#include "core/stores/total_supply.hpp"
#include "core/sys/clock.hpp"
#include "support/keys.hpp"
#include "support/ledger_test.hpp"

namespace tevrin::core::actions {
namespace {

using fields::Bytes21;
using fields::Bytes32;
using stores::Lockbls;
using stores::SatoshiGenesis;
using stores::TotalSupply;
using testing::MemChainState;
using testing::StateDump;
using testing::TestAddress;

// The first bitcoin number that no longer fits 32 bits. A move can reach it because its first
// number is the 32-bit count of bitcoins moved before, plus one.
constexpr uint64_t kTwo32 = uint64_t{1} << 32;
constexpr int64_t kDay = 86400;               // seconds
constexpr int64_t kNewYear2021 = 1609459200;  // 2021/01/01 00:00:00 UTC

// Numbers from 2^k up to 2^(k+1) - 1 share one subsidy, 2^20 / 2^k coins, and one lock time, 2^10
// / 2^k weeks. Number 1023 lies in the range of 2^9 and so gets 2048 coins and 2 weeks. The weeks
// reach 0 at 2048, while the coins stop falling at 1.
TEST(BtcMoveSchedule, SubsidyAndWeeksByNumber) {
    struct Case {
        uint64_t idx;
        uint64_t coins;
        uint64_t weeks;
    };
    // Pairs on either side of a boundary catch a range that is off by one. Number 0 earns nothing,
    // as counting starts at 1. The last number is the highest a body can reach: 0xFFFFFFFF
    // bitcoins before it and a quantity of 0xFFFFFFFF give 2^33 - 2.
    const std::vector<Case> cases = {
        {0, 0, 0},        {1, 1048576, 1024},     {2, 524288, 512}, {3, 524288, 512}, {4, 262144, 256},
        {7, 262144, 256}, {8, 131072, 128},       {1023, 2048, 2},  {1024, 1024, 1},  {2047, 1024, 1},
        {2048, 512, 0},   {1048575, 2, 0},        {1048576, 1, 0},  {2097151, 1, 0},  {2097152, 1, 0},
        {kTwo32, 1, 0},   {2 * kTwo32 - 2, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.idx);
        EXPECT_EQ(moveBtcCoinRewardByIdx(c.idx), c.coins);
        EXPECT_EQ(moveBtcLockWeekByIdx(c.idx), c.weeks);
    }
}

TEST(BtcMoveSchedule, SubsidySum) {
    // Against one number at a time, over every range start and length that crosses a subsidy boundary.
    for (uint64_t base : {uint64_t{0}, uint64_t{1000}, uint64_t{1048560}, uint64_t{2097140}}) {
        // Forty starts with up to 39 numbers each take the sums from base to base + 77. Base 0
        // thus crosses each boundary up to 64, base 1000 crosses 1024, base 1048560 crosses
        // 1048576, and base 2097140 crosses 2097152, where the subsidy must stay at 1 instead of
        // halving again.
        for (uint64_t first = base; first < base + 40; ++first) {
            uint64_t want = 0;
            for (uint64_t count = 0; count < 40; ++count) {
                // Compared before the next number is added, so `want` covers exactly `count`
                // numbers beginning at `first`, and a count of 0 must give 0.
                ASSERT_EQ(MoveBtcCoinRewardSum(first, count), want) << first << " " << count;
                want += moveBtcCoinRewardByIdx(first + count);
            }
        }
    }
    struct Case {
        uint64_t first, count, want;
    };
    // The long sums are worked out by range. Numbers 1 to 2097151 fill 21 ranges of 2^20 coins
    // each, 22020096 together; the remaining 4292870144 numbers up to 0xFFFFFFFF earn 1 coin each.
    // That makes 4314890240, which a 32-bit sum would cut short.
    const std::vector<Case> cases = {
        {1, 1, 1048576},                         // the first move
        {2, 3, 524288 + 524288 + 262144},        // numbers 2 to 4
        {1, 2097151, 21 * 1048576},              // every halving range earns 2^20 in all
        {1, 0xFFFFFFFF, 22020096 + 4292870144},  // past 32 bits
        {kTwo32, 0xFFFFFFFF, 0xFFFFFFFF},        // the last move a body can describe
    };
    for (const Case& c : cases) EXPECT_EQ(MoveBtcCoinRewardSum(c.first, c.count), c.want) << c.first;
}

TEST(BtcMoveSchedule, LockupId) {
    // The id is 18 bytes long with the transfer number in the last four, high byte first. The
    // second number has four different bytes, so a swapped order would show.
    EXPECT_EQ(GainLockblsIdByBtcMove(1).ToHex(), std::string(28, '0') + "00000001");
    EXPECT_EQ(GainLockblsIdByBtcMove(0x01020304).ToHex(), std::string(28, '0') + "01020304");
}

// Fixes the clock and the local time zone for a test, and puts both back afterwards.
class BtcMoveRule : public testing::LedgerTest {
  protected:
    BtcMoveRule() {
        // The value is copied into a string because the pointer from getenv need not stay valid
        // once setenv changes the variable.
        if (const char* tz = std::getenv("TZ")) saved_tz_ = tz;
        // With UTC as the local zone, calendar days and days of 86400 seconds agree, and the dates
        // in the error texts do not depend on the machine.
        UseZone("UTC0");
    }
    ~BtcMoveRule() override {
        // The fixed clock is global to the process, so later tests would otherwise go on seeing
        // this one's time.
        sys::ClearUnixNowForTests();
        if (saved_tz_) {
            setenv("TZ", saved_tz_->c_str(), 1);
        } else {
            // A variable that was not set must be removed, since an empty TZ does not mean the
            // same as none.
            unsetenv("TZ");
        }
        // Changing the variable is not enough: the C library has to read it again before local
        // times follow it.
        tzset();
    }
    static void UseZone(const char* zone) {
        setenv("TZ", zone, 1);
        tzset();
    }

    // The first move of all, its bitcoin block on 2021/01/01 00:00:00 UTC.
    Action_7_SatoshiGenesis FirstMove() const {
        // No bitcoin came before, so the one moved is number 1 and earns 1048576 coins. These
        // fields must agree with each other: a row that changes the earlier count or the quantity
        // also has to set the subsidy, unless the mismatch is what it tests.
        Action_7_SatoshiGenesis a;
        a.TransferNo = 1;
        a.BitcoinBlockHeight = 700000;
        a.BitcoinBlockTimestamp = kNewYear2021;
        a.BitcoinEffectiveGenesis = 0;
        a.BitcoinQuantity = 1;
        a.AdditionalTotalTvrAmount = 1048576;
        a.OriginAddress = origin;
        a.BitcoinTransferHash.bytes.fill(0xb7);
        return a;
    }

    // Differs from the address the carrying transaction is built with in the table test, so a
    // credit to the wrong one of the two would be noticed.
    const Bytes21 origin = TestAddress(4);
    const uint64_t height = 120;

  private:
    std::optional<std::string> saved_tz_;
};

Lockbls Lock(const Bytes21& master, uint64_t height, uint32_t blocks, int64_t total, int64_t step) {
    Lockbls l = stores::NewEmptyLockbls(master);
    l.EffectBlockHeight = height;
    l.LinearBlockNumber = blocks;
    l.TotalLockAmount = fields::NewAmountByUnit248(total);
    // Nothing has been released yet, so the balance starts equal to the total and must be copied
    // after the total is set.
    l.BalanceAmount = l.TotalLockAmount;
    l.LinearReleaseAmount = fields::NewAmountByUnit248(step);
    return l;
}

TEST_F(BtcMoveRule, ChecksInOrderAndWrites) {
    // kEntry answers with an entry, kNoEntry checks but has none, and kCheckOff does not check, so
    // a body is taken as it stands. kPoolCheckOff does not check either, but the state is marked
    // as the transaction pool's, and there the move is refused as if the entry were missing.
    enum class Log { kEntry, kNoEntry, kCheckOff, kPoolCheckOff };
    struct Setup {
        Action_7_SatoshiGenesis act;
        std::function<void(SatoshiGenesis&)> alter_entry;  // the log entry is the body's unless altered
        Log log = Log::kEntry;
        bool development = false;
        int extra_actions = 0;
        bool executed = false;
        // Exactly 28 days after the bitcoin block, the earliest moment that is accepted. A row
        // that takes off one second is already too early.
        int64_t now = kNewYear2021 + 28 * kDay;
    };
    struct Want {
        std::string error;
        std::optional<Lockbls> lock;  // on success
        int64_t coins = 0;
        uint64_t satoshi = 0;
        double slot1 = 0;
        std::optional<double> slot4;  // unmarked when none
    };
    auto fails = [](std::string error) {
        Want w;
        w.error = std::move(error);
        return w;
    };
    // Leaves the coins at 0 and slot4 empty: a locked subsidy is held in the lock-up, so neither
    // the spendable balance nor the paid subsidy total may show it. The satoshi are credited at
    // once in either case.
    auto locked = [](Lockbls lock, uint64_t satoshi, double slot1) {
        Want w;
        w.lock = std::move(lock);
        w.satoshi = satoshi;
        w.slot1 = slot1;
        return w;
    };
    // Without a lock-up the subsidy goes straight to the balance, and the same number must be
    // added to the supply's subsidy slot.
    auto paid = [](int64_t coins, uint64_t satoshi, double slot1) {
        Want w;
        w.coins = coins;
        w.satoshi = satoshi;
        w.slot1 = slot1;
        w.slot4 = static_cast<double>(coins);
        return w;
    };
    // Only stores the change. It is applied later to the entry built from the finished body, so
    // entry and body differ in the one altered field.
    auto entry = [](std::function<void(SatoshiGenesis&)> alter) {
        return [alter](Setup& s) { s.alter_entry = alter; };
    };
    struct Case {
        std::string name;
        std::function<void(Setup&)> change;
        Want want;
    };
    const std::string kMismatch = "Action_7_SatoshiGenesis act and check act is mismatch.";
    const std::vector<Case> cases = {
        {"first move: locked for 1024 weeks", [](Setup&) {},
         locked(Lock(origin, height, 2000, 1048576, 1024), 100000000, 1)},
        {"three after one: weeks of number 2",
         [](Setup& s) {
             // One bitcoin came before, so these are numbers 2, 3 and 4, worth 524288 + 524288 +
             // 262144 = 1310720. The first number sets the lock time for the whole sum: 512 weeks,
             // hence 1310720 / 512 = 2560 coins a step, each step 2000 blocks.
             s.act.BitcoinEffectiveGenesis = 1;
             s.act.BitcoinQuantity = 3;
             s.act.AdditionalTotalTvrAmount = 1310720;
         },
         locked(Lock(origin, height, 2000, 1310720, 2560), 300000000, 3)},
        {"numbers 2047 and 2048: one week",
         [](Setup& s) {
             // Number 2048 alone would have no lock, but 2047 comes first and has one week, so all
             // 1536 coins are locked and released in a single step.
             s.act.BitcoinEffectiveGenesis = 2046;
             s.act.BitcoinQuantity = 2;
             s.act.AdditionalTotalTvrAmount = 1024 + 512;
         },
         locked(Lock(origin, height, 2000, 1536, 1536), 200000000, 2)},
        {"first number 2048: paid at once",
         [](Setup& s) {
             // The first number is now 2048, whose lock time is 0 weeks, so no lock-up is made and
             // the 512 coins are paid out.
             s.act.BitcoinEffectiveGenesis = 2047;
             s.act.AdditionalTotalTvrAmount = 512;
         },
         paid(512, 100000000, 1)},
        {"numbers from 2^32 on",
         [](Setup& s) {
             // The first number is 0xFFFFFFFF + 1 = 2^32. In 32-bit arithmetic it would wrap to 0,
             // which earns nothing; the satoshi, the quantity times 100000000, need 64 bits as
             // well.
             s.act.BitcoinEffectiveGenesis = 0xFFFFFFFF;
             s.act.BitcoinQuantity = 0xFFFFFFFF;
             s.act.AdditionalTotalTvrAmount = 0xFFFFFFFF;
         },
         paid(0xFFFFFFFF, 0xFFFFFFFFull * 100000000, 0xFFFFFFFF)},
        {"weeks of 10 blocks while developing", [](Setup& s) { s.development = true; },
         locked(Lock(origin, height, 10, 1048576, 1024), 100000000, 1)},
        {"two actions", [](Setup& s) { s.extra_actions = 1; },
         fails("Satoshi Genesis tx need only one action but got 2 actions.")},
        {"executed before, ahead of the log",
         [](Setup& s) {
             // With no entry either, the move has two reasons to fail. The expected text shows
             // that the record of executed numbers is consulted first.
             s.executed = true;
             s.log = Log::kNoEntry;
         },
         fails("Satoshi act TransferNo<1> has been executed.")},
        {"executed before, a number from 2^31 on",
         [](Setup& s) {
             s.executed = true;
             // The number must be printed as unsigned; a signed 32-bit value would come out
             // negative.
             s.act.TransferNo = 0x80000001;
         },
         fails("Satoshi act TransferNo<2147483649> has been executed.")},
        {"no log entry", [](Setup& s) { s.log = Log::kNoEntry; },
         fails("SatoshiGenesis btc move logs url return invalid.")},
        {"pool state of a node that does not check", [](Setup& s) { s.log = Log::kPoolCheckOff; },
         fails("SatoshiGenesis btc move logs url return invalid.")},
        {"a node that does not check takes any body",
         [](Setup& s) {
             // Neither the subsidy nor the age is checked here: 5 coins are claimed where 1048576
             // are due, in the very second of the bitcoin block. The lock-up still follows the
             // body, and its step is 5 / 1024 = 0 in whole numbers.
             s.log = Log::kCheckOff;
             s.act.AdditionalTotalTvrAmount = 5;
             s.now = kNewYear2021;
         },
         locked(Lock(origin, height, 2000, 5, 0), 100000000, 1)},
        {"transfer number differs", entry([](SatoshiGenesis& e) { e.TransferNo = 2; }), fails(kMismatch)},
        {"bitcoin block differs", entry([](SatoshiGenesis& e) { e.BitcoinBlockHeight = 700001; }),
         fails(kMismatch)},
        {"time differs", entry([](SatoshiGenesis& e) { e.BitcoinBlockTimestamp = kNewYear2021 - 1; }),
         fails(kMismatch)},
        {"genesis differs", entry([](SatoshiGenesis& e) { e.BitcoinEffectiveGenesis = 1; }),
         fails(kMismatch)},
        {"quantity differs", entry([](SatoshiGenesis& e) { e.BitcoinQuantity = 2; }), fails(kMismatch)},
        {"subsidy differs", entry([](SatoshiGenesis& e) { e.AdditionalTotalTvrAmount = 1; }),
         fails(kMismatch)},
        {"origin differs", entry([](SatoshiGenesis& e) { e.OriginAddress.bytes[20] ^= 1; }),
         fails(kMismatch)},
        {"bitcoin transaction differs", entry([](SatoshiGenesis& e) { e.BitcoinTransferHash.bytes[0] ^= 1; }),
         fails(kMismatch)},
        {"subsidy one short", [](Setup& s) { s.act.AdditionalTotalTvrAmount = 1048575; },
         fails("SatoshiGenesis act AdditionalTotalTvrAmount need 1048576 but got 1048575.")},
        {"subsidy past 32 bits cannot be claimed",
         [](Setup& s) {
             // Numbers 1 to 0xFFFFFFFF earn 4314890240 coins, more than the largest amount the
             // body can state, so even the highest claim is refused. The sum must not be cut to 32
             // bits before the comparison.
             s.act.BitcoinQuantity = 0xFFFFFFFF;
             s.act.AdditionalTotalTvrAmount = 0xFFFFFFFF;
         },
         fails("SatoshiGenesis act AdditionalTotalTvrAmount need 4314890240 but got 4294967295.")},
        {"one second short of 28 days", [](Setup& s) { s.now -= 1; },
         fails("SatoshiGenesis submit tx time must over 2021/01/29 00:00:00")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Setup s;
        s.act = FirstMove();
        c.change(s);
        // Built after the row's change, so entry and body agree unless the row alters the entry. A
        // wrong subsidy in the body therefore passes the comparison with the log and is caught by
        // the calculation that follows.
        SatoshiGenesis log_entry = s.act.ToSatoshiGenesis();
        if (s.alter_entry) s.alter_entry(log_entry);
        // Set for each row, false included, because the switch is global and would otherwise stay
        // on after the developing row.
        SetDevelopment(s.development);
        sys::SetUnixNowForTests(s.now);

        auto root = std::make_shared<MemChainState>();
        if (s.executed) {
            // Recorded in the root, below the layer the action writes to, so the earlier execution
            // is found but is not counted among this action's writes.
            ASSERT_FALSE(root->SaveMoveBTCBelongTxHash(s.act.TransferNo.value, Bytes32{}.View()).failed());
        }
        switch (s.log) {
            case Log::kEntry:  // whatever number is asked for
                // Answering for whatever number is asked lets the row with a different transfer
                // number receive its entry and fail on the comparison, not on a missing entry. The
                // entry is captured by value.
                root->SetSatoshiGenesisSource([log_entry](int64_t) {
                    return std::pair<std::optional<SatoshiGenesis>, bool>(log_entry, true);
                });
                break;
            case Log::kNoEntry:
                root->SetSatoshiGenesisCheck(true);
                break;
            case Log::kCheckOff:
            case Log::kPoolCheckOff:
                break;
        }
        // The action works on a child layer, whose own writes can be listed apart from what was
        // prepared in the root.
        auto child = root->ForkMem();
        child->SetPendingBlockHeight(height);
        child->SetInMemTxPool(s.log == Log::kPoolCheckOff);

        testing::CarrierTransaction trs(TestAddress(9));
        trs.hash.bytes.fill(0x3c);
        trs.actions.push_back(std::make_unique<Action_7_SatoshiGenesis>(s.act));
        for (int i = 0; i < s.extra_actions; ++i)
            trs.actions.push_back(std::make_unique<Action_7_SatoshiGenesis>());
        // The action learns from its transaction how many actions there are and under which hash
        // to record itself, so it must be attached before it runs. Extra actions only add to the
        // count and are not executed.
        trs.actions.front()->SetBelongTransaction(&trs);
        EXPECT_EQ(trs.actions.front()->WriteinChainState(*child).text(), c.want.error);

        StateDump wrote = child->OwnWrites();
        // The test set this entry itself through the height; it is not a write of the action.
        wrote.erase("pending_height");
        if (!c.want.error.empty()) {
            EXPECT_EQ(wrote, StateDump{});
            // After a failure there is no record left to read, so the remaining checks apply to
            // successes alone.
            continue;
        }
        // The executing transaction, the balance, the supply and the lock-up when there is one.
        EXPECT_EQ(wrote.size(), c.want.lock ? 4u : 3u);
        auto executor = child->ReadMoveBTCTxHashByNumber(s.act.TransferNo.value);
        ASSERT_TRUE(executor.ok());
        EXPECT_EQ(*executor, trs.hash.Serialize());

        auto lock = child->Lockbls(GainLockblsIdByBtcMove(s.act.TransferNo.value));
        // Two answers in one: ok says that the read worked, the optional inside says whether a
        // lock-up exists. A paid move must give ok with an empty optional.
        ASSERT_TRUE(lock.ok());
        ASSERT_EQ(lock->has_value(), c.want.lock.has_value());
        if (c.want.lock) {
            // Comparing the stored bytes covers all the serialized fields at once, including the
            // height at which the lock-up takes effect.
            EXPECT_EQ((*lock)->Serialize().value(), c.want.lock->Serialize().value());
        }

        const stores::Balance b = child->BalanceOf(origin);
        EXPECT_EQ(b.Tevrin.ToFinString(), fields::NewAmountByUnit248(c.want.coins).ToFinString());
        EXPECT_EQ(b.Satoshi.value, c.want.satoshi);
        auto supply = child->ReadTotalSupply();
        ASSERT_TRUE(supply.ok());
        EXPECT_EQ(supply->Get(TotalSupply::kTransferredBitcoin), c.want.slot1);
        // A slot that was never written also reads as 0, so the mark is checked separately to show
        // that a locked move leaves it alone.
        EXPECT_EQ(supply->IsMarked(TotalSupply::kBtcmoveSubsidy), c.want.slot4.has_value());
        EXPECT_EQ(supply->Get(TotalSupply::kBtcmoveSubsidy), c.want.slot4.value_or(0));
    }
}

// 28 days are counted on the local calendar: across the start of summer time they are an hour short of
// 28 × 86400 seconds.
TEST_F(BtcMoveRule, AgeInLocalCalendarDays) {
    // Central European time, one hour ahead of UTC, with summer time from the last Sunday in March
    // to the last one in October. In 2021 it starts on March 28, between the two dates below.
    UseZone("CET-1CEST,M3.5.0,M10.5.0/3");
    constexpr int64_t kBlockTime = 1615374000;                    // 2021/03/10 12:00:00 CET
    constexpr int64_t kEarliest = kBlockTime + 28 * kDay - 3600;  // 2021/04/07 12:00:00 CEST
    struct Case {
        int64_t now;
        std::string want;
    };
    // The limit is noon by the local clock on both dates. The second at the limit is accepted and
    // the one before it is not; counting 28 times 86400 seconds would refuse both.
    const std::vector<Case> cases = {
        {kEarliest - 1, "SatoshiGenesis submit tx time must over 2021/04/07 12:00:00"},
        {kEarliest, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.now);
        sys::SetUnixNowForTests(c.now);
        Action_7_SatoshiGenesis act = FirstMove();
        act.BitcoinBlockTimestamp = kBlockTime;
        auto root = std::make_shared<MemChainState>();
        root->SetSatoshiGenesisCheck(true);
        root->AddValidatedSatoshiGenesis(act.ToSatoshiGenesis());
        auto child = root->ForkMem();
        testing::CarrierTransaction trs(origin);
        trs.actions.push_back(std::make_unique<Action_7_SatoshiGenesis>(act));
        trs.actions.front()->SetBelongTransaction(&trs);
        EXPECT_EQ(trs.actions.front()->WriteinChainState(*child).text(), c.want);
    }
}

// A transfer number is executed once: later in the same block, and in a later block.
TEST_F(BtcMoveRule, ExecutedOnce) {
    sys::SetUnixNowForTests(kNewYear2021 + 28 * kDay);
    state->SetSatoshiGenesisCheck(true);
    state->AddValidatedSatoshiGenesis(FirstMove().ToSatoshiGenesis());
    const std::string kExecuted = "Satoshi act TransferNo<1> has been executed.";
    // Builds a new transaction around the same body on each call, so it is the transfer number
    // that ties the attempts together.
    auto apply = [&](MemChainState& layer) {
        testing::CarrierTransaction trs(origin);
        trs.actions.push_back(std::make_unique<Action_7_SatoshiGenesis>(FirstMove()));
        trs.actions.front()->SetBelongTransaction(&trs);
        return trs.actions.front()->WriteinChainState(layer).text();
    };
    auto block = state->ForkMem();
    block->SetPendingBlockHeight(10);
    EXPECT_EQ(apply(*block), "");
    // The same layer is used again before it is merged, so the check has to see records that are
    // still pending in it.
    EXPECT_EQ(apply(*block), kExecuted);
    // Moves the block's writes into the base state. Without this the next fork would not know of
    // the first execution.
    block->Merge();
    auto later = state->ForkMem();
    later->SetPendingBlockHeight(11);
    EXPECT_EQ(apply(*later), kExecuted);
}

}  // namespace
}  // namespace tevrin::core::actions
