// What every kind answers before its rule proper: the development switch, the carrying transaction (whose
// absence stops the process) in the order each kind tests them, and each rule's first answer.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "carrier_transaction.hpp"
#include "core/actions/action_base.hpp"
#include "core/actions/dispatch.hpp"
#include "support/keys.hpp"
#include "support/ledger_test.hpp"

namespace tevrin::core::actions {
namespace {

const std::set<uint16_t> kDevelopmentKinds = {12, 13, 14, 15, 16, 17, 18, 19, 20, 25, 26};
// Development kinds that test the carrying transaction first.
const std::set<uint16_t> kTransactionFirst = {12, 16};
// What a zero-valued action of each kind answers once it reaches its rule, carried by a transaction
// without actions. Kind 4 with the switch on skips its mining checks and creates the diamond.
std::string RuleAnswer(uint16_t kind, bool development) {
    const std::string zero_id = std::string(32, '0');
    switch (kind) {
        case 1:
        case 13:
        case 14:
            return "Amount is not positive.";
        case 4:
            return development ? "" : "Diamond create tx need only one action but got 0 actions.";
        case 5:
            return "Diamond <" + std::string(6, '\0') + "> not exist.";
        case 6:
            return "Diamonds quantity error";
        case 7:
            return "Satoshi Genesis tx need only one action but got 0 actions.";
        case 9:
            return "LockblsId format error.";
        case 10:
            return "Lockbls id<" + std::string(36, '0') + "> not find.";
        case 15:
        case 16:
            return "Diamond Lending Id format error.";
        case 17:
            return "Bitcoin system lending mortgage bitcoin portion cannot empty.";
        case 18:
            return "Bitcoin Lending Id format error.";
        case 19:
            return "Cannot lending to myself.";
        case 20:
            return "User Lending Id format error.";
        case 2:
            return "Payment Channel Id <" + zero_id + "> format error.";
        case 3:
        case 12:
        case 21:
        case 22:
        case 27:
            return "Payment Channel Id <" + zero_id + "> not find.";
        case 23:
        case 24:
        case 26:
            return "Payment Channel <" + zero_id + "> not find.";
        case 25:
            return "Address lenght error.";
        default:
            return "Amount <0> error.";
    }
}

class ActionSwitches : public testing::LedgerTest {};

TEST_F(ActionSwitches, EveryKind) {
    testing::CarrierTransaction trs(testing::TestAddress(1));
    for (uint16_t kind = kMinKind; kind <= kMaxKind; ++kind) {
        SCOPED_TRACE("kind " + std::to_string(kind));
        const bool dev = kDevelopmentKinds.contains(kind);
        for (bool on : {false, true}) {
            SCOPED_TRACE(on ? "switch on" : "switch off");
            const std::string rule = RuleAnswer(kind, on);
            const bool writes = kind == 4 && on;
            SetDevelopment(on);
            auto action = NewActionByKind(kind);
            ASSERT_TRUE(action.ok());
            auto layer = state->ForkMem();

            // With its transaction.
            (*action)->SetBelongTransaction(&trs);
            EXPECT_EQ((*action)->WriteinChainState(*layer).text(), dev && !on ? "mainnet not yet" : rule);
            EXPECT_EQ(layer->OwnWrites().empty(), !writes);

            // Without: only a development kind that tests the switch first answers, while the switch is off.
            (*action)->SetBelongTransaction(nullptr);
            if (dev && !on && !kTransactionFirst.contains(kind)) {
                EXPECT_EQ((*action)->WriteinChainState(*layer).text(), "mainnet not yet");
            } else {
                EXPECT_DEATH((void)(*action)->WriteinChainState(*layer),
                             "Action belong to transaction not be nil !");
            }
        }
    }
}

}  // namespace
}  // namespace tevrin::core::actions
