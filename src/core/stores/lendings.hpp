// The ledger records of the three kinds of lending: a diamond system lending, a bitcoin system lending
// and a user lending, each with its redemption group present once redeemed. Plain values built by the
// lending rules and the chain state; any thread.
#pragma once

#include <cstdint>
#include <tuple>

#include "core/fields/amount.hpp"
#include "core/fields/bool_field.hpp"
#include "core/fields/bytes_n.hpp"
#include "core/fields/diamond_list.hpp"
#include "core/fields/field_sequence.hpp"
#include "core/fields/optional_address.hpp"
#include "core/fields/satoshi_variation.hpp"
#include "core/fields/varuint.hpp"
#include "core/stores/field_record.hpp"
#include "core/sys/bytes.hpp"
#include "core/sys/error.hpp"

namespace tevrin::core::stores {

// The redemption group that closes every lending: present once the lending is redeemed. The redeemer's
// field is each kind's own.
template <typename Lending, typename Redeemer>
auto RansomGroup(Lending& self, Redeemer& redeemer) {
    return fields::OnlyWhenSet(self.IsRansomed,
                               std::tie(self.RansomBlockHeight, self.RansomAmount, redeemer));
}

struct DiamondSystemLending : FieldRecord<DiamondSystemLending> {
    fields::Bool IsRansomed;  // set once redeemed
    fields::VarUint5 CreateBlockHeight;
    fields::Bytes21 MainAddress;  // the borrower
    fields::DiamondListMaxLen200 MortgageDiamondList;
    fields::VarUint4 LoanTotalAmountMei;  // whole coins
    fields::VarUint1 BorrowPeriod;
    // Present only when IsRansomed is set.
    fields::VarUint5 RansomBlockHeight;
    fields::Amount RansomAmount;
    fields::OptionalAddress RansomAddressIfPublicOperation;

    // Writing fails only on the diamond list's write error; then nothing is appended.
    static auto Fields(auto& self) {
        return fields::FieldSeq(self.IsRansomed, self.CreateBlockHeight, self.MainAddress,
                                self.MortgageDiamondList, self.LoanTotalAmountMei, self.BorrowPeriod,
                                RansomGroup(self, self.RansomAddressIfPublicOperation));
    }

    // Marks the lending redeemed; the redeemer is kept only when it is not the borrower. Never fails.
    [[nodiscard]] sys::Error SetRansomedStatus(uint64_t height, const fields::Amount& amount,
                                               const fields::Bytes21& redeemer);
};

struct BitcoinSystemLending : FieldRecord<BitcoinSystemLending> {
    fields::Bool IsRansomed;  // set once redeemed
    fields::VarUint5 CreateBlockHeight;
    fields::Bytes21 MainAddress;              // the borrower
    fields::VarUint2 MortgageBitcoinPortion;  // portions of 1,000,000 satoshi
    fields::Amount LoanTotalAmount;
    fields::Amount PreBurningInterestAmount;
    fields::VarUint2 RealtimeTotalMortgageRatio;  // pledge ratio at creation, times 100
    // Present only when IsRansomed is set.
    fields::VarUint5 RansomBlockHeight;
    fields::Amount RansomAmount;
    fields::OptionalAddress RansomAddressIfPublicOperation;

    static auto Fields(auto& self) {
        return fields::FieldSeq(self.IsRansomed, self.CreateBlockHeight, self.MainAddress,
                                self.MortgageBitcoinPortion, self.LoanTotalAmount,
                                self.PreBurningInterestAmount, self.RealtimeTotalMortgageRatio,
                                RansomGroup(self, self.RansomAddressIfPublicOperation));
    }

    // Marks the lending redeemed; the redeemer is kept only when it is not the borrower. Never fails.
    [[nodiscard]] sys::Error SetRansomedStatus(uint64_t height, const fields::Amount& amount,
                                               const fields::Bytes21& redeemer);
};

struct UserLending : FieldRecord<UserLending> {
    fields::Bool IsRansomed;            // set once redeemed
    fields::Bool IsRedemptionOvertime;  // agreed: redeemable after expiry
    fields::Bool IsPublicRedeemable;    // agreed: redeemable by others
    fields::VarUint5 CreateBlockHeight;
    fields::VarUint5 ExpireBlockHeight;
    fields::Bytes21 MortgagorAddress;
    fields::Bytes21 LenderAddress;
    fields::SatoshiVariation MortgageBitcoin;
    fields::DiamondListMaxLen200 MortgageDiamondList;
    fields::Amount LoanTotalAmount;
    fields::Amount AgreedRedemptionAmount;
    fields::Amount PreBurningInterestAmount;
    // Present only when IsRansomed is set.
    fields::VarUint5 RansomBlockHeight;
    fields::Amount RansomAmount;
    fields::Bytes21 RansomAddress;

    // Writing fails only on the diamond list's write error; then nothing is appended.
    static auto Fields(auto& self) {
        return fields::FieldSeq(self.IsRansomed, self.IsRedemptionOvertime, self.IsPublicRedeemable,
                                self.CreateBlockHeight, self.ExpireBlockHeight, self.MortgagorAddress,
                                self.LenderAddress, self.MortgageBitcoin, self.MortgageDiamondList,
                                self.LoanTotalAmount, self.AgreedRedemptionAmount,
                                self.PreBurningInterestAmount, RansomGroup(self, self.RansomAddress));
    }

    // Marks the lending redeemed by `redeemer`, whoever that is. Never fails.
    [[nodiscard]] sys::Error SetRansomedStatus(uint64_t height, const fields::Amount& amount,
                                               const fields::Bytes21& redeemer);
};

}  // namespace tevrin::core::stores
