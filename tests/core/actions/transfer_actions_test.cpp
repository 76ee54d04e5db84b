// The rules of the six transfer kinds: their checks in order, and what they write.
#include "core/actions/transfer_actions.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "carrier_transaction.hpp"
#include "core/actions/action_base.hpp"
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
using testing::Raw;
using testing::Sat;
using testing::StateDump;
using testing::TestAddress;

// T has to be named at the call, because it cannot be deduced from a lambda. The filled action is
// returned as the general ActionPtr, which lets one table hold all the kinds.
template <typename T>
interfaces::ActionPtr Make(std::function<void(T&)> fill) {
    auto a = std::make_unique<T>();
    fill(*a);
    return a;
}

class TransferRules : public testing::LedgerTest {};

TEST_F(TransferRules, ChecksInOrderAndWrites) {
    // The address passed to ApplyAlone as the transaction's main address. It pays in kinds 1 and 8
    // and receives in kinds 13 and 28, whose actions name only the other side.
    const Bytes21 main = TestAddress(1);
    const Bytes21 x = TestAddress(2);
    const Bytes21 y = TestAddress(3);
    // Error texts carry addresses in readable form, so the wanted texts are built from the same
    // conversion.
    const std::string M = main.ToReadable();
    const std::string X = x.ToReadable();
    const std::string kNotPositive = "Amount is not positive.";
    struct Case {
        std::string name;
        bool development;
        uint64_t height;
        // Balances put in the root before the action runs; an address left out has no stored
        // balance.
        std::vector<std::pair<Bytes21, Balance>> stored;
        // A factory rather than a finished action, because applying an action takes ownership of
        // it.
        std::function<interfaces::ActionPtr()> make;
        std::string want;
        // Full balances after the action, not differences. Empty on a success means that the
        // transfer passes its checks and writes nothing, as when an address pays itself.
        std::vector<std::pair<Bytes21, Balance>> wrote;  // on success
    };
    // The outer lambda copies the address and amount, as it is called only in the loop. The inner
    // one may take them by reference, since Make runs it at once.
    auto k1 = [](Bytes21 to, Amount a) {
        return [=] {
            return Make<Action_1_SimpleToTransfer>([&](auto& k) {
                k.ToAddress = to;
                k.Amount = a;
            });
        };
    };
    auto k13 = [](Bytes21 from, Amount a) {
        return [=] {
            return Make<Action_13_FromTransfer>([&](auto& k) {
                k.FromAddress = from;
                k.Amount = a;
            });
        };
    };
    auto k14 = [](Bytes21 from, Bytes21 to, Amount a) {
        return [=] {
            return Make<Action_14_FromToTransfer>([&](auto& k) {
                k.FromAddress = from;
                k.ToAddress = to;
                k.Amount = a;
            });
        };
    };
    // Satoshi kinds carry a plain unsigned count, so a negative amount cannot be expressed and
    // zero is the bad value to test.
    auto k8 = [](Bytes21 to, uint64_t s) {
        return [=] {
            return Make<Action_8_SimpleSatoshiTransfer>([&](auto& k) {
                k.ToAddress = to;
                k.Amount = s;
            });
        };
    };
    auto k11 = [](Bytes21 from, Bytes21 to, uint64_t s) {
        return [=] {
            return Make<Action_11_FromToSatoshiTransfer>([&](auto& k) {
                k.FromAddress = from;
                k.ToAddress = to;
                k.Amount = s;
            });
        };
    };
    auto k28 = [](Bytes21 from, uint64_t s) {
        return [=] {
            return Make<Action_28_FromSatoshiTransfer>([&](auto& k) {
                k.FromAddress = from;
                k.Amount = s;
            });
        };
    };
    // A kind 1 transfer to the main address itself is the special case: at height 199999 it passes
    // without any coins, while from 200000 the payer must hold the amount, 3 coins here, though
    // nothing is written either way. Kind 11 to itself needs the satoshi even at height 1. Rows
    // with mixed balances check that a transfer leaves the other asset alone: paying 3 of 10 coins
    // keeps the 4 satoshi, and paying 4 of 10 satoshi keeps the coin.
    std::vector<Case> cases = {
        // Kind 1: the main address pays.
        {"1 pays",
         false,
         1,
         {{main, Bal(Coins(10), 4)}},
         k1(x, Coins(3)),
         "",
         {{main, Bal(Coins(7), 4)}, {x, Bal(Coins(3))}}},
        {"1 unit 0 with a numeral",
         false,
         1,
         {{main, Bal(Coins(10))}},
         k1(x, Raw(0, 1, {5})),
         kNotPositive,
         {}},
        {"1 negative", false, 1, {{main, Bal(Coins(10))}}, k1(x, Raw(248, -1, {5})), kNotPositive, {}},
        {"1 length 0", false, 1, {{main, Bal(Coins(10))}}, k1(x, Raw(248, 0, {})), kNotPositive, {}},
        {"1 not positive comes before the balance", false, 1, {}, k1(x, Raw(0, 1, {5})), kNotPositive, {}},
        {"1 too little",
         false,
         1,
         {{main, Bal(Coins(2))}},
         k1(x, Coins(3)),
         "address " + M + " balance ㄜ2:248 not enough， need ㄜ3:248.",
         {}},
        {"1 to the main address below 200000 without coins", false, 199999, {}, k1(main, Coins(3)), "", {}},
        {"1 to the main address at 200000 with too little",
         false,
         200000,
         {{main, Bal(Coins(2))}},
         k1(main, Coins(3)),
         "address " + M + " balance ㄜ2:248 not enough， need ㄜ3:248.",
         {}},
        {"1 to the main address at 200000 with enough",
         false,
         200000,
         {{main, Bal(Coins(3))}},
         k1(main, Coins(3)),
         "",
         {}},

        // Kinds 13 and 14: development only, tested first.
        {"13 switch off, before the amount", false, 1, {}, k13(x, Raw(0, 0, {})), "mainnet not yet", {}},
        {"13 not positive", true, 1, {{x, Bal(Coins(5))}}, k13(x, Raw(0, 1, {1})), kNotPositive, {}},
        {"13 pays the main address",
         true,
         1,
         {{x, Bal(Coins(5))}},
         k13(x, Coins(3)),
         "",
         {{x, Bal(Coins(2))}, {main, Bal(Coins(3))}}},
        {"13 too little",
         true,
         1,
         {{x, Bal(Coins(1))}},
         k13(x, Coins(3)),
         "address " + X + " balance ㄜ1:248 not enough， need ㄜ3:248.",
         {}},
        {"14 switch off", false, 1, {{x, Bal(Coins(5))}}, k14(x, y, Coins(3)), "mainnet not yet", {}},
        {"14 between two named addresses",
         true,
         1,
         {{x, Bal(Coins(5))}, {main, Bal(Coins(9))}},
         k14(x, y, Coins(3)),
         "",
         {{x, Bal(Coins(2))}, {y, Bal(Coins(3))}}},
        {"14 negative", true, 1, {{x, Bal(Coins(5))}}, k14(x, y, Coins(-3)), kNotPositive, {}},

        // Satoshi kinds.
        {"8 zero", false, 1, {{main, Sat(10)}}, k8(x, 0), "Amount <0> error.", {}},
        {"8 pays",
         false,
         1,
         {{main, Bal(Coins(1), 10)}},
         k8(x, 4),
         "",
         {{main, Bal(Coins(1), 6)}, {x, Sat(4)}}},
        {"8 too little",
         false,
         1,
         {{main, Sat(3)}},
         k8(x, 4),
         "Address " + M + " satoshi 3 not enough, need at least 4.",
         {}},
        {"11 to itself with enough writes nothing", false, 1, {{x, Sat(4)}}, k11(x, x, 4), "", {}},
        {"11 to itself with too little",
         false,
         1,
         {{x, Sat(3)}},
         k11(x, x, 4),
         "Address " + X + " satoshi 3 not enough, need at least 4.",
         {}},
        {"11 between two named addresses",
         false,
         1,
         {{x, Sat(9)}, {main, Sat(1)}},
         k11(x, y, 4),
         "",
         {{x, Sat(5)}, {y, Sat(4)}}},
        {"11 zero", false, 1, {{x, Sat(9)}}, k11(x, y, 0), "Amount <0> error.", {}},
        {"28 pays the main address",
         false,
         1,
         {{x, Sat(9)}, {main, Bal(Coins(2), 1)}},
         k28(x, 7),
         "",
         {{x, Sat(2)}, {main, Bal(Coins(2), 8)}}},
        {"28 from an address without satoshi",
         false,
         1,
         {},
         k28(x, 7),
         "Address " + X + " satoshi 0 not enough, need at least 7.",
         {}},
        {"28 zero comes first", false, 1, {}, k28(x, 0), "Amount <0> error.", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set again for each row, so that a development row does not leave the switch on for the
        // next one.
        SetDevelopment(c.development);
        auto root = std::make_shared<testing::MemChainState>();
        // Stored balances go into the root, so the fork's own writes show only what the action
        // changed.
        for (const auto& [addr, bal] : c.stored) ASSERT_FALSE(root->BalanceSet(addr, bal).failed());
        auto child = root->ForkMem();
        // Must come before the action is applied, because the rule for paying oneself in kind 1
        // depends on the pending height.
        child->SetPendingBlockHeight(c.height);

        EXPECT_EQ(testing::ApplyAlone(c.make(), *child, main).text(), c.want);
        StateDump wrote = child->OwnWrites();
        // This entry comes from the test's own height setting and would otherwise spoil the
        // comparison with the balances.
        wrote.erase("pending_height");
        // The whole set of writes is compared, so an extra write fails as surely as a missing one.
        // When an error is wanted, the expected list is replaced by an empty one of the same type:
        // a refused transfer may not leave half its work behind, such as a debit without the
        // credit.
        EXPECT_EQ(wrote, BalanceWrites(c.want.empty() ? c.wrote : decltype(c.wrote){}));
    }
}

}  // namespace
}  // namespace tevrin::core::actions
