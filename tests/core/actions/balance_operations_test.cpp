// The shared balance operations: their checks and texts in order, and exactly what each one writes.
#include "core/actions/balance_operations.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ledger_values.hpp"
#include "support/keys.hpp"
#include "support/ledger_test.hpp"

namespace tevrin::core::actions {
namespace {

using fields::Amount;
using fields::Bytes21;
using stores::Balance;
using testing::Bal;
using testing::BalanceWrites;
using testing::Coins;
using testing::MemChainState;
using testing::Raw;
using testing::Sat;
using testing::StateDump;
using testing::TestAddress;

// An amount of 1 at the given unit.
Amount One(uint8_t unit) {
    auto a = fields::NewAmountByBigIntWithUnit(1, unit);
    // EXPECT is needed here, because ASSERT returns without a value and does not compile in a
    // function that returns an Amount. On failure the test is marked failed and goes on with a
    // default Amount.
    EXPECT_TRUE(a.ok());
    return a.ok() ? *a : Amount{};
}

// Bal takes coins, satoshi and diamonds in that order, so this record holds diamonds alone.
Balance Dia(uint32_t diamonds) { return Bal(Amount{}, 0, diamonds); }

// The entries of `after` that are new or changed against `before`.
StateDump Changed(const StateDump& before, const StateDump& after) {
    StateDump out;
    // Walks the later dump and compares by value, so a record stored again with the same content
    // does not count as a change.
    for (const auto& [key, value] : after) {
        auto it = before.find(key);
        // The end() test has to come first: a new key has no old value to compare with.
        if (it == before.end() || it->second != value) out[key] = value;
    }
    return out;
}

class BalanceOperations : public testing::LedgerTest {};

// One table drives all the operations. A row gives the stored balances, the mode, the call and the
// exact outcome, and no row relies on another, so a new one can go anywhere in the list.
TEST_F(BalanceOperations, ChecksTextsAndWrites) {
    const Bytes21 a = TestAddress(1);
    const Bytes21 b = TestAddress(2);
    // Error texts name the address in its readable form. They are compared byte for byte,
    // including the ㄜ sign and the full-width comma in "not enough，", so retyping that comma as a
    // plain one breaks the row.
    const std::string A = a.ToReadable();
    const std::string B = b.ToReadable();
    using Op = std::function<sys::Error(interfaces::ChainStateOperation&)>;
    struct Case {
        std::string name;
        // A missing record and an empty one take different paths. With true, a coin transfer from
        // an unknown address ends in "Balance not find."; with false the same transfer reads ㄜ0:0
        // and ends in "not enough". Coin and satoshi transfers have a row for each.
        bool no_record_for_unknown;  // which state reads an unknown address
        // Whole balances put in place before the call. An address left out here is an unknown one,
        // and the flag above decides how it reads.
        std::vector<std::pair<Bytes21, Balance>> stored;
        // Matters for coin transfers to oneself. At 199999 such a transfer succeeds with no
        // balance at all; from 200000 on the source is checked, so moving 3 coins fails with 2 in
        // hand and succeeds with 5. Neither success writes anything. Rows that do not test this
        // limit use height 1, or 300000 for the replay to oneself.
        uint64_t height;
        // Replay mode drops the checks on storable amounts and on self transfers: a target of
        // One(224) takes 3 coins more, and a transfer to oneself at 300000 needs no balance. Two
        // refusals remain, a missing source record and a result below zero, such as 2 - 3 = -1
        // coins.
        bool rebuild;
        // Takes the state as its argument because each row runs against a state that is built
        // later, in the loop.
        Op op;
        std::string want;                                // "" for success
        // Full records, not differences, so they also show that the other fields survive: 10
        // coins, 7 satoshi and 2 diamonds less 3 coins must leave 7, 7 and 2. A balance that falls
        // to zero is still listed, because it is written as an empty record rather than removed.
        std::vector<std::pair<Bytes21, Balance>> wrote;  // on success: every record written, as written
    };
    auto move = [](Bytes21 f, Bytes21 t, Amount m) {
        // Captures by value, because f, t and m end when `move` returns while the inner lambda
        // lives on in the table. The rows that capture by reference use only locals of the test,
        // which outlast the loop.
        return [=](auto& s) { return DoSimpleTransferFromChainState(s, f, t, m); };
    };
    // Provoked by mixing units far apart. Coins are at unit 248, so adding 1 coin to One(224), or
    // taking One(224) from 5 coins, gives a result that must keep both ends, and the stored form
    // refuses it. One row does this to the target and one to the source, since both sides are
    // checked.
    const std::string kNoStore = "amount can not to store";
    // Zero amounts and self transfers differ by kind, so do not align them. Moving 0 satoshi is an
    // error, while moving 0 diamonds, or adding or taking 0 satoshi, succeeds without a write.
    // Satoshi sent to oneself must still be in hand (4 fails for 5), but diamonds sent to oneself
    // are not checked. Negative amounts are judged by the result: 3 coins plus -3 gives 0 and is
    // stored, 3 plus -4 is refused. An amount at unit 0 with a negative value counts as negative
    // too, not as zero.
    std::vector<Case> cases = {
        // Coin transfer.
        {"coins to a new address keep satoshi and diamonds",
         false,
         {{a, Bal(Coins(10), 7, 2)}},
         1,
         false,
         move(a, b, Coins(3)),
         "",
         {{a, Bal(Coins(7), 7, 2)}, {b, Bal(Coins(3))}}},
        {"the whole balance",
         false,
         {{a, Bal(Coins(3))}, {b, Bal(Coins(1))}},
         1,
         false,
         move(a, b, Coins(3)),
         "",
         {{a, Bal(Amount{})}, {b, Bal(Coins(4))}}},
        {"no source", true, {}, 1, false, move(a, b, Coins(3)), "Balance not find.", {}},
        {"no source, read as an empty balance",
         false,
         {},
         1,
         false,
         move(a, b, Coins(3)),
         "address " + A + " balance ㄜ0:0 not enough， need ㄜ3:248.",
         {}},
        {"too little",
         false,
         {{a, Bal(Coins(2))}},
         1,
         false,
         move(a, b, Coins(3)),
         "address " + A + " balance ㄜ2:248 not enough， need ㄜ3:248.",
         {}},
        {"to oneself below 200000, no balance", false, {}, 199999, false, move(a, a, Coins(3)), "", {}},
        {"to oneself at 200000, no balance",
         true,
         {},
         200000,
         false,
         move(a, a, Coins(3)),
         "Balance not find.",
         {}},
        {"to oneself at 200000, too little",
         false,
         {{a, Bal(Coins(2))}},
         200000,
         false,
         move(a, a, Coins(3)),
         "address " + A + " balance ㄜ2:248 not enough， need ㄜ3:248.",
         {}},
        {"to oneself at 200000, enough",
         false,
         {{a, Bal(Coins(5))}},
         200000,
         false,
         move(a, a, Coins(3)),
         "",
         {}},
        {"target cannot be stored",
         false,
         {{a, Bal(Coins(5))}, {b, Bal(One(224))}},
         1,
         false,
         move(a, b, Coins(1)),
         kNoStore,
         {}},
        {"source cannot be stored",
         false,
         {{a, Bal(Coins(5))}},
         1,
         false,
         move(a, b, One(224)),
         kNoStore,
         {}},
        {"rebuild: nothing checked",
         false,
         {{a, Bal(Coins(3))}, {b, Bal(One(224))}},
         1,
         true,
         move(a, b, Coins(3)),
         "",
         {{a, Bal(Amount{})}, {b, Bal(*One(224).Add(Coins(3)))}}},
        // The net under every rule: no balance is ever stored below zero, not even in a replay.
        {"rebuild: never below zero",
         false,
         {{a, Bal(Coins(2))}},
         1,
         true,
         move(a, b, Coins(3)),
         "address " + A + " balance ㄜ2:248 would become ㄜ-1:248, below zero.",
         {}},
        {"a negative amount would take the target below zero",
         false,
         {{a, Bal(Coins(10))}, {b, Bal(Coins(1))}},
         1,
         false,
         move(a, b, Coins(-3)),
         "address " + B + " balance ㄜ1:248 would become ㄜ-2:248, below zero.",
         {}},
        {"a unit-0 amount of negative value would take the target below zero",
         false,
         {{a, Bal(Coins(10))}, {b, Bal(Coins(1))}},
         1,
         false,
         move(a, b, testing::AtUnit0(Coins(-3))),
         "address " + B + " balance ㄜ1:248 would become ㄜ-2:248, below zero.",
         {}},
        {"rebuild: to oneself writes nothing", false, {}, 300000, true, move(a, a, Coins(3)), "", {}},
        {"rebuild: no source", true, {}, 1, true, move(a, b, Coins(3)), "Balance not find.", {}},

        // Coins added and taken.
        {"add to a new address",
         false,
         {},
         1,
         false,
         [&](auto& s) { return DoAddBalanceFromChainState(s, b, Coins(4)); },
         "",
         {{b, Bal(Coins(4))}}},
        {"add a negative amount below zero",
         false,
         {{b, Bal(Coins(3), 2)}},
         1,
         false,
         [&](auto& s) { return DoAddBalanceFromChainState(s, b, Coins(-4)); },
         "address " + B + " balance ㄜ3:248 would become ㄜ-1:248, below zero.",
         {}},
        {"add a unit-0 amount of negative value to nothing",
         false,
         {},
         1,
         false,
         [&](auto& s) { return DoAddBalanceFromChainState(s, b, Raw(0, -1, {5})); },
         "address " + B + " balance ㄜ0:0 would become ㄜ-5:0, below zero.",
         {}},
        {"add a negative amount down to zero",
         false,
         {{b, Bal(Coins(3), 2)}},
         1,
         false,
         [&](auto& s) { return DoAddBalanceFromChainState(s, b, Coins(-3)); },
         "",
         {{b, Bal(Amount{}, 2)}}},
        {"add beyond the stored form",
         false,
         {{b, Bal(One(224), 3)}},
         1,
         false,
         [&](auto& s) { return DoAddBalanceFromChainState(s, b, Coins(4)); },
         kNoStore,
         {}},
        {"take from nothing",
         true,
         {},
         1,
         false,
         [&](auto& s) { return DoSubBalanceFromChainState(s, a, Coins(3)); },
         "address " + A + " amount need ㄜ3:248 not enough.",
         {}},
        {"take too much",
         false,
         {{a, Bal(Coins(2))}},
         1,
         false,
         [&](auto& s) { return DoSubBalanceFromChainState(s, a, Coins(3)); },
         "address " + A + " balance ㄜ2:248 not enough， need ㄜ3:248.",
         {}},
        {"take",
         false,
         {{a, Bal(Coins(5), 1, 1)}},
         1,
         false,
         [&](auto& s) { return DoSubBalanceFromChainState(s, a, Coins(3)); },
         "",
         {{a, Bal(Coins(2), 1, 1)}}},

        // Satoshi.
        {"satoshi transfer of 0",
         false,
         {{a, Sat(9)}},
         1,
         false,
         [&](auto& s) { return DoSimpleSatoshiTransferFromChainState(s, a, b, 0); },
         "Satoshi transfer amount is empty",
         {}},
        {"satoshi from nothing",
         true,
         {},
         1,
         false,
         [&](auto& s) { return DoSimpleSatoshiTransferFromChainState(s, a, b, 5); },
         "Satoshi need 5 but empty.",
         {}},
        {"satoshi from nothing, read as an empty balance",
         false,
         {},
         1,
         false,
         [&](auto& s) { return DoSimpleSatoshiTransferFromChainState(s, a, b, 5); },
         "Address " + A + " satoshi 0 not enough, need at least 5.",
         {}},
        {"satoshi too little",
         false,
         {{a, Sat(4)}},
         1,
         false,
         [&](auto& s) { return DoSimpleSatoshiTransferFromChainState(s, a, b, 5); },
         "Address " + A + " satoshi 4 not enough, need at least 5.",
         {}},
        {"satoshi to oneself, too little",
         false,
         {{a, Sat(4)}},
         1,
         false,
         [&](auto& s) { return DoSimpleSatoshiTransferFromChainState(s, a, a, 5); },
         "Address " + A + " satoshi 4 not enough, need at least 5.",
         {}},
        {"satoshi to oneself, enough",
         false,
         {{a, Sat(5)}},
         1,
         false,
         [&](auto& s) { return DoSimpleSatoshiTransferFromChainState(s, a, a, 5); },
         "",
         {}},
        {"satoshi to a new address",
         false,
         {{a, Bal(Coins(1), 9)}},
         1,
         false,
         [&](auto& s) { return DoSimpleSatoshiTransferFromChainState(s, a, b, 5); },
         "",
         {{a, Bal(Coins(1), 4)}, {b, Sat(5)}}},
        {"add 0 satoshi",
         false,
         {},
         1,
         false,
         [&](auto& s) { return DoAddSatoshiFromChainState(s, b, 0); },
         "",
         {}},
        {"add satoshi",
         false,
         {{b, Bal(Coins(1), 1)}},
         1,
         false,
         [&](auto& s) { return DoAddSatoshiFromChainState(s, b, 5); },
         "",
         {{b, Bal(Coins(1), 6)}}},
        {"take 0 satoshi from nothing",
         false,
         {},
         1,
         false,
         [&](auto& s) { return DoSubSatoshiFromChainState(s, a, 0); },
         "",
         {}},
        {"take satoshi from nothing",
         true,
         {},
         1,
         false,
         [&](auto& s) { return DoSubSatoshiFromChainState(s, a, 5); },
         "address " + A + " satoshi need 5 but empty.",
         {}},
        {"take too many satoshi",
         false,
         {{a, Sat(4)}},
         1,
         false,
         [&](auto& s) { return DoSubSatoshiFromChainState(s, a, 5); },
         "address " + A + " satoshi 4 not enough, need more 5.",
         {}},
        {"take satoshi",
         false,
         {{a, Sat(5)}},
         1,
         false,
         [&](auto& s) { return DoSubSatoshiFromChainState(s, a, 5); },
         "",
         {{a, Sat(0)}}},

        // Diamond counts.
        {"diamonds to oneself",
         false,
         {},
         1,
         false,
         [&](auto& s) { return DoSimpleDiamondTransferFromChainState(s, a, a, 2); },
         "",
         {}},
        {"0 diamonds",
         false,
         {},
         1,
         false,
         [&](auto& s) { return DoSimpleDiamondTransferFromChainState(s, a, b, 0); },
         "",
         {}},
        {"diamonds from nothing",
         true,
         {},
         1,
         false,
         [&](auto& s) { return DoSimpleDiamondTransferFromChainState(s, a, b, 2); },
         "Diamond not find.",
         {}},
        {"too few diamonds",
         false,
         {{a, Dia(1)}},
         1,
         false,
         [&](auto& s) { return DoSimpleDiamondTransferFromChainState(s, a, b, 2); },
         "Address " + A + " diamond 1 not enough, need more 2.",
         {}},
        {"diamonds to a new address",
         false,
         {{a, Bal(Coins(1), 3, 5)}},
         1,
         false,
         [&](auto& s) { return DoSimpleDiamondTransferFromChainState(s, a, b, 2); },
         "",
         {{a, Bal(Coins(1), 3, 3)}, {b, Dia(2)}}},
        {"add 0 diamonds",
         false,
         {},
         1,
         false,
         [&](auto& s) { return DoAddDiamondFromChainState(s, b, 0); },
         "",
         {}},
        {"add diamonds",
         false,
         {},
         1,
         false,
         [&](auto& s) { return DoAddDiamondFromChainState(s, b, 3); },
         "",
         {{b, Dia(3)}}},
        {"take diamonds from nothing",
         true,
         {},
         1,
         false,
         [&](auto& s) { return DoSubDiamondFromChainState(s, a, 2); },
         "address " + A + " diamond need 2 not enough.",
         {}},
        {"take too many diamonds",
         false,
         {{a, Dia(1)}},
         1,
         false,
         [&](auto& s) { return DoSubDiamondFromChainState(s, a, 2); },
         "address " + A + " diamond 1 not enough, need 2.",
         {}},
        {"take diamonds",
         false,
         {{a, Dia(2)}},
         1,
         false,
         [&](auto& s) { return DoSubDiamondFromChainState(s, a, 2); },
         "",
         {{a, Dia(0)}}},
    };
    for (const Case& c : cases) {
        // The rows share the checks below, so the name is what tells a reader of the output which
        // one failed.
        SCOPED_TRACE(c.name);
        // A fresh state for each row keeps one row's writes from reaching the next. This local
        // hides the fixture's own `state`, which the test leaves alone. The two types differ in
        // how they answer for an address without a record.
        std::shared_ptr<MemChainState> state = c.no_record_for_unknown
                                                   ? std::make_shared<testing::NoBalanceForUnknown>()
                                                   : std::make_shared<MemChainState>();
        // A failed setup ends the whole test, remaining rows included, because the results after
        // it would mean nothing.
        for (const auto& [addr, bal] : c.stored) ASSERT_FALSE(state->BalanceSet(addr, bal).failed());
        // Mode and height are set before the call, since the operations read them from the state
        // and not from their arguments.
        state->SetDatabaseVersionRebuildMode(c.rebuild);
        state->SetPendingBlockHeight(c.height);
        // Taken after the setup, so that the stored balances drop out of the comparison and only
        // what the operation itself wrote is left.
        const StateDump before = state->Contents();

        // Success is an error with an empty text, which is why "" stands for it in the table.
        // EXPECT lets the write check run as well, and that one matters most after a refusal: in
        // the row that moves -3 coins the target would fall from 1 to -2, and the source must then
        // be unchanged too, so nothing may be written before both sides have passed.
        EXPECT_EQ(c.op(*state).text(), c.want);
        // A failure writes nothing.
        EXPECT_EQ(Changed(before, state->Contents()),
                  BalanceWrites(c.want.empty() ? c.wrote : decltype(c.wrote){}));
    }
}

}  // namespace
}  // namespace tevrin::core::actions
