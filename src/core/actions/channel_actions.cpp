/*
 * Applies the payment channel actions to the chain state: a WriteinChainState checks its body
 * against the stored channel record, then writes balances, the record and the supply statistics.
 * The closes, whether agreed, claimed or won by an answer, end in
 * closePaymentChannelWriteinChainState, where the split is checked and paid. Signed statements
 * (23, 24, 26) go through one shared arbitration step, which either records a challenge or closes
 * for the side that answers it; 22 records a challenge without a statement, and 27 pays out a
 * challenge that stayed unanswered. Nothing is rolled back here, so an error can follow writes
 * already made and the caller must drop them.
 */
#include "core/actions/channel_actions.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>
#include <vector>

#include "core/actions/balance_operations.hpp"
#include "core/coinbase/compound_interest.hpp"
#include "core/stores/balance.hpp"
#include "core/stores/chaswap.hpp"
#include "core/stores/total_supply.hpp"
#include "core/sys/settings.hpp"

namespace tevrin::core::actions {
namespace {

using fields::Amount;
using fields::Bytes16;
using fields::Bytes21;
using interfaces::ChainStateOperation;
using stores::Channel;
using stores::TotalSupply;

// An opening amount is at most this long on the wire: a numeral of 4 bytes.
constexpr uint32_t kOpenAmountMaxSize = 6;  // bytes
constexpr char kOpenAmountNotPositive[] =
    "Action_2_OpenPaymentChannel Payment Channel create error: left or right Amount is not positive.";

// a + b satoshi, or nothing when the sum passes 2^64 - 1.
std::optional<uint64_t> SatoshiSum(uint64_t a, uint64_t b) {
    uint64_t sum = 0;
    // The builtin returns true when the exact sum does not fit, so a wrapped value never leaves
    // this function.
    if (__builtin_add_overflow(a, b, &sum)) return std::nullopt;
    return sum;
}

// Both sides' locked satoshi, or an error when the sum passes 2^64 - 1.
sys::Result<uint64_t> ChannelSatoshi(const Channel& channel) {
    const std::optional<uint64_t> sum =
        SatoshiSum(channel.LeftSatoshi.GetRealSatoshi(), channel.RightSatoshi.GetRealSatoshi());
    if (!sum) return sys::Error("SAT distribution error: channel satoshi overflow.");
    return *sum;
}

// The channel record of `id`, or "Payment Channel Id <%s> not find.".
sys::Result<Channel> ReadChannel(ChainStateOperation& state, const Bytes16& id) {
    // The outer result carries a failure of the state, the inner optional an absent record; the
    // macro returns the first, the next line turns the second into an error text.
    TEVRIN_ASSIGN_OR_RETURN(std::optional<Channel> channel, state.Channel(id));
    if (!channel) return sys::Error::Format("Payment Channel Id <%s> not find.", id.ToHex());
    return std::move(*channel);
}

sys::Error NotSignedByParty(const Bytes16& id) {
    return sys::Error::Format("Payment Channel <%s> address signature verify fail.", id.ToHex());
}

sys::Error AlreadyClosed(const Bytes16& id) {
    return sys::Error::Format("Payment Channel <%s> is be closed.", id.ToHex());
}

sys::Error NegativeDistribution() {
    return sys::Error("Payment channel distribution amount cannot be negative.");
}

// A share below zero by its value: a unit-0 amount with a negative length counts too, while a negative
// length over a zero numeral of a unit above 0 stays refused as the field test has it.
bool NegativeShare(const Amount& share) { return share.IsNegative() || share.ValueSign() < 0; }

// Both channel addresses signed the carrying transaction; a false answer without an error fails too.
sys::Error VerifyBothSigned(const interfaces::Transaction& trs, const Bytes16& id, const Channel& channel) {
    const std::array<Bytes21, 2> both = {channel.LeftAddress, channel.RightAddress};
    // The addresses come from the stored record, not from an action body, so a body cannot choose
    // who has to sign.
    TEVRIN_ASSIGN_OR_RETURN(bool signed_by_both, trs.VerifyTargetSigns(both));
    if (!signed_by_both) return NotSignedByParty(id);
    return sys::Error();
}

// The channel a statement names, or "Payment Channel <%s> not find.".
sys::Result<Channel> ReadStatedChannel(ChainStateOperation& state, const Bytes16& id) {
    TEVRIN_ASSIGN_OR_RETURN(std::optional<Channel> channel, state.Channel(id));
    if (!channel) return sys::Error::Format("Payment Channel <%s> not find.", id.ToHex());
    return std::move(*channel);
}

template <typename T>
bool Contains(const std::vector<T>& list, const T& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

sys::Error ProveBodyNotFound(const Bytes16& half_checker) {
    return sys::Error::Format("ChannelChainTransferTargetProveBody hash <%s> not find.",
                              half_checker.ToHex());
}

sys::Error BalanceNotEnough(const Bytes21& address, const Amount& need, const Amount& held) {
    return sys::Error::Format(
        "Action_2_OpenPaymentChannel Address %s Balance is not enough. need %s but got %s",
        address.ToReadable(), need.ToFinString(), held.ToFinString());
}

}  // namespace

// ---- Interest

sys::Result<ChannelInterest> calculateChannelInterest(uint64_t current_height, uint64_t belong_height,
                                                      const Amount& left, const Amount& right,
                                                      uint8_t attribution) {
    // The opening height alone picks the rule for the whole life of the channel: one opened at
    // 200000 stays on the first rule however late it closes, one opened at 200001 uses the second.
    const bool second_rule = belong_height > kChannelInterestV2Height;
    const uint64_t period = second_rule ? kChannelInterestPeriodV2 : kChannelInterestPeriodV1;
    const uint64_t rate = second_rule ? kChannelInterestRateV2 : kChannelInterestRateV1;
    // Only whole periods count. A channel opened at 250000 and closed at 275000 has 25000 / 10000
    // = 2 periods at 10 ten-thousandths; closed at 259999 it has none. The comparison keeps the
    // unsigned subtraction from wrapping when the current height is not above the opening height.
    const uint64_t periods = current_height > belong_height ? (current_height - belong_height) / period : 0;
    // Without a whole period the amounts pass through unchanged, and Computed stays false so that
    // the close leaves the interest statistic alone.
    if (periods == 0) return ChannelInterest{left, right, false};
    TEVRIN_ASSIGN_OR_RETURN(auto grown, coinbase::DoAppendCompoundInterestProportionOfHeightV2(
                                            left, right, periods, rate, attribution));
    return ChannelInterest{std::move(grown.first), std::move(grown.second), true};
}

// ---- Close procedure

sys::Error closePaymentChannelWriteinChainState(ChainStateOperation& state, const Bytes16& id,
                                                const Channel& channel,
                                                const std::optional<Amount>& left_amount,
                                                const std::optional<Amount>& right_amount,
                                                uint64_t left_satoshi, uint64_t right_satoshi,
                                                bool is_final) {
    // Tested here as well as in some callers, because 12 and 21 reach this point without a test of
    // their own; a second payout of the same channel stops here.
    if (channel.IsClosed()) return AlreadyClosed(id);

    // The amounts count only as a pair: if just one is given it is ignored and both sides fall
    // back to what they locked. The references below point into the optionals or the channel, so
    // both must outlive this call.
    const bool given = left_amount && right_amount;
    const Amount& left = given ? *left_amount : channel.LeftAmount;
    const Amount& right = given ? *right_amount : channel.RightAmount;
    // The equality test below cannot catch a negative share by itself: with 10 locked, 12 and -2
    // also add up to 10.
    if (NegativeShare(left) || NegativeShare(right)) return NegativeDistribution();
    TEVRIN_ASSIGN_OR_RETURN(Amount distributed, left.Add(right));
    TEVRIN_ASSIGN_OR_RETURN(Amount locked, channel.LeftAmount.Add(channel.RightAmount));
    if (!distributed.Equal(locked)) return sys::Error("TVR distribution amount must equal with lock in.");

    // Satoshi sums are checked before anything is written: a wrapped sum would pay out satoshi that the
    // channel never held.
    const std::optional<uint64_t> given_satoshi = SatoshiSum(left_satoshi, right_satoshi);
    if (!given_satoshi) {
        return sys::Error::Format("SAT distribution error: left %u SAT plus right %u SAT overflow.",
                                  left_satoshi, right_satoshi);
    }
    TEVRIN_ASSIGN_OR_RETURN(const uint64_t locked_satoshi, ChannelSatoshi(channel));

    // Interest grows the new split, not the amounts first locked, and is worked out after the
    // split has been matched with the lock, so the payouts may exceed the locked total by the
    // interest alone.
    TEVRIN_ASSIGN_OR_RETURN(
        ChannelInterest payout,
        calculateChannelInterest(state.GetPendingBlockHeight(), channel.BelongHeight.value, left, right,
                                 channel.InterestAttribution.value));
    TEVRIN_TRY(DoAddBalanceFromChainState(state, channel.LeftAddress, payout.Left));
    TEVRIN_TRY(DoAddBalanceFromChainState(state, channel.RightAddress, payout.Right));

    // Satoshi earn no interest, so the two shares must match the locked total exactly. By now the
    // coins are already credited, so this error depends on the caller dropping the writes.
    if (*given_satoshi != locked_satoshi) {
        return sys::Error::Format(
            "SAT distribution error: need total %d SAT but got %d (left: %d, right: %d).", locked_satoshi,
            *given_satoshi, left_satoshi, right_satoshi);
    }
    TEVRIN_TRY(DoAddSatoshiFromChainState(state, channel.LeftAddress, left_satoshi));
    TEVRIN_TRY(DoAddSatoshiFromChainState(state, channel.RightAddress, right_satoshi));

    // A copy takes the closing marks; the untouched `channel` still supplies the locked amounts
    // for the statistics below.
    Channel closed = channel;
    // The choice decides whether the id can be used again: Action_2_OpenPaymentChannel reopens a
    // channel closed by agreement, but refuses one closed by final arbitration.
    if (is_final) {
        closed.SetFinalArbitrationClosed();
    } else {
        closed.SetAgreementClosed();
    }
    // Only the left share is recorded, before interest. The right one follows from the locked
    // total, since the two were proven equal to it: with 4 and 6 locked and 3 recorded here, the
    // right side had 7.
    closed.LeftFinalDistributionAmount = left;
    closed.LeftFinalDistributionSatoshi =
        left_satoshi != 0 ? fields::SatoshiVariation::Of(left_satoshi) : fields::SatoshiVariation::Empty();
    TEVRIN_TRY(state.ChannelUpdate(id, closed));

    TEVRIN_ASSIGN_OR_RETURN(TotalSupply supply, state.ReadTotalSupply());
    // Opening added this same sum of locked coins to the statistic, so the close takes out the
    // locked amounts and not the payouts, which may hold interest as well.
    const double locked_coins = channel.LeftAmount.ToMei() + channel.RightAmount.ToMei();
    supply.DoSub(TotalSupply::kLocatedInChannel, locked_coins);
    if (*given_satoshi > 0) {
        supply.DoSub(TotalSupply::kLocatedSatoshiInChannel, static_cast<double>(*given_satoshi));
    }
    supply.DoSub(TotalSupply::kChannelOfOpening, 1);
    // Interest is counted apart from the coins leaving the channel: payouts of 4.004 and 6.006
    // against 10 locked add 0.01.
    if (payout.Computed) {
        const double interest = payout.Left.ToMei() + payout.Right.ToMei() - locked_coins;
        if (interest < 0) return sys::Error("!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!");
        supply.DoAdd(TotalSupply::kChannelInterest, interest);
    }
    return state.UpdateSetTotalSupply(supply);
}

// ---- Opening and the closes by agreement

sys::Error Action_2_OpenPaymentChannel::WriteinChainState(ChainStateOperation& state) {
    // Called for its test of the carrying transaction; the returned reference is not needed here.
    BelongTransaction();

    const std::string id = ChannelId.ToHex();
    uint32_t reuse_version = 1;
    TEVRIN_ASSIGN_OR_RETURN(std::optional<Channel> existing, state.Channel(ChannelId));
    // Reopening needs the same address on the same side: with left and right swapped the request
    // is refused. What reaches the last text is neither finally closed nor opening, for example a
    // channel under challenge.
    if (existing) {
        // Only a channel closed by agreement between the same two addresses opens again.
        const bool reopen = existing->IsAgreementClosed() && existing->LeftAddress == LeftAddress &&
                            existing->RightAddress == RightAddress;
        if (!reopen) {
            if (existing->IsFinalDistributionClosed()) {
                return sys::Error::Format("Payment Channel Id <%s> finally arbitration closed.", id);
            }
            if (existing->IsOpening()) return sys::Error::Format("Payment Channel Id <%s> is opening.", id);
            return sys::Error::Format("Payment Channel Id <%s> already exist.", id);
        }
        // The arbitration step compares this number with the one in a statement, so statements
        // signed for an earlier use of the id lose their force. A channel closed at version 1
        // reopens at 2, and a statement for version 1 is then refused.
        reuse_version = existing->ReuseVersion.value + 1;
    }
    // Both the first and the last byte of an id must be nonzero; zeros in between are accepted.
    if (ChannelId.bytes.front() == 0 || ChannelId.bytes.back() == 0) {
        return sys::Error::Format("Payment Channel Id <%s> format error.", id);
    }
    if (LeftAddress == RightAddress) return sys::Error("Left address cannot equal with right address.");
    if (LeftAmount.Size() > kOpenAmountMaxSize || RightAmount.Size() > kOpenAmountMaxSize) {
        return sys::Error("Payment Channel create error: left or right Amount bytes too long.");
    }
    // Zero is refused on either side, so a channel funded by one party alone cannot be opened.
    if (!LeftAmount.IsPositive() || !RightAmount.IsPositive()) {
        return sys::Error(kOpenAmountNotPositive);
    }

    // Both balances are looked up and compared before either is reduced, so a shortage on the
    // right side is found while the left balance is still untouched. A balance equal to the amount
    // is enough, since only a smaller one fails.
    TEVRIN_ASSIGN_OR_RETURN(std::optional<stores::Balance> left_balance, state.Balance(LeftAddress));
    if (!left_balance) {
        return sys::Error::Format("Action_2_OpenPaymentChannel Address %s Balance cannot empty.",
                                  LeftAddress.ToReadable());
    }
    if (left_balance->Tevrin.LessThan(LeftAmount)) {
        return BalanceNotEnough(LeftAddress, LeftAmount, left_balance->Tevrin);
    }
    TEVRIN_ASSIGN_OR_RETURN(std::optional<stores::Balance> right_balance, state.Balance(RightAddress));
    if (!right_balance)
        return sys::Error::Format("Address %s Balance is not enough.", RightAddress.ToReadable());
    if (right_balance->Tevrin.LessThan(RightAmount)) {
        return BalanceNotEnough(RightAddress, RightAmount, right_balance->Tevrin);
    }

    Channel channel = stores::CreateEmptyChannel();
    // This height is the start of the interest periods and also selects the interest rule when the
    // channel closes.
    channel.BelongHeight = state.GetPendingBlockHeight();
    // The lock length is stored in the record, and the claim reads it from there; a later change
    // of the constant or the setting does not move the deadline of a channel already open.
    channel.ArbitrationLockBlock =
        sys::IsDevelopment() ? kDevelopmentChannelArbitrationLockBlock : kChannelArbitrationLockBlock;
    channel.InterestAttribution = coinbase::kInterestToEach;
    channel.LeftAddress = LeftAddress;
    channel.LeftAmount = LeftAmount;
    // The opening body has no satoshi fields, so both sides start empty and only coins are taken
    // from the balances.
    channel.LeftSatoshi = fields::SatoshiVariation::Empty();
    channel.RightAddress = RightAddress;
    channel.RightAmount = RightAmount;
    channel.RightSatoshi = fields::SatoshiVariation::Empty();
    channel.ReuseVersion = reuse_version;

    TEVRIN_TRY(DoSubBalanceFromChainState(state, LeftAddress, LeftAmount));
    TEVRIN_TRY(DoSubBalanceFromChainState(state, RightAddress, RightAmount));
    // The same call serves a new id and a reopened one; in the second case a record closed by
    // agreement already stands under this id.
    TEVRIN_TRY(state.ChannelCreate(ChannelId, channel));

    TEVRIN_ASSIGN_OR_RETURN(TotalSupply supply, state.ReadTotalSupply());
    // The close takes back these same two entries, the locked coins and the count of one, so a
    // change to either side must be mirrored in the other.
    supply.DoAdd(TotalSupply::kLocatedInChannel, LeftAmount.ToMei() + RightAmount.ToMei());
    supply.DoAdd(TotalSupply::kChannelOfOpening, 1);
    return state.UpdateSetTotalSupply(supply);
}

// The body names only the channel, so the parties are known once the record is read, and their
// signatures are tested here instead of through RequestSignAddresses. Without amounts the close
// returns to each side what it locked, and the satoshi passed on are the record's own, so they
// match its total.
sys::Error Action_3_ClosePaymentChannel::WriteinChainState(ChainStateOperation& state) {
    const interfaces::Transaction& trs = BelongTransaction();
    TEVRIN_ASSIGN_OR_RETURN(Channel channel, ReadChannel(state, ChannelId));
    if (channel.IsClosed()) return AlreadyClosed(ChannelId);
    TEVRIN_TRY(VerifyBothSigned(trs, ChannelId, channel));
    return closePaymentChannelWriteinChainState(state, ChannelId, channel, std::nullopt, std::nullopt,
                                                channel.LeftSatoshi.GetRealSatoshi(),
                                                channel.RightSatoshi.GetRealSatoshi(), false);
}

// The carrying transaction is tested before the switch.
sys::Error Action_12_ClosePaymentChannelBySetupAmount::WriteinChainState(ChainStateOperation& state) {
    BelongTransaction();
    TEVRIN_TRY(CheckDevelopmentSwitch());
    TEVRIN_ASSIGN_OR_RETURN(Channel channel, ReadChannel(state, ChannelId));
    // RequestSignAddresses asks for the signatures of the addresses in the body. They must
    // therefore be the channel's own, side by side, or two strangers could sign a split of this
    // channel.
    if (channel.LeftAddress != LeftAddress || channel.RightAddress != RightAddress) {
        return sys::Error::Format("Payment Channel <%s> address not match.", RightAddress.ToReadable());
    }
    // The split itself is not examined here; the close compares its coins and satoshi with what
    // the channel holds.
    return closePaymentChannelWriteinChainState(state, ChannelId, channel, LeftAmount, RightAmount,
                                                LeftSatoshi.GetRealSatoshi(), RightSatoshi.GetRealSatoshi(),
                                                false);
}

// The right side receives the rest of the coins and every satoshi.
sys::Error Action_21_ClosePaymentChannelBySetupOnlyLeftAmount::WriteinChainState(ChainStateOperation& state) {
    const interfaces::Transaction& trs = BelongTransaction();
    TEVRIN_ASSIGN_OR_RETURN(Channel channel, ReadChannel(state, ChannelId));
    TEVRIN_TRY(VerifyBothSigned(trs, ChannelId, channel));
    // Tested before the subtraction, because a negative left share would raise the right one above
    // the total: -5 of 10 would leave 15.
    if (NegativeShare(LeftAmount)) return NegativeDistribution();
    TEVRIN_ASSIGN_OR_RETURN(Amount total, channel.LeftAmount.Add(channel.RightAmount));
    // The left side may take the full total, which leaves the right one zero; only a larger amount
    // is refused.
    if (LeftAmount.MoreThan(total)) {
        return sys::Error::Format("LeftAmount %s cannot more than total amount %s.", LeftAmount.ToFinString(),
                                  total.ToFinString());
    }
    TEVRIN_ASSIGN_OR_RETURN(Amount right, total.Sub(LeftAmount));
    TEVRIN_ASSIGN_OR_RETURN(const uint64_t satoshi, ChannelSatoshi(channel));
    return closePaymentChannelWriteinChainState(state, ChannelId, channel, LeftAmount, right, 0, satoshi,
                                                false);
}

// ---- Challenges, answers and the claim

sys::Error checkChannelGotoChallegingOrFinalDistributionWriteinChainState(
    ChainStateOperation& state, const Bytes21& assert_address, const Channel& channel,
    const channel::OnChainChannelPaymentArbitrationReconciliationBasis& basis) {
    // The update below is stored under the id of the statement, so `channel` must be the record
    // read with that same id. The three actions that call this get it through ReadStatedChannel.
    const Bytes16 id = basis.GetChannelId();
    if (channel.IsClosed()) return sys::Error::Format("Payment Channel <%s> is closed.", id.ToHex());
    // Everything later depends on this flag: which share is asserted, who may answer and who is
    // paid. An address that is neither party is refused, so false surely means the right side.
    const bool assert_is_left = assert_address == channel.LeftAddress;
    if (!assert_is_left && assert_address != channel.RightAddress) {
        return sys::Error("Payment Channel AssertAddress is not match left or right.");
    }
    // The addresses handed over are the ones stored in the channel, so a statement has to satisfy
    // the check for the real parties.
    TEVRIN_TRY(basis.CheckAddressAndSign(channel.LeftAddress, channel.RightAddress));
    if (basis.GetReuseVersion() != channel.ReuseVersion.value) {
        // Widened: %d shows a 32-bit unsigned value above 2^31 as negative.
        return sys::Error::Format("Payment Channel ReuseVersion is not match, need <%d> but got <%d>.",
                                  int64_t{channel.ReuseVersion.value}, int64_t{basis.GetReuseVersion()});
    }
    // Coins must add up to the lock, or the claim, which gives the other side the total minus the
    // asserted share, would pay a split that nobody stated.
    TEVRIN_ASSIGN_OR_RETURN(Amount locked, channel.LeftAmount.Add(channel.RightAmount));
    TEVRIN_ASSIGN_OR_RETURN(Amount stated, basis.GetLeftBalance().Add(basis.GetRightBalance()));
    if (!stated.Equal(locked)) {
        return sys::Error::Format("Payment Channel Total Amount is not match, need %s but got %s.",
                                  locked.ToFinString(), stated.ToFinString());
    }
    // A statement is a distribution of the channel: neither side may hold less than nothing, or a
    // challenge would later pay the other side more than the channel holds.
    if (NegativeShare(basis.GetLeftBalance()) || NegativeShare(basis.GetRightBalance())) {
        return NegativeDistribution();
    }
    // Only the asserting side's share is kept; the claim derives the other one from the channel's
    // total.
    const Amount asserted = assert_is_left ? basis.GetLeftBalance() : basis.GetRightBalance();
    const uint64_t asserted_satoshi =
        assert_is_left ? basis.GetLeftSatoshi().value : basis.GetRightSatoshi().value;

    // An open channel moves to challenged and pays nothing yet. The current height starts the lock
    // period, and the statement's number becomes the one an answer has to exceed.
    if (channel.IsOpening()) {
        Channel challenged = channel;
        challenged.SetChallenging(state.GetPendingBlockHeight(), assert_is_left, asserted, asserted_satoshi,
                                  basis.GetAutoNumber());
        return state.ChannelUpdate(id, challenged);
    }
    if (!channel.IsChallenging()) return sys::Error::Format("Payment Channel <%s> status error.", id.ToHex());

    // The challenger cannot replace its own statement with a newer one; only the other side may
    // answer.
    if (assert_is_left == channel.AssertAddressIsLeftOrRight.value) {
        return sys::Error("The arbitration request and the response cannot be the same address");
    }
    // An equal number is not newer: against an asserted 7, another 7 is refused and 8 wins.
    if (basis.GetAutoNumber() <= channel.AssertBillAutoNumber.value) {
        return sys::Error::Format("Payment Channel BillAutoNumber must more than %d.",
                                  channel.AssertBillAutoNumber.value);
    }
    // A newer statement proves the challenger asserted an old split: the answering side takes everything.
    TEVRIN_ASSIGN_OR_RETURN(const uint64_t satoshi, ChannelSatoshi(channel));
    // The default amount serves as the losing side's share; locked plus nothing still passes the
    // close's test against the locked total.
    const Amount nothing;
    // The split in the newer statement is not what gets paid; its number alone decides. With 4 and
    // 6 locked and the left side answering, the shares are 10 and 0 before interest. The closing
    // flag true rules out reopening this id.
    return closePaymentChannelWriteinChainState(
        state, id, channel, assert_is_left ? locked : nothing, assert_is_left ? nothing : locked,
        assert_is_left ? satoshi : 0, assert_is_left ? 0 : satoshi, true);
}

// Starts a challenge from the opening split, for a party that presents no statement. Unlike 23, 24
// and 26 it cannot answer a challenge, because only a channel still opening is accepted.
sys::Error Action_22_UnilateralClosePaymentChannelByNothing::WriteinChainState(ChainStateOperation& state) {
    BelongTransaction();
    TEVRIN_ASSIGN_OR_RETURN(Channel channel, ReadChannel(state, ChannelId));
    if (!channel.IsOpening()) return sys::Error("Payment Channel status is not on opening.");
    const bool assert_is_left = AssertCloseAddress == channel.LeftAddress;
    if (!assert_is_left && AssertCloseAddress != channel.RightAddress) {
        return NotSignedByParty(ChannelId);
    }
    // The asserted share is what this side locked at opening, so a claim without an answer hands
    // both sides their own amounts back, with interest.
    const Amount& own = assert_is_left ? channel.LeftAmount : channel.RightAmount;
    const uint64_t own_satoshi =
        assert_is_left ? channel.LeftSatoshi.GetRealSatoshi() : channel.RightSatoshi.GetRealSatoshi();
    // The opening split is statement number 0: any signed statement answers it.
    channel.SetChallenging(state.GetPendingBlockHeight(), assert_is_left, own, own_satoshi, 0);
    return state.ChannelUpdate(ChannelId, channel);
}

// The statement carries its own channel id. AssertAddress is the requested signer, and the shared
// step tests that it is one of the two parties.
sys::Error
Action_23_UnilateralCloseOrRespondChallengePaymentChannelByRealtimeReconciliation::WriteinChainState(
    ChainStateOperation& state) {
    BelongTransaction();
    TEVRIN_ASSIGN_OR_RETURN(Channel channel, ReadStatedChannel(state, Reconciliation.ChannelId));
    return checkChannelGotoChallegingOrFinalDistributionWriteinChainState(state, AssertAddress, channel,
                                                                          Reconciliation);
}

sys::Error
Action_24_UnilateralCloseOrRespondChallengePaymentChannelByChannelChainTransferBody::WriteinChainState(
    ChainStateOperation& state) {
    BelongTransaction();
    const channel::ChannelChainTransferProveBodyInfo& body = ChannelChainTransferTargetProveBody;
    const channel::OffChainFormPaymentChannelTransfer& form = ChannelChainTransferData;
    TEVRIN_ASSIGN_OR_RETURN(Channel channel, ReadStatedChannel(state, body.ChannelId));
    const Bytes16 half_checker = body.GetSignStuffHashHalfChecker();
    // This ties the body to the form: the signatures are given on the form, so a body whose half
    // checker is not listed there has no backing from the signers.
    if (!Contains(form.ChannelTransferProveHashHalfCheckers, half_checker))
        return ProveBodyNotFound(half_checker);
    // The form names its own signers. Both parties must be among them before the signatures are
    // checked, or a form signed only by others would bind this channel.
    if (!Contains(form.MustSignAddresses, channel.LeftAddress) ||
        !Contains(form.MustSignAddresses, channel.RightAddress)) {
        return sys::Error("Channel signature address is missing.");
    }
    TEVRIN_TRY(form.CheckMustAddressAndSigns());
    return checkChannelGotoChallegingOrFinalDistributionWriteinChainState(state, AssertAddress, channel,
                                                                          body);
}

// The switch is tested before the carrying transaction.
sys::Error
Action_26_UnilateralCloseOrRespondChallengePaymentChannelByChannelOnchainAtomicExchange::WriteinChainState(
    ChainStateOperation& state) {
    TEVRIN_TRY(CheckDevelopmentSwitch());
    BelongTransaction();
    const channel::ChannelChainTransferProveBodyInfo& body = ChannelChainTransferTargetProveBody;
    TEVRIN_ASSIGN_OR_RETURN(Channel channel, ReadStatedChannel(state, body.ChannelId));
    const Bytes16 half_checker = body.GetSignStuffHashHalfChecker();
    // The checker in the action is also the key of the stored exchange, so this match links the
    // presented body to the exchange looked up next.
    if (half_checker != ProveBodyHashChecker) return ProveBodyNotFound(half_checker);
    TEVRIN_ASSIGN_OR_RETURN(std::optional<stores::Chaswap> exchange, state.Chaswap(ProveBodyHashChecker));
    if (!exchange) return sys::Error::Format("Chaswap tranfer <%s> not find.", ProveBodyHashChecker.ToHex());
    // An exchange backs one statement only, whether that starts a challenge or answers one.
    if (exchange->IsBeUsed.value) {
        return sys::Error::Format("Chaswap tranfer <%s> already be used.", ProveBodyHashChecker.ToHex());
    }
    // No signature is verified here; the addresses recorded with the exchange stand for those that
    // had to sign it, and both parties must be listed.
    if (!Contains(exchange->OnchainTransferFromAndMustSignAddresses, channel.LeftAddress) ||
        !Contains(exchange->OnchainTransferFromAndMustSignAddresses, channel.RightAddress)) {
        return sys::Error("Chaswap tranfer signature error.");
    }
    // The mark is written before the shared step, which can still refuse the statement; the update
    // then counts among the writes the caller drops.
    exchange->IsBeUsed = true;
    TEVRIN_TRY(state.ChaswapUpdate(ProveBodyHashChecker, *exchange));
    return checkChannelGotoChallegingOrFinalDistributionWriteinChainState(state, AssertAddress, channel,
                                                                          body);
}

// Pays out a challenge that was not answered in time. The split comes wholly from the stored
// record and the body adds nothing but the id, so whoever sends the claim has no influence on the
// shares.
sys::Error Action_27_ClosePaymentChannelByClaimDistribution::WriteinChainState(ChainStateOperation& state) {
    BelongTransaction();
    TEVRIN_ASSIGN_OR_RETURN(Channel channel, ReadChannel(state, ChannelId));
    if (!channel.IsChallenging()) return sys::Error("Payment Channel status is not on challenging.");
    const uint64_t expire = channel.ChallengeLaunchHeight.value + channel.ArbitrationLockBlock.value;
    // The deadline block itself still belongs to the answering side: a challenge launched at 1000
    // with a lock of 5000 expires at 6000, and 6001 is the first height that can claim.
    if (state.GetPendingBlockHeight() <= expire) {
        return sys::Error::Format("Payment Channel Challenging expire is %d.", expire);
    }
    TEVRIN_ASSIGN_OR_RETURN(Amount total, channel.LeftAmount.Add(channel.RightAmount));
    TEVRIN_ASSIGN_OR_RETURN(const uint64_t total_satoshi, ChannelSatoshi(channel));

    const Amount& asserted = channel.AssertAmount;
    const uint64_t asserted_satoshi = channel.AssertSatoshi.GetRealSatoshi();
    TEVRIN_ASSIGN_OR_RETURN(Amount other, total.Sub(asserted));
    // A statement's satoshi are never compared with the channel's: a claim may assert more than it holds.
    if (asserted_satoshi > total_satoshi) {
        return sys::Error::Format("Payment Channel assert satoshi %u cannot more than total satoshi %u.",
                                  asserted_satoshi, total_satoshi);
    }
    // Cannot wrap, since a larger asserted amount was refused just above.
    const uint64_t other_satoshi = total_satoshi - asserted_satoshi;
    const bool left_asserted = channel.AssertAddressIsLeftOrRight.value;
    // Asserted and remaining shares are put back in left and right order. With 10 coins locked and
    // the right side asserting 7, the left receives 3 and the right 7, before interest. The close
    // is final, so the id does not open again.
    return closePaymentChannelWriteinChainState(state, ChannelId, channel, left_asserted ? asserted : other,
                                                left_asserted ? other : asserted,
                                                left_asserted ? asserted_satoshi : other_satoshi,
                                                left_asserted ? other_satoshi : asserted_satoshi, true);
}

}  // namespace tevrin::core::actions
