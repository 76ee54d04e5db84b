// The channel challenges and answers (by the opening split, a bill, a transfer form with its prove body,
// a recorded exchange) and the claim after the lock period: their checks in order and what they write.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "carrier_transaction.hpp"
#include "channel_fixture.hpp"
#include "core/actions/channel_actions.hpp"
#include "support/keys.hpp"
#include "support/ledger_test.hpp"

namespace tevrin::core::actions {
namespace {

using namespace testing::channels;  // NOLINT: the fixture's vocabulary
using channel::ChannelChainTransferProveBodyInfo;
using channel::OffChainFormPaymentChannelTransfer;
using channel::OnChainArbitrationBasisReconciliation;
using testing::CarrierTransaction;
using S = stores::TotalSupply;

// A third account with a real key that is no side of the channel. Its signatures are well formed,
// so a case that uses it fails because of who signed or asserted, not because of a broken
// signature.
const account::Account& Stranger() { return Party(2); }

const Bytes16 kId = Id(0x11);
// RunCases stores channels under kId alone, so a lookup of this id finds nothing.
const Bytes16 kUnknownId = Id(0x22);
const std::string kIdHex = kId.ToHex();

// 0 turns into the empty form, so the expected records match channels that never had satoshi.
fields::SatoshiVariation Sat(uint64_t s) {
    return s != 0 ? fields::SatoshiVariation::Of(s) : fields::SatoshiVariation::Empty();
}

// Puts a copy of the channel under challenge. The flag tells which side asserted, the amounts are
// what that side claims for itself, and the number is that of the bill behind the claim, or 0 when
// there was none.
Channel Challenged(Channel c, uint64_t height, bool left, const Amount& amount, uint64_t satoshi,
                   uint64_t number) {
    c.SetChallenging(height, left, amount, satoshi, number);
    return c;
}
// The record a final close leaves behind: its status and the left side's share are set, the
// challenge data stays. The right share has no field here, so the expected balances are what
// checks it.
Channel Final(Channel c, const Amount& left_distribution, uint64_t left_satoshi = 0) {
    c.Status = stores::ChannelStatusFinalArbitrationClosed;
    c.LeftFinalDistributionAmount = left_distribution;
    c.LeftFinalDistributionSatoshi = Sat(left_satoshi);
    return c;
}
// Changes the status alone, for cases that must be turned away by it before any other field
// matters.
Channel WithStatus(Channel c, uint8_t status) {
    c.Status = status;
    return c;
}

// A bill of the channel, signed over its sign hash by the two given accounts.
OnChainArbitrationBasisReconciliation Bill(uint64_t number, const Amount& left, const Amount& right,
                                           uint64_t right_satoshi = 0, uint32_t reuse = 1,
                                           const account::Account& left_signer = L(),
                                           const account::Account& right_signer = R(),
                                           const Bytes16& id = kId) {
    // The defaults give a bill that fits a channel opened once: reuse version 1, signed by both
    // sides, id kId. A case overrides just what it wants to be wrong, and because the signing
    // happens here, a bill with a wrong version or total is still properly signed and reaches the
    // check under test.
    OnChainArbitrationBasisReconciliation b;
    b.ChannelId = id;
    b.ReuseVersion = reuse;
    b.BillAutoNumber = number;
    b.LeftBalance = left;
    b.RightBalance = right;
    b.LeftSatoshi = Sat(0);
    b.RightSatoshi = Sat(right_satoshi);
    // Signed last, over the bill as filled in above. Changing a field after this point would give
    // signature errors in place of the error a case is after.
    b.LeftSign = SignWith(left_signer, b.SignStuffHash());
    b.RightSign = SignWith(right_signer, b.SignStuffHash());
    return b;
}

ChannelChainTransferProveBodyInfo Body(uint64_t number, const Amount& left, const Amount& right,
                                       const Bytes16& id = kId) {
    // The body carries no signature of its own. A transfer form or a recorded exchange vouches for
    // it by listing its half hash, so a test has to take the hash from the very body it passes to
    // the action.
    ChannelChainTransferProveBodyInfo p;
    p.ChannelId = id;
    p.ReuseVersion = 1;
    p.BillAutoNumber = number;
    // The payment itself is the same in each body; the cases differ in the number, the balances
    // and the channel id.
    p.PayDirection = 1;
    p.PayAmount = Fin("ㄜ1:248");
    p.PaySatoshi = Sat(0);
    p.LeftBalance = left;
    p.RightBalance = right;
    p.LeftSatoshi = Sat(0);
    p.RightSatoshi = Sat(0);
    // Always the channel's real sides, so the failures in the cases below come from the form, the
    // exchange or the balances and not from these two fields.
    p.LeftAddress = L().Address;
    p.RightAddress = R().Address;
    return p;
}

// A form naming `checkers`, listing `listed` and signed by `signers` in that order.
OffChainFormPaymentChannelTransfer Form(const std::vector<Bytes16>& checkers,
                                        const std::vector<const account::Account*>& listed,
                                        const std::vector<const account::Account*>& signers) {
    OffChainFormPaymentChannelTransfer f;
    f.Timestamp = 1700000000;
    f.OrderNoteHashHalfChecker = Id(0x5A);
    // The counts are one byte each and follow the lists, so a form built here holds at most 255
    // entries in a list; one more would wrap the count to 0.
    f.MustSignCount = static_cast<uint8_t>(listed.size());
    for (const auto* a : listed) f.MustSignAddresses.push_back(a->Address);
    f.ChannelCount = static_cast<uint8_t>(checkers.size());
    f.ChannelTransferProveHashHalfCheckers = checkers;
    // Runs after the lists and counts are in place, since each signature is made over the form's
    // hash. Signers may differ from the listed addresses on purpose: that is how a case puts a
    // wrong key in a listed place.
    for (const auto* a : signers) f.MustSigns.push_back(SignWith(*a, f.SignStuffHash()));
    return f;
}

Chaswap Exchange(std::vector<Bytes21> addresses, bool used) {
    Chaswap x;
    x.IsBeUsed = used;
    // The count has to be read before the next line moves the addresses away; in the other order
    // it would be taken from a moved-from vector.
    x.AddressCount = static_cast<uint8_t>(addresses.size());
    x.OnchainTransferFromAndMustSignAddresses = std::move(addresses);
    return x;
}

// The factories here capture by value, which copies the object behind a reference parameter too.
// The bills, forms and bodies in the tables are often temporaries that are gone before RunCases
// calls the factory.
std::function<interfaces::ActionPtr()> K22(const Bytes21& asserting) {
    return [=] {
        auto a = std::make_unique<Action_22_UnilateralClosePaymentChannelByNothing>();
        a->ChannelId = kId;
        a->AssertCloseAddress = asserting;
        return interfaces::ActionPtr(std::move(a));
    };
}
// The action has no channel id of its own; the channel is the one the bill names, so an unknown id
// is tested through the bill.
std::function<interfaces::ActionPtr()> K23(const Bytes21& asserting,
                                           const OnChainArbitrationBasisReconciliation& b) {
    return [=] {
        auto a = std::make_unique<
            Action_23_UnilateralCloseOrRespondChallengePaymentChannelByRealtimeReconciliation>();
        a->AssertAddress = asserting;
        a->Reconciliation = b;
        return interfaces::ActionPtr(std::move(a));
    };
}
// Form and body are given separately, so a case can pair a body with a form that does not list it.
std::function<interfaces::ActionPtr()> K24(const Bytes21& asserting,
                                           const OffChainFormPaymentChannelTransfer& f,
                                           const ChannelChainTransferProveBodyInfo& p) {
    return [=] {
        auto a = std::make_unique<
            Action_24_UnilateralCloseOrRespondChallengePaymentChannelByChannelChainTransferBody>();
        a->AssertAddress = asserting;
        a->ChannelChainTransferData = f;
        a->ChannelChainTransferTargetProveBody = p;
        return interfaces::ActionPtr(std::move(a));
    };
}
// The checker is passed beside the body and not derived from it, which lets a case name a checker
// that is not the body's hash.
std::function<interfaces::ActionPtr()> K26(const Bytes21& asserting, const Bytes16& checker,
                                           const ChannelChainTransferProveBodyInfo& p) {
    return [=] {
        auto a = std::make_unique<
            Action_26_UnilateralCloseOrRespondChallengePaymentChannelByChannelOnchainAtomicExchange>();
        a->AssertAddress = asserting;
        a->ProveBodyHashChecker = checker;
        a->ChannelChainTransferTargetProveBody = p;
        return interfaces::ActionPtr(std::move(a));
    };
}
// Names no asserting address: what each side gets was settled by the challenge in the record, and
// the claim only needs the lock period to be over.
std::function<interfaces::ActionPtr()> K27() {
    return [] {
        auto a = std::make_unique<Action_27_ClosePaymentChannelByClaimDistribution>();
        a->ChannelId = kId;
        return interfaces::ActionPtr(std::move(a));
    };
}

// One row for all five kinds. There is no set of signers as in the tests of the closes by
// agreement, because the proofs used here travel inside the actions or are stored in the state.
struct Case {
    std::string name;
    bool development;
    uint64_t height;
    std::optional<Channel> channel;  // stored under kId
    // Recorded exchanges by their checker; only the tests of kind 26 fill this in.
    std::vector<std::pair<Bytes16, Chaswap>> chaswaps;
    std::function<interfaces::ActionPtr()> make;
    std::string want;
    Records wrote;  // on success
};

// Every case starts from a root holding the channel and the supply of its opening; a failure writes
// nothing.
void RunCases(const std::vector<Case>& cases, void (*set_development)(bool)) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Called for each row, so a row with the development rules does not change the next one.
        set_development(c.development);
        Records stored;
        // A row without a channel still gets the supply below, so its failure is due to the
        // missing record alone.
        if (c.channel) stored.channels = {{kId, *c.channel}};
        stored.chaswaps = c.chaswaps;
        stored.supply = Supply({{S::kLocatedInChannel, 8}, {S::kChannelOfOpening, 1}});
        // The main address is neither side and no answer for VerifyTargetSigns is set. A rule that
        // asked for one would end with the carrier's refusal text, so the successful rows also
        // show that it is not asked.
        CarrierTransaction trs(testing::TestAddress(9));
        auto action = c.make();
        const Outcome got = Apply(stored, c.height, *action, trs);
        EXPECT_EQ(got.error, c.want);
        EXPECT_EQ(got.writes, Dump(c.want.empty() ? c.wrote : Records{}));
    }
}

// A final close: the two payouts, the closed record, and the supply left after the channel's ㄜ8:248
// and one open channel are taken out of it, with the interest paid and the satoshi given out.
Records Paid(const Amount& left, uint64_t left_sat, const Amount& right, uint64_t right_sat,
             const Channel& record, std::optional<double> interest = std::nullopt) {
    Records r;
    // Nobody has a balance beforehand, so the expected balances are the payouts themselves.
    r.balances = {{L().Address, Bal(left, left_sat)}, {R().Address, Bal(right, right_sat)}};
    r.channels = {{kId, record}};
    std::vector<std::pair<size_t, double>> slots = {{S::kLocatedInChannel, 0}, {S::kChannelOfOpening, 0}};
    if (left_sat + right_sat != 0) {
        // The stored supply has no satoshi, so the slot ends below zero by what was paid: 7 to the
        // left and 3 to the right give -10. With no satoshi paid the slot is left out.
        slots.push_back({S::kLocatedSatoshiInChannel, -static_cast<double>(left_sat + right_sat)});
    }
    // Optional and not a plain 0, so that a close before the first whole period, which does not
    // write this slot, differs from one that writes it.
    if (interest) slots.push_back({S::kChannelInterest, *interest});
    r.supply = Supply(slots);
    return r;
}
// A challenge alone moves no money. The channel record changes, and for kind 26 the exchange
// record too, but no balance and no supply slot may appear among the writes.
Records Updated(const Channel& record, std::vector<std::pair<Bytes16, Chaswap>> chaswaps = {}) {
    Records r;
    r.channels = {{kId, record}};
    r.chaswaps = std::move(chaswaps);
    return r;
}

// The fields are const and built anew for each test; a test that needs a variant works on a copy.
// by_left is built from open and has to stay declared after it.
class ChannelChallenge : public testing::LedgerTest {
  protected:
    // Opened at 100 with 8 coins in all and a lock period of 5,000 blocks, as the claim cases
    // show: a challenge at 1000 expires at 6000.
    const Channel open = Opened(L().Address, Fin("ㄜ5:248"), R().Address, Fin("ㄜ3:248"), 100);
    // The left party challenged by its opening deposit at height 1000.
    const Channel by_left = Challenged(open, 1000, true, Fin("ㄜ5:248"), 0, 0);
    const Bytes21 l = L().Address;
    const Bytes21 r = R().Address;
    const Bytes21 s = Stranger().Address;
    const Amount nothing;
    // -1000 coins written at unit 0, which no field test calls negative, and the rest of the channel's
    // ㄜ8:248: a statement with the two adds up to the locked coins.
    const Amount minus_1000 = testing::AtUnit0(Fin("ㄜ-1:251"));
    const Amount rest_1008 = Fin("ㄜ1,008:248");
    const std::string negative = "Payment channel distribution amount cannot be negative.";
};

// Kind 22 needs no bill: the asserting side claims its own deposit and satoshi under number 0.
// Because an answer needs a higher number, a bill numbered 1 is enough to beat such a challenge.
TEST_F(ChannelChallenge, ByOpeningSplit) {
    // Only the right side locks satoshi, so the 6 recorded in the right's challenge can come from
    // nowhere but its own deposit.
    const Channel with_satoshi = [&] {
        Channel c = open;
        c.RightSatoshi = Sat(6);
        return c;
    }();
    // The last row is open and challenged by an outsider; the two before it show that just status
    // 0 can be challenged this way, so the right side cannot open a second challenge over the
    // left's.
    RunCases(
        {
            {"left asserts its deposit",
             false,
             1000,
             open,
             {},
             K22(l),
             "",
             Updated(Challenged(open, 1000, true, Fin("ㄜ5:248"), 0, 0))},
            {"right asserts its deposit and satoshi",
             false,
             1000,
             with_satoshi,
             {},
             K22(r),
             "",
             Updated(Challenged(with_satoshi, 1000, false, Fin("ㄜ3:248"), 6, 0))},
            {"no record",
             false,
             1000,
             std::nullopt,
             {},
             K22(l),
             "Payment Channel Id <" + kIdHex + "> not find.",
             {}},
            {"already challenged",
             false,
             1000,
             by_left,
             {},
             K22(r),
             "Payment Channel status is not on opening.",
             {}},
            {"closed",
             false,
             1000,
             WithStatus(open, 2),
             {},
             K22(l),
             "Payment Channel status is not on opening.",
             {}},
            {"a stranger",
             false,
             1000,
             open,
             {},
             K22(s),
             "Payment Channel <" + kIdHex + "> address signature verify fail.",
             {}},
        },
        SetDevelopment);
}

// The same action does two jobs, depending on the status of the record. On an open channel it
// starts a challenge with the asserting side's share of the bill; on a challenged one it is the
// answer of the other side, which closes the channel at once and gives the answering side
// everything.
TEST_F(ChannelChallenge, ByBill) {
    // A challenge backed by bill 3. The answers numbered 3 and 2 must both fail, which fixes the
    // rule as strictly greater.
    const Channel by_left_3 = Challenged(open, 1000, true, Fin("ㄜ6:248"), 0, 3);
    // 60 x 10^247 is 6 coins in another form. Together with 2 it has to match the locked 8, and
    // the record keeps the amount as the bill wrote it.
    const Amount six_unnormalised = Raw(247, 1, {60});
    // Rows with two faults fix the order: a closed channel is reported before a strange asserting
    // address, and a wrong right signature before a wrong version. The bills with -1,000 and 1,008
    // coins add up to 8 and so pass the total; they are refused for the negative value whichever
    // side asserts. The answer at 2600 comes one period after the opening, so 8 x 1.0001 = 8.0008
    // coins are paid.
    RunCases(
        {
            {"right challenges with its share and satoshi",
             false,
             1000,
             open,
             {},
             K23(r, Bill(3, Fin("ㄜ6:248"), Fin("ㄜ2:248"), 4)),
             "",
             Updated(Challenged(open, 1000, false, Fin("ㄜ2:248"), 4, 3))},
            {"totals compare in normal form",
             false,
             1000,
             open,
             {},
             K23(l, Bill(3, six_unnormalised, Fin("ㄜ2:248"))),
             "",
             Updated(Challenged(open, 1000, true, six_unnormalised, 0, 3))},
            {"no record",
             false,
             1000,
             open,
             {},
             K23(l, Bill(3, Fin("ㄜ6:248"), Fin("ㄜ2:248"), 0, 1, L(), R(), kUnknownId)),
             "Payment Channel <" + kUnknownId.ToHex() + "> not find.",
             {}},
            {"closed by agreement, before the address",
             false,
             1000,
             WithStatus(open, 2),
             {},
             K23(s, Bill(3, Fin("ㄜ6:248"), Fin("ㄜ2:248"))),
             "Payment Channel <" + kIdHex + "> is closed.",
             {}},
            {"finally closed",
             false,
             1000,
             Final(by_left, nothing),
             {},
             K23(r, Bill(3, Fin("ㄜ6:248"), Fin("ㄜ2:248"))),
             "Payment Channel <" + kIdHex + "> is closed.",
             {}},
            {"a stranger asserts",
             false,
             1000,
             open,
             {},
             K23(s, Bill(3, Fin("ㄜ6:248"), Fin("ㄜ2:248"))),
             "Payment Channel AssertAddress is not match left or right.",
             {}},
            {"left signature by another key",
             false,
             1000,
             open,
             {},
             K23(r, Bill(3, Fin("ㄜ6:248"), Fin("ㄜ2:248"), 0, 1, Stranger(), R())),
             "Left account " + L().AddressReadable + " verify signature fail.",
             {}},
            {"right signature by another key, before the version",
             false,
             1000,
             open,
             {},
             K23(r, Bill(3, Fin("ㄜ6:248"), Fin("ㄜ2:248"), 0, 2, L(), Stranger())),
             "Right account " + R().AddressReadable + " verify signature fail.",
             {}},
            {"another reuse version",
             false,
             1000,
             open,
             {},
             K23(r, Bill(3, Fin("ㄜ6:248"), Fin("ㄜ2:248"), 0, 2)),
             "Payment Channel ReuseVersion is not match, need <1> but got <2>.",
             {}},
            {"more than the channel holds",
             false,
             1000,
             open,
             {},
             K23(r, Bill(3, Fin("ㄜ6:248"), Fin("ㄜ3:248"))),
             "Payment Channel Total Amount is not match, need ㄜ8:248 but got ㄜ9:248.",
             {}},
            {"a bill with a unit-0 balance of negative value",
             false,
             1000,
             open,
             {},
             K23(r, Bill(3, minus_1000, rest_1008)),
             negative,
             {}},
            {"a bill with a unit-0 balance of negative value, asserted",
             false,
             1000,
             open,
             {},
             K23(l, Bill(3, minus_1000, rest_1008)),
             negative,
             {}},

            // Answers to an open challenge.
            {"the other side answers and takes everything",
             false,
             1001,
             by_left,
             {},
             K23(r, Bill(1, Fin("ㄜ6:248"), Fin("ㄜ2:248"))),
             "",
             Paid(nothing, 0, Fin("ㄜ8:248"), 0, Final(by_left, nothing))},
            {"an answer earns the interest",
             false,
             2600,
             by_left,
             {},
             K23(r, Bill(1, Fin("ㄜ6:248"), Fin("ㄜ2:248"))),
             "",
             Paid(nothing, 0, Fin("ㄜ80,008:244"), 0, Final(by_left, nothing), Mei("ㄜ80,008:244") - 8)},
            {"the left answers the right and takes the satoshi",
             false,
             1001,
             [&] {
                 // The left side locked 5 satoshi, and the bill used for the answer states none.
                 // The expected payout is still 5, so an answer pays out what the channel holds
                 // and not what the bill says.
                 Channel c = Challenged(open, 1000, false, Fin("ㄜ3:248"), 0, 0);
                 c.LeftSatoshi = Sat(5);
                 return c;
             }(),
             {},
             K23(l, Bill(1, Fin("ㄜ6:248"), Fin("ㄜ2:248"))),
             "",
             Paid(Fin("ㄜ8:248"), 5, nothing, 0,
                  [&] {
                      // The expected record is built from the same challenge as the stored one,
                      // with the full 8 coins and 5 satoshi as the left share. The locked satoshi
                      // are set again because this copy starts from the plain open channel.
                      Channel c =
                          Final(Challenged(open, 1000, false, Fin("ㄜ3:248"), 0, 0), Fin("ㄜ8:248"), 5);
                      c.LeftSatoshi = Sat(5);
                      return c;
                  }())},
            {"the challenger answers itself",
             false,
             1001,
             by_left,
             {},
             K23(l, Bill(1, Fin("ㄜ6:248"), Fin("ㄜ2:248"))),
             "The arbitration request and the response cannot be the same address",
             {}},
            {"an equal number",
             false,
             1001,
             by_left_3,
             {},
             K23(r, Bill(3, Fin("ㄜ6:248"), Fin("ㄜ2:248"))),
             "Payment Channel BillAutoNumber must more than 3.",
             {}},
            {"a lower number",
             false,
             1001,
             by_left_3,
             {},
             K23(r, Bill(2, Fin("ㄜ6:248"), Fin("ㄜ2:248"))),
             "Payment Channel BillAutoNumber must more than 3.",
             {}},
            {"an answer with a unit-0 balance of negative value",
             false,
             1001,
             by_left,
             {},
             K23(r, Bill(1, rest_1008, minus_1000)),
             negative,
             {}},
            {"an unknown status",
             false,
             1001,
             WithStatus(open, 4),
             {},
             K23(r, Bill(1, Fin("ㄜ6:248"), Fin("ㄜ2:248"))),
             "Payment Channel <" + kIdHex + "> status error.",
             {}},
        },
        SetDevelopment);
}

// Kind 24 proves a balance through a transfer that may run over several channels: the form lists a
// half hash for each, and the body that matches one of them gives the balances for this channel.
TEST_F(ChannelChallenge, ByTransferForm) {
    const ChannelChainTransferProveBodyInfo body = Body(2, Fin("ㄜ7:248"), Fin("ㄜ1:248"));
    // Taken from the body used in the rows, so form and body fit together; a change to the body
    // needs a new checker.
    const Bytes16 checker = body.GetSignStuffHashHalfChecker();
    // The body's checker stands second, behind that of some other channel, so the search must go
    // through the whole list and not stop at the first entry.
    const OffChainFormPaymentChannelTransfer signed_by_both =
        Form({Id(0x33), checker}, {&L(), &R()}, {&L(), &R()});
    // The right side asserts the -1,000 coins itself here, while the left's 1,008 makes the total
    // come to the locked 8, so the total check does not stop it.
    const ChannelChainTransferProveBodyInfo negative_body = Body(2, rest_1008, minus_1000);
    // Different balances give a different hash, so this body needs its own checker; with the first
    // one the row would fail as not listed.
    const Bytes16 negative_checker = negative_body.GetSignStuffHashHalfChecker();
    // The successful answer has a third signer and lists the right before the left, so neither
    // extra signers nor their order matter as long as both channel sides are among them. In the
    // row without a record the body is not on the form's list either, which shows that the channel
    // is looked up before the list.
    RunCases(
        {
            {"right challenges with a listed body",
             false,
             1000,
             open,
             {},
             K24(r, signed_by_both, body),
             "",
             Updated(Challenged(open, 1000, false, Fin("ㄜ1:248"), 0, 2))},
            {"right answers with a newer body",
             false,
             1001,
             by_left,
             {},
             K24(r, Form({checker}, {&Stranger(), &R(), &L()}, {&Stranger(), &R(), &L()}), body),
             "",
             Paid(nothing, 0, Fin("ㄜ8:248"), 0, Final(by_left, nothing))},
            {"no record",
             false,
             1000,
             open,
             {},
             K24(r, signed_by_both, Body(2, Fin("ㄜ7:248"), Fin("ㄜ1:248"), kUnknownId)),
             "Payment Channel <" + kUnknownId.ToHex() + "> not find.",
             {}},
            {"the body is not listed",
             false,
             1000,
             open,
             {},
             K24(r, Form({Id(0x33)}, {&L(), &R()}, {&L(), &R()}), body),
             "ChannelChainTransferTargetProveBody hash <" + checker.ToHex() + "> not find.",
             {}},
            {"signed by only one channel address",
             false,
             1000,
             open,
             {},
             K24(r, Form({checker}, {&L(), &Stranger()}, {&L(), &Stranger()}), body),
             "Channel signature address is missing.",
             {}},
            {"the right's place signed by another key",
             false,
             1000,
             open,
             {},
             K24(r, Form({checker}, {&L(), &R()}, {&L(), &Stranger()}), body),
             "Address not match, need " + R().AddressReadable + " nut got " + Stranger().AddressReadable +
                 ".",
             {}},
            {"a body with a unit-0 balance of negative value",
             false,
             1000,
             open,
             {},
             K24(r, Form({negative_checker}, {&L(), &R()}, {&L(), &R()}), negative_body),
             negative,
             {}},
            {"finally closed",
             false,
             1000,
             Final(by_left, nothing),
             {},
             K24(r, signed_by_both, body),
             "Payment Channel <" + kIdHex + "> is closed.",
             {}},
        },
        SetDevelopment);
}

// Kind 26 takes its proof from an exchange already recorded in the state. No signatures come with
// the action; the recorded addresses must include both sides of the channel.
TEST_F(ChannelChallenge, ByRecordedExchange) {
    const ChannelChainTransferProveBodyInfo body = Body(2, Fin("ㄜ7:248"), Fin("ㄜ1:248"));
    const Bytes16 checker = body.GetSignStuffHashHalfChecker();
    // Holds an outsider and names the right before the left, and is still accepted: both sides
    // have to be present, in whatever order.
    const std::vector<std::pair<Bytes16, Chaswap>> recorded = {{checker, Exchange({s, r, l}, false)}};
    // A record counts once: success writes it back as used, along with the challenge, and a used
    // one is refused. The row without a channel passes a checker that belongs to another body, so
    // the channel is looked up before the checker is compared. When the checker is wrong, the
    // error names the hash of the body and not the one passed in.
    RunCases(
        {
            {"switch off", false, 1000, open, recorded, K26(r, checker, body), "mainnet not yet", {}},
            {"right challenges and uses the record", true, 1000, open, recorded, K26(r, checker, body), "",
             Updated(Challenged(open, 1000, false, Fin("ㄜ1:248"), 0, 2),
                     {{checker, Exchange({s, r, l}, true)}})},
            {"no record",
             true,
             1000,
             open,
             recorded,
             K26(r, checker, Body(2, Fin("ㄜ7:248"), Fin("ㄜ1:248"), kUnknownId)),
             "Payment Channel <" + kUnknownId.ToHex() + "> not find.",
             {}},
            {"another checker names the body's own",
             true,
             1000,
             open,
             recorded,
             K26(r, Id(0x44), body),
             "ChannelChainTransferTargetProveBody hash <" + checker.ToHex() + "> not find.",
             {}},
            {"no exchange recorded",
             true,
             1000,
             open,
             {},
             K26(r, checker, body),
             "Chaswap tranfer <" + checker.ToHex() + "> not find.",
             {}},
            {"the exchange already used",
             true,
             1000,
             open,
             {{checker, Exchange({l, r}, true)}},
             K26(r, checker, body),
             "Chaswap tranfer <" + checker.ToHex() + "> already be used.",
             {}},
            {"the exchange lacks the right address",
             true,
             1000,
             open,
             {{checker, Exchange({l, s}, false)}},
             K26(r, checker, body),
             "Chaswap tranfer signature error.",
             {}},
        },
        SetDevelopment);
}

// Kind 27 ends a challenge nobody answered. The asserted share goes to the side that challenged
// and the rest of the locked coins to the other; the claim is open from the block after the lock
// period, not at its last block.
TEST_F(ChannelChallenge, Claim) {
    // The right side claims 5 satoshi from a channel that holds none. Without a check the rest for
    // the left would be 0 - 5, which wraps round in an unsigned number.
    const Channel by_right_over = Challenged(open, 1000, false, Fin("ㄜ3:248"), 5, 7);
    Channel with_satoshi = open;
    with_satoshi.LeftSatoshi = Sat(4);
    with_satoshi.RightSatoshi = Sat(6);
    // Asserts more satoshi than the left put in, 7 against 4, which is allowed while it stays
    // within the channel's 4 + 6 = 10. The right side gets the other 3, and of the coins 8 - 6 =
    // 2.
    const Channel by_left_satoshi = Challenged(with_satoshi, 1000, true, Fin("ㄜ6:248"), 7, 2);
    // The lock period of 20 blocks is stored in the channel, so the challenge at 1000 expires at
    // 1020 and can be claimed at 1021. That is 921 blocks after the opening, too few for interest.
    const Channel short_lock =
        Challenged(Opened(l, Fin("ㄜ5:248"), r, Fin("ㄜ3:248"), 100, 20), 1000, true, Fin("ㄜ5:248"), 0, 0);
    // Opened above 200000, so a claim within 10000 blocks of the opening earns no interest; the asserted
    // share or the rest of it is a unit-0 amount of negative value.
    const Channel late = Opened(l, Fin("ㄜ5:248"), r, Fin("ㄜ3:248"), 200100);
    // Claimed at 206001, the first block after 201000 + 5000, and 5,901 blocks after the opening.
    // Under the rule for earlier channels that would be two interest periods, under the later rule
    // it is none, so the refusal cannot come from the interest calculation.
    const Channel asserted_negative = Challenged(late, 201000, true, minus_1000, 0, 3);
    // The rest, the locked coins less the asserted share, comes out at unit 0 only for a value without a
    // trailing decimal zero: -101 base units here.
    const Amount asserted_over = fields::NewAmountByBigInt(Fin("ㄜ8:248").GetValue() + 101).value();
    // The right side challenges, so it is the left that would receive the negative rest; the
    // previous record puts the negative amount on the challenger.
    const Channel rest_negative = Challenged(late, 201000, false, asserted_over, 0, 3);
    // From the opening at 100 to the claim at 6001 two periods of 2,500 blocks have passed, so 5
    // coins become 5 x 1.0001 x 1.0001 = 5.00100005, or ㄜ500,100,005:240, and 3 become 3.00060003.
    // The closed record still shows the left share as 5, without interest. A finally closed
    // channel counts as not challenged, so a second claim is refused.
    RunCases(
        {
            {"at the end of the lock period",
             false,
             6000,
             by_left,
             {},
             K27(),
             "Payment Channel Challenging expire is 6000.",
             {}},
            {"a block later, each side with interest",
             false,
             6001,
             by_left,
             {},
             K27(),
             "",
             Paid(Fin("ㄜ500,100,005:240"), 0, Fin("ㄜ300,060,003:240"), 0, Final(by_left, Fin("ㄜ5:248")),
                  Mei("ㄜ500,100,005:240") + Mei("ㄜ300,060,003:240") - 8)},
            {"development lock period: at its end",
             true,
             1020,
             short_lock,
             {},
             K27(),
             "Payment Channel Challenging expire is 1020.",
             {}},
            {"development lock period: a block later",
             true,
             1021,
             short_lock,
             {},
             K27(),
             "",
             Paid(Fin("ㄜ5:248"), 0, Fin("ㄜ3:248"), 0, Final(short_lock, Fin("ㄜ5:248")))},
            {"the asserted satoshi and the rest",
             false,
             6001,
             by_left_satoshi,
             {},
             K27(),
             "",
             Paid(Fin("ㄜ600,120,006:240"), 7, Fin("ㄜ200,040,002:240"), 3,
                  Final(by_left_satoshi, Fin("ㄜ6:248"), 7),
                  Mei("ㄜ600,120,006:240") + Mei("ㄜ200,040,002:240") - 8)},
            {"an asserted unit-0 share of negative value before a period",
             false,
             206001,
             asserted_negative,
             {},
             K27(),
             negative,
             {}},
            {"the rest a unit-0 share of negative value before a period",
             false,
             206001,
             rest_negative,
             {},
             K27(),
             negative,
             {}},
            {"more satoshi than the channel holds",
             false,
             6001,
             by_right_over,
             {},
             K27(),
             "Payment Channel assert satoshi 5 cannot more than total satoshi 0.",
             {}},
            {"no record",
             false,
             6001,
             std::nullopt,
             {},
             K27(),
             "Payment Channel Id <" + kIdHex + "> not find.",
             {}},
            {"not challenged",
             false,
             6001,
             open,
             {},
             K27(),
             "Payment Channel status is not on challenging.",
             {}},
            {"finally closed",
             false,
             6001,
             Final(by_left, nothing),
             {},
             K27(),
             "Payment Channel status is not on challenging.",
             {}},
        },
        SetDevelopment);
}

}  // namespace
}  // namespace tevrin::core::actions
