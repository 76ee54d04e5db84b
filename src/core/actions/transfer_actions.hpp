// The six value transfers: coins (kinds 1, 13, 14) and satoshi (kinds 8, 11, 28), each paying from the
// transaction's main address or a named address that signs too. Built by dispatch, the mining pool's
// payouts and the HTTP services; applied by the carrying transaction on its task.
#pragma once

#include <tuple>
#include <vector>

#include "core/actions/action_base.hpp"
#include "core/fields/amount.hpp"
#include "core/fields/bytes_n.hpp"
#include "core/fields/varuint.hpp"

namespace tevrin::core::actions {

// Coins from the main address to ToAddress.
struct Action_1_SimpleToTransfer final : ActionBase<Action_1_SimpleToTransfer, 1> {
    fields::Bytes21 ToAddress;
    fields::Amount Amount;

    static auto Fields(auto& self) { return std::tie(self.ToAddress, self.Amount); }
    [[nodiscard]] sys::Error WriteinChainState(interfaces::ChainStateOperation& state) override;
};

// Satoshi from the main address to ToAddress.
struct Action_8_SimpleSatoshiTransfer final : ActionBase<Action_8_SimpleSatoshiTransfer, 8> {
    fields::Bytes21 ToAddress;
    fields::VarUint8 Amount;  // satoshi

    static auto Fields(auto& self) { return std::tie(self.ToAddress, self.Amount); }
    [[nodiscard]] sys::Error WriteinChainState(interfaces::ChainStateOperation& state) override;
};

// Satoshi from FromAddress to ToAddress.
struct Action_11_FromToSatoshiTransfer final : ActionBase<Action_11_FromToSatoshiTransfer, 11> {
    fields::Bytes21 FromAddress;
    fields::Bytes21 ToAddress;
    fields::VarUint8 Amount;  // satoshi

    static auto Fields(auto& self) { return std::tie(self.FromAddress, self.ToAddress, self.Amount); }
    std::vector<fields::Bytes21> RequestSignAddresses() const override { return {FromAddress}; }
    [[nodiscard]] sys::Error WriteinChainState(interfaces::ChainStateOperation& state) override;
};

// Coins from FromAddress to the main address; development only.
struct Action_13_FromTransfer final : ActionBase<Action_13_FromTransfer, 13> {
    fields::Bytes21 FromAddress;
    fields::Amount Amount;

    static auto Fields(auto& self) { return std::tie(self.FromAddress, self.Amount); }
    std::vector<fields::Bytes21> RequestSignAddresses() const override { return {FromAddress}; }
    [[nodiscard]] sys::Error WriteinChainState(interfaces::ChainStateOperation& state) override;
};

// Coins from FromAddress to ToAddress; development only.
struct Action_14_FromToTransfer final : ActionBase<Action_14_FromToTransfer, 14> {
    fields::Bytes21 FromAddress;
    fields::Bytes21 ToAddress;
    fields::Amount Amount;

    static auto Fields(auto& self) { return std::tie(self.FromAddress, self.ToAddress, self.Amount); }
    std::vector<fields::Bytes21> RequestSignAddresses() const override { return {FromAddress}; }
    [[nodiscard]] sys::Error WriteinChainState(interfaces::ChainStateOperation& state) override;
};

// Satoshi from FromAddress to the main address.
struct Action_28_FromSatoshiTransfer final : ActionBase<Action_28_FromSatoshiTransfer, 28> {
    fields::Bytes21 FromAddress;
    fields::VarUint8 Amount;  // satoshi

    static auto Fields(auto& self) { return std::tie(self.FromAddress, self.Amount); }
    std::vector<fields::Bytes21> RequestSignAddresses() const override { return {FromAddress}; }
    [[nodiscard]] sys::Error WriteinChainState(interfaces::ChainStateOperation& state) override;
};

}  // namespace tevrin::core::actions
