// The channel opening and the three closes by agreement: their checks in order, the close procedure with
// its interest, and every record and supply slot they write.
#include "core/actions/channel_actions.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "carrier_transaction.hpp"
#include "channel_fixture.hpp"
#include "support/keys.hpp"
#include "support/ledger_test.hpp"

namespace tevrin::core::actions {
namespace {

using namespace testing::channels;  // NOLINT: the fixture's vocabulary
using testing::CarrierTransaction;
using testing::NoBalanceForUnknown;
using testing::TestAddress;
using S = stores::TotalSupply;

// The two channel sides, an address that is no side of the usual channel, and the carrier's main
// address. Keeping kMain apart from both sides means a close cannot pass just because the main
// address signed: one kind 3 case signs with kLeft and kMain and must still fail.
const Bytes21 kLeft = TestAddress(1);
const Bytes21 kRight = TestAddress(2);
const Bytes21 kOther = TestAddress(3);
const Bytes21 kMain = TestAddress(4);
// Sixteen bytes of 0x11, so its hex is thirty-two 1 digits. The id format cases rely on this when
// they spell the expected text as 00 and thirty 1 digits.
const Bytes16 kId = Id(0x11);
const std::string kIdHex = kId.ToHex();
// With 11 added this wraps round to 10, which is exactly what one channel below has locked; a
// check of the wrapped sum alone would let that split through.
constexpr uint64_t kMaxSatoshi = std::numeric_limits<uint64_t>::max();

// A channel closed as the close procedure leaves it.
Channel Closed(Channel c, uint8_t status, const Amount& left_distribution, uint64_t left_satoshi = 0) {
    // The channel comes in by value, so the caller's record stays as it was and can be used both
    // as the stored state and as the base of the expected one. Challenge fields are left in place,
    // because a close is expected to keep them.
    c.Status = status;
    c.LeftFinalDistributionAmount = left_distribution;
    // A share of 0 satoshi becomes the empty form rather than Of(0), so an expected record for a
    // close without satoshi carries an empty field.
    c.LeftFinalDistributionSatoshi =
        left_satoshi != 0 ? fields::SatoshiVariation::Of(left_satoshi) : fields::SatoshiVariation::Empty();
    return c;
}
// Sets the satoshi locked by each side on a copy; 0 gives the empty form, as in Closed.
Channel WithSatoshi(Channel c, uint64_t left, uint64_t right) {
    c.LeftSatoshi = left != 0 ? fields::SatoshiVariation::Of(left) : fields::SatoshiVariation::Empty();
    c.RightSatoshi = right != 0 ? fields::SatoshiVariation::Of(right) : fields::SatoshiVariation::Empty();
    return c;
}
// Changes the status byte and nothing else. A channel given status 1 this way has no challenge
// data, which is enough for cases that must stop at the status check, but not for a case that goes
// on to read the challenge.
Channel WithStatus(Channel c, uint8_t status) {
    c.Status = status;
    return c;
}

class ChannelOpenClose : public testing::LedgerTest {};

// Each case starts from one valid opening, spoils or keeps it with a single change, and compares
// both the exact error text and the writes. Cases that break two rules at once fix the order of
// the checks, so moving a check in the action shows up here even when each check still works by
// itself.
TEST_F(ChannelOpenClose, Opening) {
    struct Case {
        std::string name;
        bool development;
        Records stored;
        std::function<void(Action_2_OpenPaymentChannel&)> change;  // of the good action below
        // An empty text means success; the loop then compares the writes with the record set
        // below, and otherwise expects no writes at all.
        std::string want;
        Records wrote;  // on success
    };
    // The right side also holds 9 satoshi, which the opening must leave alone: they appear again
    // in the balances expected afterwards.
    const Records funded = {{{kLeft, Bal(Fin("ㄜ9:248"))}, {kRight, Bal(Fin("ㄜ4:248"), 9)}}};
    // Adds a stored channel to the funded balances, so a refused case cannot be blamed on missing
    // coins.
    auto with_channel = [&](const Channel& c) {
        Records r = funded;
        r.channels = {{kId, c}};
        return r;
    };
    // Opened at height 50 with other amounts than the new opening, so any field carried over from
    // the old record into the reopened one would differ from what is expected.
    const Channel closed =
        Closed(Opened(kLeft, Fin("ㄜ1:248"), kRight, Fin("ㄜ1:248"), 50), 2, Fin("ㄜ1:248"));
    // A record that was challenged and then closed by agreement. The status has to be set after
    // SetChallenging, which itself moves the channel to challenged. The challenge data stays
    // behind, and the reopening has to drop it.
    Channel challenged_closed = closed;
    challenged_closed.SetChallenging(60, true, Fin("ㄜ1:248"), 0, 0);
    challenged_closed.Status = stores::ChannelStatusAgreementClosed;
    // The height 1000 is the one the loop applies the action at, since the record keeps its
    // opening height.
    const Channel opened = Opened(kLeft, Fin("ㄜ5:248"), kRight, Fin("ㄜ3:248"), 1000);
    // Reopening gives the same record as a first opening except for the version, which goes from 1
    // to 2. Bills signed for the earlier use of the id carry the old version.
    Channel reopened = opened;
    reopened.ReuseVersion = 2;
    // Left 9 - 5 = 4 coins, right 4 - 3 = 1 coin, with the right's 9 satoshi unchanged.
    const Records paid = {{{kLeft, Bal(Fin("ㄜ4:248"))}, {kRight, Bal(Fin("ㄜ1:248"), 9)}}};
    auto wrote = [&](const Channel& c) {
        Records r = paid;
        r.channels = {{kId, c}};
        // The stored state has no supply record, so the slots count from zero: 5 + 3 = 8 coins
        // locked and one channel open. A reopening adds the same amounts, as the earlier close is
        // not part of the stored state.
        r.supply = Supply({{S::kLocatedInChannel, 8}, {S::kChannelOfOpening, 1}});
        return r;
    };
    const std::string not_positive =
        "Action_2_OpenPaymentChannel Payment Channel create error: left or right Amount is not positive.";
    const std::string too_long = "Payment Channel create error: left or right Amount bytes too long.";
    // The numeral is 2^32 = 4,294,967,296, the smallest that needs five bytes. At unit 244 it is
    // worth about 429,497 coins, more than either side owns, so getting the length error also
    // shows that the length is checked before the balance.
    const Amount five_bytes = Raw(244, 5, {0x01, 0, 0, 0, 0});
    // The id format rule looks at both ends of the id, so one id is made with a zero first byte
    // and one with a zero last byte, the rest staying nonzero.
    Bytes16 first_zero = kId;
    first_zero.bytes.front() = 0;
    Bytes16 last_zero = kId;
    last_zero.bytes.back() = 0;
    // The status of a stored record decides first: only 2 with the same two addresses in the same
    // places lets the id be used again, while 0, 1 and 3 are refused, 0 and 3 with texts of their
    // own. The id format comes after that lookup, as the all-zero id with an open record shows.
    const std::vector<Case> cases = {
        {"opens", false, funded, [](auto&) {}, "", wrote(opened)},
        {"development lock period", true, funded, [](auto&) {}, "",
         wrote(Opened(kLeft, Fin("ㄜ5:248"), kRight, Fin("ㄜ3:248"), 1000, 20))},
        {"reopens a channel closed by agreement with a fresh record", false, with_channel(challenged_closed),
         [](auto&) {}, "", wrote(reopened)},
        {"closed with the addresses swapped",
         false,
         with_channel(closed),
         [](auto& a) { std::swap(a.LeftAddress, a.RightAddress); },
         "Payment Channel Id <" + kIdHex + "> already exist.",
         {}},
        {"finally closed",
         false,
         with_channel(WithStatus(closed, 3)),
         [](auto&) {},
         "Payment Channel Id <" + kIdHex + "> finally arbitration closed.",
         {}},
        {"open",
         false,
         with_channel(WithStatus(closed, 0)),
         [](auto&) {},
         "Payment Channel Id <" + kIdHex + "> is opening.",
         {}},
        {"challenged",
         false,
         with_channel(WithStatus(closed, 1)),
         [](auto&) {},
         "Payment Channel Id <" + kIdHex + "> already exist.",
         {}},
        {"existing record comes before the id format",
         false,
         {{}, {{Id(0), WithStatus(closed, 0)}}, {}, {}},
         [](auto& a) { a.ChannelId = Id(0); },
         "Payment Channel Id <" + Id(0).ToHex() + "> is opening.",
         {}},
        {"first id byte 0",
         false,
         funded,
         [&](auto& a) { a.ChannelId = first_zero; },
         "Payment Channel Id <00" + std::string(30, '1') + "> format error.",
         {}},
        {"last id byte 0",
         false,
         funded,
         [&](auto& a) { a.ChannelId = last_zero; },
         "Payment Channel Id <" + std::string(30, '1') + "00> format error.",
         {}},
        {"one address on both sides",
         false,
         funded,
         [](auto& a) { a.RightAddress = a.LeftAddress; },
         "Left address cannot equal with right address.",
         {}},
        {"five-byte left numeral", false, funded, [&](auto& a) { a.LeftAmount = five_bytes; }, too_long, {}},
        {"five-byte right numeral",
         false,
         funded,
         [&](auto& a) { a.RightAmount = five_bytes; },
         too_long,
         {}},
        {"long comes before not positive",
         false,
         funded,
         [&](auto& a) {
             // This amount breaks two rules, with five bytes and unit 0. A short amount at unit 0
             // gets the not positive text in the next case, so the text expected here proves that
             // the length of the numeral is looked at first.
             a.LeftAmount = Raw(0, 5, {1, 0, 0, 0, 0});
         },
         too_long,
         {}},
        {"left unit 0", false, funded, [](auto& a) { a.LeftAmount = Raw(0, 1, {5}); }, not_positive, {}},
        {"right negative", false, funded, [](auto& a) { a.RightAmount = Fin("ㄜ-3:248"); }, not_positive, {}},
        {"left too poor",
         false,
         funded,
         [](auto& a) { a.LeftAmount = Fin("ㄜ11:248"); },
         "Action_2_OpenPaymentChannel Address " + kLeft.ToReadable() +
             " Balance is not enough. need ㄜ11:248 but got ㄜ9:248",
         {}},
        {"right too poor",
         false,
         funded,
         [](auto& a) { a.RightAmount = Fin("ㄜ5:248"); },
         "Action_2_OpenPaymentChannel Address " + kRight.ToReadable() +
             " Balance is not enough. need ㄜ5:248 but got ㄜ4:248",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set for each case, both ways, so that the short lock period of the development case does
        // not reach the cases after it.
        SetDevelopment(c.development);
        Action_2_OpenPaymentChannel action;
        action.ChannelId = kId;
        action.LeftAddress = kLeft;
        action.LeftAmount = Fin("ㄜ5:248");
        action.RightAddress = kRight;
        action.RightAmount = Fin("ㄜ3:248");
        // The change runs last, on the completed action, so a case can swap or copy fields that
        // already hold their good values.
        c.change(action);
        // No answer for VerifyTargetSigns is set. If the opening asked its transaction for
        // signatures that way, it would get the carrier's refusal and not the expected outcome.
        CarrierTransaction trs(kMain);
        const Outcome got = Apply(c.stored, 1000, action, trs);
        EXPECT_EQ(got.error, c.want);
        EXPECT_EQ(got.writes, Dump(c.want.empty() ? c.wrote : Records{}));
    }
}

// A state that answers an unknown address with no record at all meets the opening's own texts.
TEST_F(ChannelOpenClose, OpeningWithoutBalanceRecords) {
    // The first address of each pair is the one that does get a balance, and the expected text
    // names the other. The two sides have different wordings for a missing record, so each needs
    // its own case.
    const std::vector<std::pair<Bytes21, std::string>> cases = {
        {kRight, "Action_2_OpenPaymentChannel Address " + kLeft.ToReadable() + " Balance cannot empty."},
        {kLeft, "Address " + kRight.ToReadable() + " Balance is not enough."},
    };
    for (const auto& [funded, want] : cases) {
        SCOPED_TRACE(want);
        NoBalanceForUnknown state;
        // 10 coins cover either share, so the funded side passes and the failure has to come from
        // the side without a record.
        ASSERT_FALSE(state.BalanceSet(funded, Bal(Fin("ㄜ10:248"))).failed());
        // Taken after the setup write, so the comparison below sees only what the action itself
        // added.
        const testing::StateDump before = state.OwnWrites();
        Action_2_OpenPaymentChannel action;
        action.ChannelId = kId;
        action.LeftAddress = kLeft;
        action.LeftAmount = Fin("ㄜ5:248");
        action.RightAddress = kRight;
        action.RightAmount = Fin("ㄜ3:248");
        CarrierTransaction trs(kMain);
        // This test calls WriteinChainState directly on its own state, so it ties the action to
        // its carrier first, as ApplyAlone does.
        action.SetBelongTransaction(&trs);
        EXPECT_EQ(action.WriteinChainState(state).text(), want);
        EXPECT_EQ(state.OwnWrites(), before);
    }
}

// Covers kind 3 (each side its deposit), kind 12 (a stated split) and kind 21 (a stated left
// share). Most cases close at 2599, which is 2,499 blocks after the opening at 100 and one short
// of an interest period, so payouts are plain sums.
TEST_F(ChannelOpenClose, ClosesByAgreement) {
    struct Case {
        std::string name;
        bool development;
        uint64_t height;
        std::optional<Channel> channel;  // stored under kId
        // A factory instead of a ready action, because an ActionPtr is owned by whoever holds it
        // and the table must stay copyable.
        std::function<interfaces::ActionPtr()> make;
        std::set<Bytes21> signers;  // of the carrying transaction
        std::string sign_error;     // a missing signature's error; false without one when empty
        std::string want;
        Records wrote;              // on success
        // The satoshi totals of kind 12 are compared after coins have been paid into the layer, so
        // that failure leaves writes behind. Its case sets this flag, and the loop then checks the
        // error alone.
        bool writes_first = false;  // the failure comes after the payouts were written
    };
    const Channel open = Opened(kLeft, Fin("ㄜ5:248"), kRight, Fin("ㄜ3:248"), 100);
    // A challenge from the right side is running. Agreement still closes the channel, and the
    // expected record keeps the challenge data while its status becomes 2.
    Channel challenged = open;
    challenged.SetChallenging(500, false, Fin("ㄜ3:248"), 0, 4);
    const std::set<Bytes21> both = {kLeft, kRight};

    // Kind 3 carries just the channel id; addresses and shares come from the stored record, so
    // there is nothing else to set.
    auto k3 = [] {
        return [] {
            auto a = std::make_unique<Action_3_ClosePaymentChannel>();
            a->ChannelId = kId;
            return interfaces::ActionPtr(std::move(a));
        };
    };
    // Captures by value, since the parameters are gone by the time the loop calls the factory. The
    // last two parameters exist for the cases where an address does not match the record.
    auto k12 = [](Amount left, uint64_t left_sat, Amount right, uint64_t right_sat, Bytes21 l = kLeft,
                  Bytes21 r = kRight) {
        return [=] {
            auto a = std::make_unique<Action_12_ClosePaymentChannelBySetupAmount>();
            a->ChannelId = kId;
            a->LeftAddress = l;
            a->LeftAmount = left;
            a->LeftSatoshi =
                left_sat ? fields::SatoshiVariation::Of(left_sat) : fields::SatoshiVariation::Empty();
            a->RightAddress = r;
            a->RightAmount = right;
            a->RightSatoshi =
                right_sat ? fields::SatoshiVariation::Of(right_sat) : fields::SatoshiVariation::Empty();
            return interfaces::ActionPtr(std::move(a));
        };
    };
    // Only the left coins are stated. The right side gets what is left of the locked coins, so
    // with ㄜ8:248 locked and an empty left share it receives all 8.
    auto k21 = [](Amount left) {
        return [=] {
            auto a = std::make_unique<Action_21_ClosePaymentChannelBySetupOnlyLeftAmount>();
            a->ChannelId = kId;
            a->LeftAmount = left;
            return interfaces::ActionPtr(std::move(a));
        };
    };
    // Payouts to the two sides (the left already holds ㄜ1:248), the closed record and the supply left
    // after the channel's ㄜ8:248 and one open channel are taken out of it.
    auto closed = [&](Amount left_coins, uint64_t left_sat, Amount right_coins, uint64_t right_sat,
                      const Channel& record, double satoshi_out = 0) {
        Records r;
        r.balances = {{kLeft, Bal(left_coins, left_sat)}, {kRight, Bal(right_coins, right_sat)}};
        r.channels = {{kId, record}};
        // The stored supply has 8 coins and one open channel, and the close takes out exactly
        // these, so both slots are expected at 0 and still listed.
        std::vector<std::pair<size_t, double>> slots = {{S::kLocatedInChannel, 0}, {S::kChannelOfOpening, 0}};
        // The stored supply holds no satoshi, even for channels that lock some, so paying out 9
        // satoshi brings this slot to -9. It is left out when the channel had none.
        if (satoshi_out != 0) slots.push_back({S::kLocatedSatoshiInChannel, -satoshi_out});
        r.supply = Supply(slots);
        return r;
    };
    const std::string not_found = "Payment Channel Id <" + kIdHex + "> not find.";
    const std::string be_closed = "Payment Channel <" + kIdHex + "> is be closed.";
    const std::string not_signed = "Payment Channel <" + kIdHex + "> address signature verify fail.";
    const std::string negative = "Payment channel distribution amount cannot be negative.";
    const Amount five_bytes = Raw(236, 5, {0xE8, 0xD4, 0xA5, 0x10, 0x00});  // 10^12 x 10^236 = ㄜ1:248
    const Amount nothing;
    // -1000 coins written at unit 0: no field test calls it negative, but its value is. With the rest of
    // the locked ㄜ8:248 as the other share the two add up, and both payouts fit the stored form.
    const Amount minus_1000 = testing::AtUnit0(Fin("ㄜ-1:251"));
    const Amount rest_1008 = Fin("ㄜ1,008:248");

    // Two orders are fixed here: kind 3 refuses a closed channel before it asks for signatures,
    // and kind 21 asks for signatures before it judges the share. In the kind 12 success case 20 x
    // 10^247 equals 2 coins, so the left ends with 1 + 2 = 3, while the record keeps the share in
    // the form it was given.
    const std::vector<Case> cases = {
        // Kind 3: each side its locked coins and satoshi.
        {"3 closes", false, 2599, open, k3(), both, "", "",
         closed(Fin("ㄜ6:248"), 0, Fin("ㄜ3:248"), 0, Closed(open, 2, Fin("ㄜ5:248")))},
        {"3 closes a challenged channel", false, 2599, challenged, k3(), both, "", "",
         closed(Fin("ㄜ6:248"), 0, Fin("ㄜ3:248"), 0, Closed(challenged, 2, Fin("ㄜ5:248")))},
        {"3 gives back the locked satoshi", false, 2599, WithSatoshi(open, 7, 2), k3(), both, "", "",
         closed(Fin("ㄜ6:248"), 7, Fin("ㄜ3:248"), 2, Closed(WithSatoshi(open, 7, 2), 2, Fin("ㄜ5:248"), 7),
                9)},
        {"3 without a record", false, 2599, std::nullopt, k3(), both, "", not_found, {}},
        {"3 closed by agreement, before the signatures",
         false,
         2599,
         WithStatus(open, 2),
         k3(),
         {},
         "",
         be_closed,
         {}},
        {"3 finally closed", false, 2599, WithStatus(open, 3), k3(), both, "", be_closed, {}},
        {"3 signed by the left only", false, 2599, open, k3(), {kLeft, kMain}, "", not_signed, {}},
        {"3 the transaction's own error",
         false,
         2599,
         open,
         k3(),
         {kLeft},
         "right sign missing",
         "right sign missing",
         {}},

        // Kind 12: any split with the locked totals.
        {"12 switch off",
         false,
         2599,
         open,
         k12(Fin("ㄜ2:248"), 0, Fin("ㄜ6:248"), 0),
         {},
         "",
         "mainnet not yet",
         {}},
        {"12 splits coins and satoshi, unnormalised amounts add up",
         true,
         2599,
         WithSatoshi(open, 4, 6),
         k12(Raw(247, 1, {20}), 9, Fin("ㄜ6:248"), 1),
         {},
         "",
         "",
         closed(Fin("ㄜ3:248"), 9, Fin("ㄜ6:248"), 1,
                Closed(WithSatoshi(open, 4, 6), 2, Raw(247, 1, {20}), 9), 10)},
        {"12 without a record",
         true,
         2599,
         std::nullopt,
         k12(Fin("ㄜ2:248"), 0, Fin("ㄜ6:248"), 0),
         {},
         "",
         not_found,
         {}},
        {"12 another left address names the right one",
         true,
         2599,
         open,
         k12(Fin("ㄜ2:248"), 0, Fin("ㄜ6:248"), 0, kOther, kRight),
         {},
         "",
         "Payment Channel <" + kRight.ToReadable() + "> address not match.",
         {}},
        {"12 another right address",
         true,
         2599,
         open,
         k12(Fin("ㄜ2:248"), 0, Fin("ㄜ6:248"), 0, kLeft, kOther),
         {},
         "",
         "Payment Channel <" + kOther.ToReadable() + "> address not match.",
         {}},
        {"12 closed",
         true,
         2599,
         WithStatus(open, 3),
         k12(Fin("ㄜ2:248"), 0, Fin("ㄜ6:248"), 0),
         {},
         "",
         be_closed,
         {}},
        {"12 negative share",
         true,
         2599,
         open,
         k12(Fin("ㄜ-2:248"), 0, Fin("ㄜ10:248"), 0),
         {},
         "",
         negative,
         {}},
        {"12 coins that do not add up",
         true,
         2599,
         open,
         k12(Fin("ㄜ2:248"), 0, Fin("ㄜ5:248"), 0),
         {},
         "",
         "TVR distribution amount must equal with lock in.",
         {}},
        {"12 satoshi that do not add up",
         true,
         2599,
         WithSatoshi(open, 4, 6),
         k12(Fin("ㄜ2:248"), 4, Fin("ㄜ6:248"), 5),
         {},
         "",
         "SAT distribution error: need total 10 SAT but got 9 (left: 4, right: 5).",
         {},
         true},
        {"12 satoshi wrapping round to nothing",
         true,
         2599,
         open,
         k12(Fin("ㄜ2:248"), uint64_t{1} << 63, Fin("ㄜ6:248"), uint64_t{1} << 63),
         {},
         "",
         "SAT distribution error: left 9223372036854775808 SAT plus right 9223372036854775808 SAT overflow.",
         {}},
        {"12 satoshi wrapping round to the channel's",
         true,
         2599,
         WithSatoshi(open, 10, 0),
         k12(Fin("ㄜ2:248"), kMaxSatoshi, Fin("ㄜ6:248"), 11),
         {},
         "",
         "SAT distribution error: left 18446744073709551615 SAT plus right 11 SAT overflow.",
         {}},
        // Shares are judged by their value: a unit-0 share of negative value is refused before anything
        // is paid, with or without a whole interest period.
        {"12 a unit-0 share of negative value after a period",
         true,
         2600,
         Opened(kOther, Fin("ㄜ1:1"), kRight, Fin("ㄜ1:1"), 100),
         k12(Raw(0, -1, {100}), 0, Fin("ㄜ12:1"), 0, kOther, kRight),
         {},
         "",
         negative,
         {}},
        {"12 a unit-0 left share of negative value before a period",
         true,
         2599,
         open,
         k12(minus_1000, 0, rest_1008, 0),
         {},
         "",
         negative,
         {}},
        {"12 a unit-0 right share of negative value before a period",
         true,
         2599,
         open,
         k12(rest_1008, 0, minus_1000, 0),
         {},
         "",
         negative,
         {}},
        {"12 a unit-0 share of value 0",
         true,
         2599,
         open,
         k12(Raw(0, -1, {0}), 0, Fin("ㄜ8:248"), 0),
         {},
         "",
         "",
         closed(Fin("ㄜ1:248"), 0, Fin("ㄜ8:248"), 0, Closed(open, 2, Raw(0, -1, {0})))},

        // Kind 21: the left share, the right side the rest and every satoshi.
        {"21 left takes all, right every satoshi", false, 2599, WithSatoshi(open, 3, 4), k21(Fin("ㄜ8:248")),
         both, "", "",
         closed(Fin("ㄜ9:248"), 0, nothing, 7, Closed(WithSatoshi(open, 3, 4), 2, Fin("ㄜ8:248")), 7)},
        {"21 an empty left share", false, 2599, open, k21(nothing), both, "", "",
         closed(Fin("ㄜ1:248"), 0, Fin("ㄜ8:248"), 0, Closed(open, 2, nothing))},
        {"21 without a record", false, 2599, std::nullopt, k21(Fin("ㄜ1:248")), both, "", not_found, {}},
        {"21 signed by the right only", false, 2599, open, k21(Fin("ㄜ1:248")), {kRight}, "", not_signed, {}},
        {"21 signatures come before the share",
         false,
         2599,
         open,
         k21(Fin("ㄜ-1:248")),
         {kRight},
         "",
         not_signed,
         {}},
        {"21 negative share", false, 2599, open, k21(Fin("ㄜ-1:248")), both, "", negative, {}},
        {"21 a unit-0 share of negative value before a period",
         false,
         2599,
         open,
         k21(minus_1000),
         both,
         "",
         negative,
         {}},
        {"21 a unit above the total",
         false,
         2599,
         open,
         k21(Fin("ㄜ9:248")),
         both,
         "",
         "LeftAmount ㄜ9:248 cannot more than total amount ㄜ8:248.",
         {}},
        {"21 closed, found by the close",
         false,
         2599,
         WithStatus(open, 2),
         k21(Fin("ㄜ1:248")),
         both,
         "",
         be_closed,
         {}},
        // A share whose numeral is longer than four bytes is paid before a whole period, refused after.
        {"21 five-byte share before a period", false, 2599, open, k21(five_bytes), both, "", "",
         closed(Fin("ㄜ2:248"), 0, Fin("ㄜ7:248"), 0, Closed(open, 2, five_bytes))},
        {"21 five-byte share after a period",
         false,
         2600,
         open,
         k21(five_bytes),
         both,
         "",
         "amount numeral bytes too long.",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetDevelopment(c.development);
        // Only the left side has a balance beforehand, so one side tests adding to a balance and
        // the other creating one. In the first kind 3 case the left goes from 1 to 1 + 5 = 6 and
        // the right from none to 3.
        Records stored = {{{kLeft, Bal(Fin("ㄜ1:248"))}},
                          {},
                          {},
                          Supply({{S::kLocatedInChannel, 8}, {S::kChannelOfOpening, 1}})};
        // Without a value no channel is stored and the id lookup fails.
        if (c.channel) stored.channels = {{kId, *c.channel}};
        CarrierTransaction trs(kMain);
        // Programs the carrier's VerifyTargetSigns from the set of signers; without it the answer
        // would be the carrier's refusal.
        SignedBy(trs, c.signers, c.sign_error);
        auto action = c.make();
        const Outcome got = Apply(stored, c.height, *action, trs);
        EXPECT_EQ(got.error, c.want);
        if (c.want.empty()) {
            EXPECT_EQ(got.writes, Dump(c.wrote));
        } else if (!c.writes_first) {
            // A failure before the payouts must leave the layer untouched.
            EXPECT_EQ(got.writes, testing::StateDump{});
        }
    }
}

// Both sides lock the same amount, so one expected payout serves for both and the interest is
// twice the payout less the locked total.
TEST_F(ChannelOpenClose, Interest) {
    struct Case {
        std::string name;
        uint64_t opened;
        uint64_t closed;
        Amount locked;     // on each side
        std::string want;  // each side's payout
        // Not the same as earning something: the slot is also written when whole periods passed
        // but the amount was too small to grow, with 0 added.
        bool interest;     // slot 3 written
    };
    // Channels opened up to height 200000 earn 1/10,000 for each 2,500 blocks, later ones
    // 10/10,000 for each 10,000 blocks, compounded. From 200001 to 220001 is two periods, so 1.001
    // x 1.001 = 1.002001 coins, or ㄜ1,002,001:242; a block less leaves one period and 1.001. The
    // opening height picks the rule, not the closing one. The last numeral, 20,000,000, fills four
    // bytes, the longest that interest accepts.
    const std::vector<Case> cases = {
        {"one period at 1", 100, 2600, Fin("ㄜ1:248"), "ㄜ10,001:244", true},
        {"a block short of a period", 100, 2599, Fin("ㄜ1:248"), "ㄜ1:248", false},
        {"opened at 200000, first rule", 200000, 202500, Fin("ㄜ1:248"), "ㄜ10,001:244", true},
        {"opened above 200000, two periods at 10", 200001, 220001, Fin("ㄜ1:248"), "ㄜ1,002,001:242", true},
        {"opened above 200000, a block short of two", 200001, 220000, Fin("ㄜ1:248"), "ㄜ1,001:245", true},
        {"unit 7 earns nothing", 100, 5100, Fin("ㄜ5:7"), "ㄜ5:7", true},
        {"a numeral of 20,000,000", 100, 2600, Raw(240, 4, {0x01, 0x31, 0x2D, 0x00}), "ㄜ20,002:243", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Channel open = Opened(kLeft, c.locked, kRight, c.locked, c.opened);
        const double locked = c.locked.ToMei() * 2;
        const Records stored = {
            {}, {{kId, open}}, {}, Supply({{S::kLocatedInChannel, locked}, {S::kChannelOfOpening, 1}})};
        Action_3_ClosePaymentChannel action;
        action.ChannelId = kId;
        CarrierTransaction trs(kMain);
        SignedBy(trs, {kLeft, kRight});
        const Outcome got = Apply(stored, c.closed, action, trs);
        // Stops this test on an error, because the comparison of the writes would then only repeat
        // the failure.
        ASSERT_EQ(got.error, "");
        const Amount payout = Fin(c.want);
        std::vector<std::pair<size_t, double>> slots = {{S::kLocatedInChannel, 0}, {S::kChannelOfOpening, 0}};
        // For one coin a side over one period this is 2 x 1.0001 - 2 = 0.0002 coins.
        if (c.interest) slots.push_back({S::kChannelInterest, payout.ToMei() * 2 - locked});
        // The closed record keeps the share before interest, c.locked, while the balances get the
        // payout with interest; the two must not be mixed up.
        EXPECT_EQ(got.writes, Dump({{{kLeft, Bal(payout)}, {kRight, Bal(payout)}},
                                    {{kId, Closed(open, 2, c.locked)}},
                                    {},
                                    Supply(slots)}));
    }
}

}  // namespace
}  // namespace tevrin::core::actions
