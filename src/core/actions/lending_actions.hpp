// The lending kinds, all development only: diamond system lending (15 create, 16 redeem), bitcoin system
// lending (17 create, 18 redeem) and user lending between two addresses (19 create, 20 redeem), and the
// two redemption prices of the system lendings, which the HTTP services quote too. Built by dispatch;
// applied by the carrying transaction on its task. The price functions are pure; any thread.
#pragma once

#include <cstdint>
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

inline constexpr int64_t kDiamondLendingPeriodBlocks = 10;              // blocks per borrow period
inline constexpr uint64_t kBitcoinLendingPeriodBlocks = 100000;         // blocks per redemption period
inline constexpr uint64_t kBitcoinLendingPeriodBlocksDevelopment = 10;  // blocks, development switch on
inline constexpr uint64_t kSatoshiPerPortion = 1000000;                  // satoshi in one pledged bitcoin portion

// What a redemption costs at a height, and in which phase of the lending it falls: 1 only the borrower
// may redeem, 2 anyone at the full price, 3 the price falls, 4 (diamond lendings) the floor is reached.
struct RedeemQuote {
    int phase = 0;
    fields::Amount due;
};

// The price of redeeming a diamond system lending of `loan_coins` whole coins made at `create_height` for
// `periods` periods of `period_blocks` blocks, at `height`. Fails with "It can only be redeemed privately
// by the mortgagor %s before the blockheight %d" while the private periods last and `redeemer` is not the
// borrower, or with the amount's normalisation error. `period_blocks` must be positive.
[[nodiscard]] sys::Result<RedeemQuote> CalculationDiamondSystemLendingRedeemAmount(
    const fields::Bytes21& redeemer, const fields::Bytes21& borrower, int64_t periods, int64_t create_height,
    int64_t loan_coins, int64_t period_blocks, int64_t height);

// What a bitcoin system lending of `portions` portions may borrow while `pledged_portions` portions are
// pledged already and `moved_bitcoins` bitcoins have been moved onto the chain (the two supply slots):
// the pledged share in percent counting this lending, the largest loan and the smallest advance interest.
// Fails with the integer conversion's error or the normalisation error.
struct BitcoinLendingLimits {
    double share_percent = 0;
    fields::Amount largest_loan;
    fields::Amount smallest_interest;
};
[[nodiscard]] sys::Result<BitcoinLendingLimits> BitcoinSystemLendingLimits(double pledged_portions,
                                                                           double moved_bitcoins,
                                                                           uint16_t portions);

// The price of redeeming a bitcoin system lending of `loan` made at `create_height` with redemption
// periods of `period_blocks` blocks, at `height`: double arithmetic, as every node computes it. Fails with
// the private-period error above, the integer conversion's error or the normalisation error.
[[nodiscard]] sys::Result<RedeemQuote> CalculationBitcoinSystemLendingRedeemAmount(
    const fields::Bytes21& redeemer, const fields::Bytes21& borrower, const fields::Amount& loan,
    uint64_t period_blocks, uint64_t create_height, uint64_t height);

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
