// The payment channel kinds: opening (2), the closes by agreement (3, 12, 21), the challenges and answers
// (22, 23, 24, 26) and the claim after the lock period (27), with the close procedure, the channel
// interest and the arbitration step they share. Built by dispatch; applied by the carrying transaction
// on its task.
#pragma once

#include <cstdint>
#include <optional>
#include <tuple>
#include <vector>

#include "core/actions/action_base.hpp"
#include "core/channel/arbitration_basis.hpp"
#include "core/channel/prove_body.hpp"
#include "core/channel/reconciliation_bill.hpp"
#include "core/channel/transfer_form.hpp"
#include "core/fields/amount.hpp"
#include "core/fields/bytes_n.hpp"
#include "core/fields/satoshi_variation.hpp"
#include "core/interfaces/chain_state.hpp"
#include "core/stores/channel.hpp"

namespace tevrin::core::actions {

// How long a challenge waits for an answer before its split can be claimed.
inline constexpr uint64_t kChannelArbitrationLockBlock = 5000;           // blocks
inline constexpr uint64_t kDevelopmentChannelArbitrationLockBlock = 20;  // blocks

// Channel interest: channels opened up to this height earn by the first rule, later ones by the second.
inline constexpr uint64_t kChannelInterestV2Height = 200000;  // block height
inline constexpr uint64_t kChannelInterestPeriodV1 = 2500;    // blocks
inline constexpr uint64_t kChannelInterestRateV1 = 1;         // ten-thousandths per period
inline constexpr uint64_t kChannelInterestPeriodV2 = 10000;   // blocks
inline constexpr uint64_t kChannelInterestRateV2 = 10;        // ten-thousandths per period

// The two payouts of a close; Computed tells whether at least one whole period earned interest.
struct ChannelInterest {
    fields::Amount Left;
    fields::Amount Right;
    bool Computed = false;
};

// The two distributions grown by the interest of the whole periods between the opening height and the
// current one. Fails with the errors of the compound interest.
[[nodiscard]] sys::Result<ChannelInterest> calculateChannelInterest(uint64_t current_height,
                                                                    uint64_t belong_height,
                                                                    const fields::Amount& left,
                                                                    const fields::Amount& right,
                                                                    uint8_t attribution);

// Closes a channel that is open or challenged: pays each side its distribution with interest and its
// satoshi, marks the channel closed (status 3 when `is_final`, else 2) and updates the supply
// statistics. Without both distribution amounts each side takes back what it locked. Fails with the
// close's texts, the interest's errors or the state's; a failure may leave writes behind for the caller
// to drop.
[[nodiscard]] sys::Error closePaymentChannelWriteinChainState(
    interfaces::ChainStateOperation& state, const fields::Bytes16& id, const stores::Channel& channel,
    const std::optional<fields::Amount>& left_amount, const std::optional<fields::Amount>& right_amount,
    uint64_t left_satoshi, uint64_t right_satoshi, bool is_final);

// Starts a challenge on an open channel with the share that `basis` gives the asserting side, or
// answers an open challenge of the other side with a newer statement, which closes the channel in the
// answering side's favour. Fails with the arbitration texts, the basis's signature check or the close's
// errors.
[[nodiscard]] sys::Error checkChannelGotoChallegingOrFinalDistributionWriteinChainState(
    interfaces::ChainStateOperation& state, const fields::Bytes21& assert_address,
    const stores::Channel& channel,
    const channel::OnChainChannelPaymentArbitrationReconciliationBasis& basis);

struct Action_2_OpenPaymentChannel final : ActionBase<Action_2_OpenPaymentChannel, 2> {
    fields::Bytes16 ChannelId;
    fields::Bytes21 LeftAddress;
    fields::Amount LeftAmount;
    fields::Bytes21 RightAddress;
    fields::Amount RightAmount;

    static auto Fields(auto& self) {
        return std::tie(self.ChannelId, self.LeftAddress, self.LeftAmount, self.RightAddress,
                        self.RightAmount);
    }
    std::vector<fields::Bytes21> RequestSignAddresses() const override { return {LeftAddress, RightAddress}; }
    [[nodiscard]] sys::Error WriteinChainState(interfaces::ChainStateOperation& state) override;
};

struct Action_3_ClosePaymentChannel final : ActionBase<Action_3_ClosePaymentChannel, 3> {
    fields::Bytes16 ChannelId;

    static auto Fields(auto& self) { return std::tie(self.ChannelId); }
    [[nodiscard]] sys::Error WriteinChainState(interfaces::ChainStateOperation& state) override;
};

struct Action_12_ClosePaymentChannelBySetupAmount final
    : ActionBase<Action_12_ClosePaymentChannelBySetupAmount, 12> {
    fields::Bytes16 ChannelId;
    fields::Bytes21 LeftAddress;
    fields::Amount LeftAmount;
    fields::SatoshiVariation LeftSatoshi;
    fields::Bytes21 RightAddress;
    fields::Amount RightAmount;
    fields::SatoshiVariation RightSatoshi;

    static auto Fields(auto& self) {
        return std::tie(self.ChannelId, self.LeftAddress, self.LeftAmount, self.LeftSatoshi,
                        self.RightAddress, self.RightAmount, self.RightSatoshi);
    }
    std::vector<fields::Bytes21> RequestSignAddresses() const override { return {LeftAddress, RightAddress}; }
    [[nodiscard]] sys::Error WriteinChainState(interfaces::ChainStateOperation& state) override;
};

struct Action_21_ClosePaymentChannelBySetupOnlyLeftAmount final
    : ActionBase<Action_21_ClosePaymentChannelBySetupOnlyLeftAmount, 21> {
    fields::Bytes16 ChannelId;
    fields::Amount LeftAmount;
    fields::SatoshiVariation LeftSatoshi;  // never on the wire: the right side takes every satoshi

    static auto Fields(auto& self) { return std::tie(self.ChannelId, self.LeftAmount); }
    [[nodiscard]] sys::Error WriteinChainState(interfaces::ChainStateOperation& state) override;
};

struct Action_22_UnilateralClosePaymentChannelByNothing final
    : ActionBase<Action_22_UnilateralClosePaymentChannelByNothing, 22> {
    fields::Bytes16 ChannelId;
    fields::Bytes21 AssertCloseAddress;

    static auto Fields(auto& self) { return std::tie(self.ChannelId, self.AssertCloseAddress); }
    std::vector<fields::Bytes21> RequestSignAddresses() const override { return {AssertCloseAddress}; }
    [[nodiscard]] sys::Error WriteinChainState(interfaces::ChainStateOperation& state) override;
};

struct Action_23_UnilateralCloseOrRespondChallengePaymentChannelByRealtimeReconciliation final
    : ActionBase<Action_23_UnilateralCloseOrRespondChallengePaymentChannelByRealtimeReconciliation, 23> {
    fields::Bytes21 AssertAddress;
    channel::OnChainArbitrationBasisReconciliation Reconciliation;

    static auto Fields(auto& self) { return std::tie(self.AssertAddress, self.Reconciliation); }
    std::vector<fields::Bytes21> RequestSignAddresses() const override { return {AssertAddress}; }
    [[nodiscard]] sys::Error WriteinChainState(interfaces::ChainStateOperation& state) override;
};

struct Action_24_UnilateralCloseOrRespondChallengePaymentChannelByChannelChainTransferBody final
    : ActionBase<Action_24_UnilateralCloseOrRespondChallengePaymentChannelByChannelChainTransferBody, 24> {
    fields::Bytes21 AssertAddress;
    channel::OffChainFormPaymentChannelTransfer ChannelChainTransferData;
    channel::ChannelChainTransferProveBodyInfo ChannelChainTransferTargetProveBody;

    static auto Fields(auto& self) {
        return std::tie(self.AssertAddress, self.ChannelChainTransferData,
                        self.ChannelChainTransferTargetProveBody);
    }
    std::vector<fields::Bytes21> RequestSignAddresses() const override { return {AssertAddress}; }
    [[nodiscard]] sys::Error WriteinChainState(interfaces::ChainStateOperation& state) override;
};

struct Action_26_UnilateralCloseOrRespondChallengePaymentChannelByChannelOnchainAtomicExchange final
    : ActionBase<Action_26_UnilateralCloseOrRespondChallengePaymentChannelByChannelOnchainAtomicExchange,
                 26> {
    fields::Bytes21 AssertAddress;
    fields::Bytes16 ProveBodyHashChecker;
    channel::ChannelChainTransferProveBodyInfo ChannelChainTransferTargetProveBody;

    static auto Fields(auto& self) {
        return std::tie(self.AssertAddress, self.ProveBodyHashChecker,
                        self.ChannelChainTransferTargetProveBody);
    }
    std::vector<fields::Bytes21> RequestSignAddresses() const override { return {AssertAddress}; }
    [[nodiscard]] sys::Error WriteinChainState(interfaces::ChainStateOperation& state) override;
};

struct Action_27_ClosePaymentChannelByClaimDistribution final
    : ActionBase<Action_27_ClosePaymentChannelByClaimDistribution, 27> {
    fields::Bytes16 ChannelId;

    static auto Fields(auto& self) { return std::tie(self.ChannelId); }
    [[nodiscard]] sys::Error WriteinChainState(interfaces::ChainStateOperation& state) override;
};

}  // namespace tevrin::core::actions
