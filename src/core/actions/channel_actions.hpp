// The payment channel kinds: opening (2), the closes by agreement (3, 12, 21), the challenges and answers
// (22, 23, 24, 26) and the claim after the lock period (27). Built by dispatch; applied by the carrying
// transaction on its task.
#pragma once

#include <tuple>
#include <vector>

#include "core/actions/action_base.hpp"
#include "core/channel/prove_body.hpp"
#include "core/channel/reconciliation_bill.hpp"
#include "core/channel/transfer_form.hpp"
#include "core/fields/amount.hpp"
#include "core/fields/bytes_n.hpp"
#include "core/fields/satoshi_variation.hpp"

namespace tevrin::core::actions {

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
