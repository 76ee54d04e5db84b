// The channel and on-chain atomic exchange: its checks in order, the on-chain payment and the one-use
// exchange record that a later channel challenge relies on.
#include "core/actions/exchange_action.hpp"

#include <gtest/gtest.h>

#include <memory>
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
using channel::ChannelAmountAndOnChainAmountTransferEachOtherByAtomicExchange;
using channel::ChannelChainTransferProveBodyInfo;
using testing::CarrierTransaction;

const account::Account& C() { return Party(2); }
const account::Account& D() { return Party(3); }
// Kept apart from TestAddress(9), the address of the carrying transaction, so the payment shows up
// as a balance entry of its own and a payer or receiver taken from the wrong field would change
// the writes compared.
const Bytes21 kReceiver = testing::TestAddress(5);

// Evidence naming `checker`, listing `listed` and signed by `signers` in that order; the first listed
// address pays.
ChannelAmountAndOnChainAmountTransferEachOtherByAtomicExchange Evidence(
    const Bytes16& checker, const Amount& amount, const std::vector<const account::Account*>& listed,
    const std::vector<const account::Account*>& signers) {
    // The unsigned fields are filled first and the signatures last. `listed` and `signers` are
    // separate so that a case can list one account and let another sign in its place.
    ChannelAmountAndOnChainAmountTransferEachOtherByAtomicExchange e;
    e.ChannelTranferProveBodyHashChecker = checker;
    e.OnChainTranferToAddress = kReceiver;
    e.OnChainTranferAmount = amount;
    e.AddressCount = static_cast<uint8_t>(listed.size());
    for (const auto* a : listed) e.OnchainTransferFromAndMustSignAddresses.push_back(a->Address);
    // The hash is computed again for each signer while MustSigns grows, so the success cases rely
    // on it not covering the signatures already added. It does cover the amount, so changing the
    // amount after this line would leave every signature stale.
    for (const auto* a : signers) e.MustSigns.push_back(SignWith(*a, e.SignStuffHash()));
    return e;
}

// The stored form of an exchange, used both as a starting record and as an expected write. A fresh
// exchange is expected with `used` false, since it is the later challenge that spends it.
Chaswap Record(const std::vector<const account::Account*>& listed, bool used) {
    Chaswap x;
    x.IsBeUsed = used;
    x.AddressCount = static_cast<uint8_t>(listed.size());
    for (const auto* a : listed) x.OnchainTransferFromAndMustSignAddresses.push_back(a->Address);
    return x;
}

class AtomicExchange : public testing::LedgerTest {};

// The one-address case is wrong in two ways at once, with a single address and an empty amount,
// and the address text must win. This fixes the order of those two checks.
TEST_F(AtomicExchange, Rule) {
    const Bytes16 checker = Id(0x77);
    const std::string checker_hex = checker.ToHex();
    struct Case {
        std::string name;
        bool development;
        Records stored;
        ChannelAmountAndOnChainAmountTransferEachOtherByAtomicExchange evidence;
        std::string want;
        Records wrote;  // on success
    };
    // The payer L alone holds a balance: paying 3 of its 10 coins must leave 7 and create the
    // receiver's entry with 3. The other signers start without a record and must not gain one.
    const Records funded = {{{L().Address, Bal(Fin("ㄜ10:248"))}}};
    Records recorded_used = funded;
    // Marked as used, and the exchange is still refused. The presence of a record under the
    // checker decides, not its flag, so using a record does not free its checker.
    recorded_used.chaswaps = {{checker, Record({&L(), &R()}, true)}};
    const Amount three = Fin("ㄜ3:248");
    // A signature of the right unsigned form, but over the form with another amount.
    ChannelAmountAndOnChainAmountTransferEachOtherByAtomicExchange resigned =
        Evidence(checker, three, {&L(), &R()}, {&L(), &R()});
    // R's own key made this signature, so the key still gives the listed address and the case gets
    // as far as the signature check. When C signs in R's place, the address comparison stops it
    // earlier.
    resigned.MustSigns[1] = Evidence(checker, Fin("ㄜ4:248"), {&L(), &R()}, {&L(), &R()}).MustSigns[1];
    ChannelAmountAndOnChainAmountTransferEachOtherByAtomicExchange short_count =
        Evidence(checker, three, {&L(), &R()}, {&L(), &R()});
    // 3 lies inside the permitted 2 to 3, so the count is refused for differing from the two
    // addresses and two signatures. It is the middle number in the error's "2, 3, 2".
    short_count.AddressCount = 3;
    // Entries are positional, in the order of Case's members. Within Records the order is
    // balances, channels, exchange records, hence the empty braces before an expected record. With
    // three signers the balances written are the same as with two: the third signs but neither
    // pays nor receives.
    const std::vector<Case> cases = {
        {"switch off",
         false,
         funded,
         Evidence(checker, three, {&L(), &R()}, {&L(), &R()}),
         "mainnet not yet",
         {}},
        {"pays and records",
         true,
         funded,
         Evidence(checker, three, {&L(), &R()}, {&L(), &R()}),
         "",
         {{{L().Address, Bal(Fin("ㄜ7:248"))}, {kReceiver, Bal(three)}},
          {},
          {{checker, Record({&L(), &R()}, false)}}}},
        {"three signers",
         true,
         funded,
         Evidence(checker, three, {&L(), &R(), &C()}, {&L(), &R(), &C()}),
         "",
         {{{L().Address, Bal(Fin("ㄜ7:248"))}, {kReceiver, Bal(three)}},
          {},
          {{checker, Record({&L(), &R(), &C()}, false)}}}},
        {"recorded already, though used",
         true,
         recorded_used,
         Evidence(checker, three, {&L(), &R()}, {&L(), &R()}),
         "ChannelTranferProveBodyHashChecker <" + checker_hex + "> is existence.",
         {}},
        {"one address, before the amount",
         true,
         funded,
         Evidence(checker, Amount{}, {&L()}, {&L()}),
         "Address lenght error.",
         {}},
        {"empty amount",
         true,
         funded,
         Evidence(checker, Amount{}, {&L(), &R()}, {&L(), &R()}),
         "Amount is not positive.",
         {}},
        {"negative amount",
         true,
         funded,
         Evidence(checker, Fin("ㄜ-3:248"), {&L(), &R()}, {&L(), &R()}),
         "Amount is not positive.",
         {}},
        {"four signers",
         true,
         funded,
         Evidence(checker, three, {&L(), &R(), &C(), &D()}, {&L(), &R(), &C(), &D()}),
         "Address or Sign length error, need 2~3 but got 4, 4, 4.",
         {}},
        {"a count that differs from the list",
         true,
         funded,
         short_count,
         "Address or Sign length error, need 2~3 but got 2, 3, 2.",
         {}},
        {"the second key makes another address",
         true,
         funded,
         Evidence(checker, three, {&L(), &R()}, {&L(), &C()}),
         "Address not match, need " + R().AddressReadable + " nut got " + C().AddressReadable + ".",
         {}},
        {"the second signature over another form",
         true,
         funded,
         resigned,
         "Left account " + R().AddressReadable + " verify signature fail.",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set for every case, because the first case turns the switch off and the setting would
        // otherwise carry over.
        SetDevelopment(c.development);
        Action_25_PaymantChannelAndOnchainAtomicExchange action;
        action.ExchangeEvidence = c.evidence;
        CarrierTransaction trs(testing::TestAddress(9));
        const Outcome got = Apply(c.stored, 1000, action, trs);
        EXPECT_EQ(got.error, c.want);
        // A refusal is compared with the dump of no records, so `wrote` is read for success cases
        // alone.
        EXPECT_EQ(got.writes, Dump(c.want.empty() ? c.wrote : Records{}));
    }
}

// The evidence equals that of the table's paying case, so it is the payment that fails: L holds 1
// coin and 3 are due.
TEST_F(AtomicExchange, PayerTooPoorLeavesNoRecord) {
    SetDevelopment(true);
    const Records poor = {{{L().Address, Bal(Fin("ㄜ1:248"))}}};
    Action_25_PaymantChannelAndOnchainAtomicExchange action;
    action.ExchangeEvidence = Evidence(Id(0x77), Fin("ㄜ3:248"), {&L(), &R()}, {&L(), &R()});
    CarrierTransaction trs(testing::TestAddress(9));
    // Apply checks that the root, from which the failed layer is dropped, holds what it held.
    EXPECT_EQ(Apply(poor, 1000, action, trs).error,
              "address " + L().AddressReadable + " balance ㄜ1:248 not enough， need ㄜ3:248.");
}

// One exchange recorded, then used once by a challenge: the second challenge and a second exchange with
// the same checker are refused.
TEST_F(AtomicExchange, RecordServesOneChallenge) {
    SetDevelopment(true);
    ChannelChainTransferProveBodyInfo body;
    body.ChannelId = Id(0x11);
    body.ReuseVersion = 1;
    body.BillAutoNumber = 4;
    body.PayAmount = Fin("ㄜ1:248");
    // The balances 2 + 6 share out the same 8 coins as the 5 + 3 the channel is opened with below.
    body.LeftBalance = Fin("ㄜ2:248");
    body.RightBalance = Fin("ㄜ6:248");
    body.LeftAddress = L().Address;
    body.RightAddress = R().Address;
    // Taken once the body is complete, because it is derived from the body. The exchange names
    // this value and the challenge presents it with the same body, so a field changed after this
    // line would separate the two.
    const Bytes16 checker = body.GetSignStuffHashHalfChecker();

    auto root = std::make_shared<testing::MemChainState>();
    Store(*root,
          {{{C().Address, Bal(Fin("ㄜ10:248"))}},
           {{body.ChannelId, Opened(L().Address, Fin("ㄜ5:248"), R().Address, Fin("ㄜ3:248"), 100, 20)}}});
    CarrierTransaction trs(testing::TestAddress(9));
    // Applies one action in a child layer, merged into the root when it succeeds.
    auto apply = [&](interfaces::Action& action) {
        auto child = root->ForkMem();
        child->SetPendingBlockHeight(500);
        action.SetBelongTransaction(&trs);
        sys::Error err = action.WriteinChainState(*child);
        // A failed action's child is dropped unmerged, so the root carries the successful steps
        // alone into the next one.
        if (!err) child->Merge();
        return err.text();
    };
    auto exchange = [&] {
        Action_25_PaymantChannelAndOnchainAtomicExchange a;
        // C is listed first and so pays the coin. L and R, the two sides of the channel, sign the
        // exchange as well.
        a.ExchangeEvidence = Evidence(checker, Fin("ㄜ1:248"), {&C(), &L(), &R()}, {&C(), &L(), &R()});
        return a;
    };
    auto challenge = [&](const Bytes21& by) {
        Action_26_UnilateralCloseOrRespondChallengePaymentChannelByChannelOnchainAtomicExchange a;
        a.AssertAddress = by;
        a.ProveBodyHashChecker = checker;
        a.ChannelChainTransferTargetProveBody = body;
        return a;
    };

    auto first = exchange();
    ASSERT_EQ(apply(first), "");
    EXPECT_EQ(root->BalanceOf(kReceiver).Tevrin.ToFinString(), "ㄜ1:248");
    auto by_left = challenge(L().Address);
    ASSERT_EQ(apply(by_left), "");
    auto channel = root->Channel(body.ChannelId);
    ASSERT_TRUE(channel.ok() && channel->has_value());
    EXPECT_TRUE((*channel)->IsChallenging());
    // The left side challenges, so the asserted amount is the body's LeftBalance of 2, not the 5
    // that side put in.
    EXPECT_EQ((*channel)->AssertAmount.ToFinString(), "ㄜ2:248");

    // Taken after the exchange and the first challenge are merged. The refusals below, one of them
    // for the other side of the channel, must leave it unchanged.
    const testing::StateDump settled = root->Contents();
    auto by_right = challenge(R().Address);
    EXPECT_EQ(apply(by_right), "Chaswap tranfer <" + checker.ToHex() + "> already be used.");
    auto second = exchange();
    EXPECT_EQ(apply(second), "ChannelTranferProveBodyHashChecker <" + checker.ToHex() + "> is existence.");
    EXPECT_EQ(root->Contents(), settled);
}

}  // namespace
}  // namespace tevrin::core::actions
