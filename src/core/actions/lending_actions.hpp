// The lending kinds, all development only: diamond system lending (15 create, 16 redeem), bitcoin system
// lending (17 create, 18 redeem) and user lending between two addresses (19 create, 20 redeem). Built by
// dispatch; applied by the carrying transaction on its task.
#pragma once

#include <tuple>
#include <vector>

#include "core/actions/action_base.hpp"
#include "core/fields/amount.hpp"
#include "core/fields/bool_field.hpp"
#include "core/fields/bytes_n.hpp"
#include "core/fields/diamond_list.hpp"
#include "core/fields/satoshi_variation.hpp"
#include "core/fields/varuint.hpp"

namespace tevrin::core::actions {

struct Action_15_DiamondsSystemLendingCreate final : ActionBase<Action_15_DiamondsSystemLendingCreate, 15> {
    fields::Bytes14 LendingID;
    fields::DiamondListMaxLen200 MortgageDiamondList;
    fields::Amount LoanTotalAmount;
    fields::VarUint1 BorrowPeriod;  // periods of 10 blocks

    static auto Fields(auto& self) {
        return std::tie(self.LendingID, self.MortgageDiamondList, self.LoanTotalAmount, self.BorrowPeriod);
    }
    [[nodiscard]] sys::Error WriteinChainState(interfaces::ChainStateOperation& state) override;
};

struct Action_16_DiamondsSystemLendingRansom final : ActionBase<Action_16_DiamondsSystemLendingRansom, 16> {
    fields::Bytes14 LendingID;
    fields::Amount RansomAmount;

    static auto Fields(auto& self) { return std::tie(self.LendingID, self.RansomAmount); }
    [[nodiscard]] sys::Error WriteinChainState(interfaces::ChainStateOperation& state) override;
};

struct Action_17_BitcoinsSystemLendingCreate final : ActionBase<Action_17_BitcoinsSystemLendingCreate, 17> {
    fields::Bytes15 LendingID;
    fields::VarUint2 MortgageBitcoinPortion;  // portions of 1,000,000 satoshi
    fields::Amount LoanTotalAmount;
    fields::Amount PreBurningInterestAmount;

    static auto Fields(auto& self) {
        return std::tie(self.LendingID, self.MortgageBitcoinPortion, self.LoanTotalAmount,
                        self.PreBurningInterestAmount);
    }
    [[nodiscard]] sys::Error WriteinChainState(interfaces::ChainStateOperation& state) override;
};

struct Action_18_BitcoinsSystemLendingRansom final : ActionBase<Action_18_BitcoinsSystemLendingRansom, 18> {
    fields::Bytes15 LendingID;
    fields::Amount RansomAmount;

    static auto Fields(auto& self) { return std::tie(self.LendingID, self.RansomAmount); }
    [[nodiscard]] sys::Error WriteinChainState(interfaces::ChainStateOperation& state) override;
};

struct Action_19_UsersLendingCreate final : ActionBase<Action_19_UsersLendingCreate, 19> {
    fields::Bytes17 LendingID;
    fields::Bool IsRedemptionOvertime;
    fields::Bool IsPublicRedeemable;
    fields::VarUint5 AgreedExpireBlockHeight;
    fields::Bytes21 MortgagorAddress;
    fields::Bytes21 LenderAddress;
    fields::SatoshiVariation MortgageBitcoin;
    fields::DiamondListMaxLen200 MortgageDiamondList;
    fields::Amount LoanTotalAmount;
    fields::Amount AgreedRedemptionAmount;
    fields::Amount PreBurningInterestAmount;

    static auto Fields(auto& self) {
        return std::tie(self.LendingID, self.IsRedemptionOvertime, self.IsPublicRedeemable,
                        self.AgreedExpireBlockHeight, self.MortgagorAddress, self.LenderAddress,
                        self.MortgageBitcoin, self.MortgageDiamondList, self.LoanTotalAmount,
                        self.AgreedRedemptionAmount, self.PreBurningInterestAmount);
    }
    std::vector<fields::Bytes21> RequestSignAddresses() const override {
        return {MortgagorAddress, LenderAddress};
    }
    [[nodiscard]] sys::Error WriteinChainState(interfaces::ChainStateOperation& state) override;
};

struct Action_20_UsersLendingRansom final : ActionBase<Action_20_UsersLendingRansom, 20> {
    fields::Bytes17 LendingID;
    fields::Amount RansomAmount;

    static auto Fields(auto& self) { return std::tie(self.LendingID, self.RansomAmount); }
    [[nodiscard]] sys::Error WriteinChainState(interfaces::ChainStateOperation& state) override;
};

}  // namespace tevrin::core::actions
