// The lock-up rules: creation (9) with its limits, and release (10) step by step on the linear schedule,
// exactly, with the statistics of bitcoin-move lock-ups.
#include "core/actions/lockbls_actions.hpp"

#include <gmpxx.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "carrier_transaction.hpp"
#include "core/actions/btcmove_action.hpp"
#include "core/fields/amount.hpp"
#include "core/stores/lockbls.hpp"
#include "core/stores/total_supply.hpp"
#include "ledger_values.hpp"
#include "support/keys.hpp"
#include "support/ledger_test.hpp"

namespace tevrin::core::actions {
namespace {

using fields::Amount;
using fields::Bytes18;
using fields::Bytes21;
using stores::Lockbls;
using stores::TotalSupply;
using testing::Coins;
using testing::MemChainState;
using testing::Raw;
using testing::StateDump;
using testing::TestAddress;

// Takes a decimal numeral in unit 240, so that a test can state values finer than a coin;
// 100000000 of these make one coin. A failed conversion marks the test as failed and yields a
// default Amount, because a failed result must not be dereferenced.
Amount Base240(const char* numeral) {
    auto a = fields::NewAmountByBigIntWithUnit(mpz_class(numeral), 240);
    EXPECT_TRUE(a.ok());
    return a.ok() ? *a : Amount{};
}
// With a non-zero fill, the first and last bytes are non-zero too, which the creation check
// demands.
Bytes18 Id(uint8_t fill) {
    Bytes18 id;
    id.bytes.fill(fill);
    return id;
}

// A lock-up from which nothing has been released: BalanceAmount starts equal to the total. It
// serves both to seed a ledger and as the record a creation is expected to write, so a change here
// moves both.
Lockbls Lock(const Bytes21& master, uint64_t from, uint32_t blocks, const Amount& total, const Amount& step) {
    Lockbls l = stores::NewEmptyLockbls(master);
    l.EffectBlockHeight = from;
    l.LinearBlockNumber = blocks;
    l.TotalLockAmount = total;
    l.LinearReleaseAmount = step;
    l.BalanceAmount = total;
    return l;
}

// Address 9 is the transaction's main address and is neither the payer (1) nor the master (2), so
// an action that charged or credited the main address would miss the balances the tests look at.
sys::Error Apply(interfaces::ActionPtr action, MemChainState& layer) {
    return testing::ApplyAlone(std::move(action), layer, TestAddress(9));
}

std::unique_ptr<Action_10_LockblsRelease> Release(const Bytes18& id, const Amount& amount) {
    auto a = std::make_unique<Action_10_LockblsRelease>();
    a->LockblsId = id;
    a->ReleaseAmount = amount;
    return a;
}

class LockblsRules : public testing::LedgerTest {
  protected:
    const Bytes21 payer = TestAddress(1);
    const Bytes21 master = TestAddress(2);
};

TEST_F(LockblsRules, CreateChecksInOrderAndWrites) {
    struct Case {
        std::string name;
        // Runs last on an otherwise valid action, so a row states only how it differs from 1000
        // coins released by 100 per 288 blocks.
        std::function<void(Action_9_LockblsCreate&)> change;
        int64_t payer_coins;
        // Empty for success, otherwise the exact error text, which also shows which check fired
        // first.
        std::string want;
        bool id_taken = false;
    };
    // The three builders return functions that hold their values by copy, because those run in the
    // loop, after the builders' parameters are gone.
    auto id = [](Bytes18 v) { return [v](Action_9_LockblsCreate& a) { a.LockblsId = v; }; };
    auto blocks = [](uint32_t n) { return [n](Action_9_LockblsCreate& a) { a.LinearBlockNumber = n; }; };
    auto amounts = [](Amount total, Amount step) {
        return [total, step](Action_9_LockblsCreate& a) {
            a.TotalStockAmount = total;
            a.LinearReleaseAmount = step;
        };
    };
    // Each differs from the valid id by a single zero byte. A zero at either end is refused, while
    // one at index 9 is accepted.
    Bytes18 zero_first = Id(0x11), zero_last = Id(0x11), zero_inside = Id(0x11);
    zero_first.bytes.front() = 0;
    zero_last.bytes.back() = 0;
    zero_inside.bytes[9] = 0;
    const std::string kAmounts = "TotalStockAmount or LinearReleaseAmount error.";
    // Rows with two faults pin the order: id taken, period, amounts, balance, then step against
    // total. With a total of 100 and a step of 101, a payer of 99 coins gets the balance error and
    // one of 5000 the step error. Both ends of the period range, 288 and 16000000, are accepted.
    const std::vector<Case> cases = {
        {"locks", [](auto&) {}, 5000, ""},
        {"zero first byte", id(zero_first), 5000, "LockblsId format error."},
        {"zero last byte", id(zero_last), 5000, "LockblsId format error."},
        {"zero inside", id(zero_inside), 5000, ""},
        {"id taken, before the period", blocks(287), 5000, "Lockbls id<" + Id(0x11).ToHex() + "> already.",
         true},
        {"period 287", blocks(287), 5000, "LinearBlockNumber cannot less 288."},
        {"period 287, before the amounts",
         [&](auto& a) {
             blocks(287)(a);
             amounts({}, {})(a);
         },
         5000, "LinearBlockNumber cannot less 288."},
        {"period 16000000", blocks(16000000), 5000, ""},
        {"period 16000001", blocks(16000001), 5000, "LinearBlockNumber cannot over 16000000."},
        {"total empty, before the balance", amounts({}, Coins(100)), 0, kAmounts},
        {"total negative", amounts(Coins(-1000), Coins(100)), 5000, kAmounts},
        {"total of unit 0", amounts(Raw(0, 1, {5}), Coins(100)), 5000, kAmounts},
        {"step of length 0", amounts(Coins(1000), Raw(248, 0, {})), 5000, kAmounts},
        {"step negative", amounts(Coins(1000), Coins(-100)), 5000, kAmounts},
        {"payer one coin short", [](auto&) {}, 999, "Balance not enough."},
        {"payer exactly enough", [](auto&) {}, 1000, ""},
        {"step above the total, after the balance", amounts(Coins(100), Coins(101)), 99,
         "Balance not enough."},
        {"step above the total", amounts(Coins(100), Coins(101)), 5000,
         "LinearReleaseAmount cannot more than TotalStockAmount."},
        {"step equal to the total", amounts(Coins(100), Coins(100)), 5000, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto root = std::make_shared<MemChainState>();
        ASSERT_FALSE(root->BalanceSet(payer, stores::NewBalanceWithAmount(Coins(c.payer_coins))).failed());
        if (c.id_taken) {
            // The earlier holder of the id goes into the root, not the fork, so it does not count
            // among the action's writes.
            ASSERT_FALSE(root->LockblsCreate(Id(0x11), Lock(master, 1, 288, Coins(1), Coins(1))).failed());
        }
        auto child = root->ForkMem();
        child->SetPendingBlockHeight(5000);  // a start height in the past is allowed

        auto act = std::make_unique<Action_9_LockblsCreate>();
        act->LockblsId = Id(0x11);
        act->PaymentAddress = payer;
        act->MasterAddress = master;
        act->EffectBlockHeight = 1000;
        act->LinearBlockNumber = 288;
        act->TotalStockAmount = Coins(1000);
        act->LinearReleaseAmount = Coins(100);
        c.change(*act);
        // Copied before the action is moved away, since the checks below need the amounts and
        // period as the row changed them.
        const Action_9_LockblsCreate made = *act;
        EXPECT_EQ(Apply(std::move(act), *child).text(), c.want);

        StateDump wrote = child->OwnWrites();
        // The test itself set the pending height in the fork, so it is removed before the action's
        // writes are compared.
        wrote.erase("pending_height");
        if (!c.want.empty()) {
            EXPECT_EQ(wrote, StateDump{});
            continue;
        }
        EXPECT_EQ(wrote.size(), 2u);  // the payer and the lock-up
        // From 5000 coins and the usual total of 1000, 4000 must be left; the payer with exactly
        // 1000 ends at zero.
        auto left = Coins(c.payer_coins).Sub(made.TotalStockAmount);
        ASSERT_TRUE(left.ok());
        EXPECT_EQ(child->BalanceOf(payer).Tevrin.ToFinString(), left->ToFinString());
        auto lock = child->Lockbls(made.LockblsId);
        ASSERT_TRUE(lock.ok() && lock->has_value());
        // Comparing serialized records checks the start height, master, period and amounts at
        // once, including a balance equal to the full total.
        EXPECT_EQ((*lock)->Serialize().value(), Lock(master, 1000, made.LinearBlockNumber.value,
                                                     made.TotalStockAmount, made.LinearReleaseAmount)
                                                    .Serialize()
                                                    .value());
    }
}

// The rows fix the order id, amount, start height: a zero amount at height 0 gets the amount error
// although the height is too low as well. Height 999 is the last one before the start.
TEST_F(LockblsRules, ReleaseChecksBeforeTheSchedule) {
    struct Case {
        std::string name;
        Bytes18 id;
        Amount amount;
        uint64_t height;
        std::string want;
    };
    const std::string kNotPositive = "ReleaseAmount is not positive.";
    const std::vector<Case> cases = {
        {"unknown id, before the amount", Id(0x22), Amount{}, 2000,
         "Lockbls id<" + Id(0x22).ToHex() + "> not find."},
        {"zero, before the height", Id(0x11), Amount{}, 0, kNotPositive},
        {"negative", Id(0x11), Coins(-1), 2000, kNotPositive},
        {"unit 0 with a numeral", Id(0x11), Raw(0, 1, {5}), 2000, kNotPositive},
        {"before the start", Id(0x11), Coins(1), 999, "EffectBlockHeight be set 1000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto root = std::make_shared<MemChainState>();
        ASSERT_FALSE(
            root->LockblsCreate(Id(0x11), Lock(master, 1000, 288, Coins(1000), Coins(100))).failed());
        auto child = root->ForkMem();
        child->SetPendingBlockHeight(c.height);
        EXPECT_EQ(Apply(Release(c.id, c.amount), *child).text(), c.want);
        StateDump wrote = child->OwnWrites();
        wrote.erase("pending_height");
        EXPECT_EQ(wrote, StateDump{});
    }
}

// One lock-up released step by step, each step in its own block on top of the ones before.
struct ReleaseStep {
    // May repeat: two steps at 1288 each take 50 of the 100 due there.
    uint64_t height;
    Amount amount;
    std::string want;
};

// The order of the steps matters, since each success lowers what later ones may take. A failed
// ASSERT ends only this function, so the calling test still runs its remaining checks.
void RunSteps(MemChainState& root, const Bytes18& id, const Bytes21& master,
              const std::vector<ReleaseStep>& steps) {
    for (const ReleaseStep& s : steps) {
        SCOPED_TRACE(std::to_string(s.height) + " " + s.amount.ToFinString());
        auto before = root.Lockbls(id);
        ASSERT_TRUE(before.ok() && before->has_value());
        const Amount coins_before = root.BalanceOf(master).Tevrin;
        auto child = root.ForkMem();
        child->SetPendingBlockHeight(s.height);
        ASSERT_EQ(Apply(Release(id, s.amount), *child).text(), s.want);
        // The fork of a refused step is dropped unmerged, so the next step starts from an
        // unchanged root.
        if (!s.want.empty()) continue;
        child->Merge();
        auto after = root.Lockbls(id);
        ASSERT_TRUE(after.ok() && after->has_value());
        // The same amount must leave the record and reach the master, so both sides are computed
        // from the state read before the merge.
        auto left = (*before)->BalanceAmount.Sub(s.amount);
        auto paid = coins_before.Add(s.amount);
        ASSERT_TRUE(left.ok() && paid.ok());
        EXPECT_EQ((*after)->BalanceAmount.ToFinString(), left->ToFinString());
        EXPECT_EQ(root.BalanceOf(master).Tevrin.ToFinString(), paid->ToFinString());
        // Nothing else of the record changes.
        (*after)->BalanceAmount = (*before)->BalanceAmount;
        EXPECT_EQ((*after)->Serialize().value(), (*before)->Serialize().value());
    }
}

// 1000 coins, 100 per period of 288 blocks from height 1000.
TEST_F(LockblsRules, ReleaseSchedule) {
    ASSERT_FALSE(state->LockblsCreate(Id(0x11), Lock(master, 1000, 288, Coins(1000), Coins(100))).failed());
    const std::string kMax = "Current Max Release Amount not enough.";
    const std::string kBalance = "BalanceAmount not enough.";
    // Whole periods count: 1575 is 575 blocks after the start, still one period, and 1576 is two.
    // At 3880 ten periods make 1000 due, less 200 released, so 800 may go. Asking for 801 exceeds
    // both the due amount and the balance, and the balance error is the one reported.
    RunSteps(*state, Id(0x11), master,
             {
                 {999, Coins(100), "EffectBlockHeight be set 1000"},
                 {1000, Coins(100), "first release Block Height is 1288, "},
                 {1287, Coins(100), "first release Block Height is 1288, "},
                 {1288, Coins(101), kMax},
                 {1288, Coins(50), ""},
                 {1288, Coins(50), ""},
                 {1288, Coins(1), kMax},
                 {1575, Coins(1), kMax},
                 {1576, Coins(100), ""},
                 {3879, Coins(800), kMax},  // nine periods: 900 due, 200 released
                 {3880, Coins(801), kBalance},
                 {3880, Coins(800), ""},
                 {1000000, Coins(1), kBalance},
             });
    // A lock-up of kind 9 leaves the statistics alone.
    EXPECT_EQ(state->OwnWrites().count("total_supply"), 0u);
}

// Amounts beyond a double's 53 bits: what is due is exact to the base unit.
TEST_F(LockblsRules, ReleaseIsExact) {
    const Amount step = Base240("123456789012345678901");
    const Amount total = Base240("370370367037037036704");  // three steps and one base unit
    ASSERT_FALSE(state->LockblsCreate(Id(0x11), Lock(master, 0, 288, total, step)).failed());
    const std::string kMax = "Current Max Release Amount not enough.";
    // At 864 three periods have passed, so three steps are due and the total, one unit more, is
    // refused. The last unit waits for the fourth period at 1152, although a full step would be
    // due by then.
    RunSteps(*state, Id(0x11), master,
             {
                 {864, total, kMax},
                 {864, Base240("370370367037037036703"), ""},
                 {864, Base240("1"), kMax},
                 {1152, Base240("1"), ""},
             });
}

// A bitcoin move's lock-up: each release counts as subsidy paid out.
TEST_F(LockblsRules, ReleaseOfBitcoinMoveCountsSubsidy) {
    // Lock fills this record like the others, so only the id ties it to a bitcoin move.
    const Bytes18 id = GainLockblsIdByBtcMove(7);
    ASSERT_FALSE(state->LockblsCreate(id, Lock(master, 100, 2000, Coins(1048576), Coins(1024))).failed());
    TotalSupply supply = stores::NewTotalSupplyStoreData();
    // Starts at 5 rather than zero, so that a release which overwrote the statistic instead of
    // adding to it would show.
    supply.DoAdd(TotalSupply::kBtcmoveSubsidy, 5);
    ASSERT_FALSE(state->UpdateSetTotalSupply(supply).failed());
    // Height 2100 is one period of 2000 blocks after the start, so 1024 coins are due. 1000 coins
    // and then 2400000000 of unit 240, which is 24 coins, use that up exactly.
    RunSteps(*state, id, master, {{2100, Coins(1000), ""}, {2100, Base240("2400000000"), ""}});
    auto after = state->ReadTotalSupply();
    ASSERT_TRUE(after.ok());
    // The statistic counts whole coins, so the second release adds 24 although it was given in the
    // smaller unit: 1029 in all.
    EXPECT_EQ(after->Get(TotalSupply::kBtcmoveSubsidy), 5 + 1000 + 24);
}

}  // namespace
}  // namespace tevrin::core::actions
