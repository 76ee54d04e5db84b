/*
 * Applies the creation and redemption of three kinds of loan: against diamonds, against bitcoin,
 * and between two users. Creation locks the pledge, pays out the loan and stores the terms under a
 * lending ID; redemption loads them, tests who may redeem and at what price, hands the pledge to
 * the redeemer and marks the record as redeemed. System loans take their redemption price from the
 * calculation functions, user loans from the agreed amount. Writes happen in order and an error
 * ends the action without undoing earlier ones, so the order of the steps matters.
 */
#include "core/actions/lending_actions.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "core/actions/balance_operations.hpp"
#include "core/interfaces/block_store.hpp"
#include "core/stores/diamond.hpp"
#include "core/stores/diamond_smelt.hpp"
#include "core/stores/lendings.hpp"
#include "core/stores/total_supply.hpp"
#include "core/sys/checked_cast.hpp"
#include "core/sys/output.hpp"
#include "core/sys/settings.hpp"

namespace tevrin::core::actions {
namespace {

using fields::Amount;
using fields::Bytes21;
using fields::Bytes6;
using interfaces::ChainStateOperation;
using stores::TotalSupply;

constexpr uint8_t kMaxBorrowPeriod = 20;                 // borrow periods
// Each unit step is a factor of ten and whole coins have unit 248, so 245 is a thousandth.
constexpr uint8_t kThousandthCoinUnit = 245;             // unit of 0.001 coin
constexpr int64_t kPermille = 1000;                      // thousandths of the loan
// Used in both directions: added for each borrowed period and taken off again for each period of
// the falling price.
constexpr int64_t kDiamondLendingRatePermille = 5;       // thousandths of the loan per period
constexpr uint16_t kMaxBitcoinPortions = 10000;          // portions (100 bitcoins)
constexpr uint8_t kMeiStepUnit = fields::kMeiStepUnit;   // unit of 0.00000001 coin
constexpr uint64_t kBitcoinLendingFallingPeriods = 10;   // periods over which the price falls
constexpr double kMeiStepsPerCoin = 100000000;           // 0.00000001 coin steps
constexpr uint64_t kUserLendingMinTerm = 288;            // blocks
constexpr uint64_t kUserLendingMinTermDevelopment = 10;  // blocks
constexpr size_t kUserLendingMaxNumeralBytes = 4;        // bytes
constexpr uint8_t kInterestUnitDrop = 2;                 // a hundredth: the unit lowered by 2

// Only the two end bytes are tested; zeros in the middle are accepted.
template <uint32_t N>
bool IdWellFormed(const fields::BytesN<N>& id) {
    return id.bytes.front() != 0 && id.bytes.back() != 0;
}

// Whether a record is stored; the read's error is passed on. Looked at in place: the record is not needed.
template <typename T>
sys::Result<bool> Stored(const sys::Result<std::optional<T>>& read) {
    if (!read.ok()) return read.error();
    return read->has_value();
}

// Reads the statistics, lets `change` edit them and writes them back.
template <typename F>
sys::Error ChangeSupply(ChainStateOperation& state, F change) {
    // The statistics are read afresh, so a copy that the action took earlier is never written back
    // over newer values. For the same reason `change` should edit only the object it is given.
    TEVRIN_ASSIGN_OR_RETURN(TotalSupply supply, state.ReadTotalSupply());
    change(supply);
    return state.UpdateSetTotalSupply(supply);
}

// The count byte must name exactly the names that follow, at most 200 of them.
sys::Error CheckDiamondCount(const fields::DiamondListMaxLen200& list, bool allow_empty) {
    // With allow_empty a count of 0 passes, which lets a user loan rest on satoshi alone. A count
    // of 0 followed by names still fails, because the two sizes differ.
    const size_t count = list.Count.value;
    if ((!allow_empty && count == 0) || count != list.Diamonds.size()) {
        return sys::Error("Diamonds quantity error");
    }
    if (count > fields::kDiamondListMax) return sys::Error("Diamonds quantity cannot over 200");
    return {};
}

// A kind-19 amount: short enough to keep the lending record compact.
sys::Error CheckNumeralLength(const Amount& amount) {
    // Only the numeral's bytes are counted, not the unit, so a large round amount can still pass.
    if (amount.Numeral.size() > kUserLendingMaxNumeralBytes) {
        return sys::Error::Format("Amount <%s> byte length is too long.", amount.ToFinString());
    }
    return {};
}

sys::Error CheckPositive(const Amount& amount) {
    if (amount.IsEmpty()) return sys::Error("Amount cannot be empty.");
    if (amount.IsNegative())
        return sys::Error::Format("Amount <%s> cannot be negative.", amount.ToFinString());
    return {};
}

}  // namespace

// ---- Redemption prices and loan limits

sys::Result<RedeemQuote> CalculationDiamondSystemLendingRedeemAmount(const Bytes21& redeemer,
                                                                     const Bytes21& borrower, int64_t periods,
                                                                     int64_t create_height,
                                                                     int64_t loan_coins,
                                                                     int64_t period_blocks, int64_t height) {
    // The period is a divisor further down. Take 100 coins for 2 periods of 1000 blocks, created
    // at height 5000, as the example for the steps below.
    if (period_blocks <= 0) sys::Fatal("diamond lending period must be positive");
    // In the example this is 7000, and height 7000 itself is still reserved for the borrower.
    const int64_t private_end = create_height + periods * period_blocks;
    if (height <= private_end && redeemer != borrower) {
        return sys::Error::Format(
            "It can only be redeemed privately by the mortgagor %s before the blockheight %d",
            borrower.ToReadable(), private_end);
    }
    RedeemQuote quote;
    quote.phase = height <= private_end ? 1 : 2;
    // In the example 100 * (1000 + 5 * 2) = 101000 thousandths, or 101 coins. The interest is for
    // the agreed periods, however early the redemption comes.
    int64_t due = loan_coins * (kPermille + kDiamondLendingRatePermille * periods);  // thousandths of a coin
    // Anyone may redeem at the full price for as long again as the private time, in the example up
    // to height 9000.
    const int64_t full_price_end = create_height + 2 * periods * period_blocks;
    if (height > full_price_end) {
        // Integer division makes the price fall in whole steps, the first one a full period after
        // the end of the full price. At height 11500 the example has 2500 / 1000 = 2 steps.
        const int64_t passed = (height - full_price_end) / period_blocks;
        // The cap stops the fall at as much below the loan as the interest was above it: the
        // example ends at 99 coins, and a loan for 20 periods falls from 110 to 90 percent.
        const int64_t falling = std::min(passed, 2 * periods);
        // The lowest price is reached with step 2 * periods, still in phase 3; phase 4 starts one
        // period later. In the example these are heights 13000 and 14000.
        quote.phase = passed > 2 * periods ? 4 : 3;
        // Two steps take 100 * 2 * 5 = 1000 thousandths off the example, leaving 100 coins at
        // height 11500.
        due -= loan_coins * falling * kDiamondLendingRatePermille;
    }
    // The big-integer class is built from a long below, so the casts keep every bit only where
    // long has 64 bits.
    static_assert(sizeof(long) == sizeof(int64_t));
    TEVRIN_ASSIGN_OR_RETURN(
        quote.due, fields::NewAmountByBigIntWithUnit(mpz_class(static_cast<long>(due)), kThousandthCoinUnit));
    return quote;
}

// Derives the largest loan and the smallest interest from the share of all moved bitcoins that
// would be pledged once this loan is included. The larger that share, the fewer coins are lent per
// bitcoin.
sys::Result<BitcoinLendingLimits> BitcoinSystemLendingLimits(double pledged_portions, double moved_bitcoins,
                                                             uint16_t portions) {
    // Evaluated exactly in this order and without fused operations: every node must get the same bits.
    const double q = portions;
    BitcoinLendingLimits limits;
    // The pledge is in portions, 100 to a bitcoin, and the result is a percentage: 1000 portions
    // pledged in total out of 100 moved bitcoins give 10.
    const double c = (pledged_portions + q) / (moved_bitcoins * 100) * 100;
    // A share of 10 percent gives 10 * (10 - 1) + 1 = 91 coins per bitcoin, and 50 percent gives
    // 11. Shares below 1 percent count as 1 here, which bounds the quotient.
    double coins_per_bitcoin = 10 * (100 / std::max(c, 1.0) - 1) + 1;
    // The curve above rises steeply for small shares, so beyond 200 coins a straight line replaces
    // it. It uses the share without the lower bound: 1 percent gives 4 / 5 * 200 + 200 = 360 coins
    // instead of 991, and 0.5 percent gives 380.
    if (coins_per_bitcoin > 200) coins_per_bitcoin = (5 - c) / 5 * 200 + 200;
    // Two percent of the loan rate, but at least 1 coin per bitcoin: a rate of 360 asks for 7.2
    // coins, while a rate of 41 would give 0.82 and is raised to 1.
    const double interest_per_bitcoin = std::max(0.02 * coins_per_bitcoin, 1.0);
    // Coins per bitcoin times portions, in 0.00000001 coin steps.
    TEVRIN_ASSIGN_OR_RETURN(int64_t largest,
                            sys::TruncateToInteger<int64_t>(coins_per_bitcoin * q * 100 * 10000));
    // The factor is 100000000 steps per coin divided by 100 portions per bitcoin. At the minimum
    // of 1 coin per bitcoin, one portion therefore costs 1000000 steps, or 0.01 coin.
    TEVRIN_ASSIGN_OR_RETURN(int64_t smallest,
                            sys::TruncateToInteger<int64_t>(interest_per_bitcoin * q * 100 * 10000));
    TEVRIN_ASSIGN_OR_RETURN(limits.largest_loan, fields::NewAmountByBigIntWithUnit(
                                                     mpz_class(static_cast<long>(largest)), kMeiStepUnit));
    TEVRIN_ASSIGN_OR_RETURN(
        limits.smallest_interest,
        fields::NewAmountByBigIntWithUnit(mpz_class(static_cast<long>(smallest)), kMeiStepUnit));
    // Handed back so that the creation can record the same share from which it took the limits.
    limits.share_percent = c;
    return limits;
}

sys::Result<RedeemQuote> CalculationBitcoinSystemLendingRedeemAmount(
    const Bytes21& redeemer, const Bytes21& borrower, const Amount& loan, uint64_t period_blocks,
    uint64_t create_height, uint64_t height) {
    // Take 50 coins, a period of 1000 blocks and creation at height 5000: the borrower alone may
    // redeem up to and including height 6000.
    const uint64_t private_end = create_height + period_blocks;
    if (height <= private_end && redeemer != borrower) {
        return sys::Error::Format(
            "It can only be redeemed privately by the mortgagor %s before the blockheight %d",
            borrower.ToReadable(), private_end);
    }
    RedeemQuote quote;
    // For two periods, in the example up to height 7000, exactly the loan is due. No interest is
    // added, because it was burned in advance when the loan was created.
    if (height <= create_height + 2 * period_blocks) {
        quote.phase = height <= private_end ? 1 : 2;
        quote.due = loan;
        return quote;
    }
    quote.phase = 3;
    // Cannot go below zero, since the heights up to this sum have returned above.
    const uint64_t passed = height - (create_height + 2 * period_blocks);
    const uint64_t falling_blocks = kBitcoinLendingFallingPeriods * period_blocks;
    // This return also keeps the subtraction below positive. In the example it applies from height
    // 17000 on.
    if (passed >= falling_blocks) return quote;  // nothing left to pay
    // Unlike the diamond price, this one falls with every block: at height 9500 the example has
    // 2500 of 10000 blocks behind it, so 0.75 of the loan, 37.5 coins, is due.
    const double left = static_cast<double>(falling_blocks - passed) / static_cast<double>(falling_blocks);
    // Truncation drops a remainder smaller than one step, so rounding favours the redeemer.
    TEVRIN_ASSIGN_OR_RETURN(int64_t steps,
                            sys::TruncateToInteger<int64_t>(left * loan.ToMei() * kMeiStepsPerCoin));
    TEVRIN_ASSIGN_OR_RETURN(
        quote.due, fields::NewAmountByBigIntWithUnit(mpz_class(static_cast<long>(steps)), kMeiStepUnit));
    return quote;
}

// ---- Diamond system lending

// Pledge and loan. The switch is tested before the carrying transaction.
sys::Error Action_15_DiamondsSystemLendingCreate::WriteinChainState(ChainStateOperation& state) {
    TEVRIN_TRY(CheckDevelopmentSwitch());
    const Bytes21 borrower = BelongTransaction().GetAddress();

    if (!IdWellFormed(LendingID)) return sys::Error("Diamond Lending Id format error.");
    TEVRIN_ASSIGN_OR_RETURN(bool existing, Stored(state.DiamondSystemLending(LendingID)));
    // Redemption updates the record and does not remove it, so an ID stays taken after its loan
    // has ended.
    if (existing) return sys::Error::Format("Diamond Lending <%s> already exist.", LendingID.ToHex());
    TEVRIN_TRY(CheckDiamondCount(MortgageDiamondList, false));
    if (BorrowPeriod.value == 0 || BorrowPeriod.value > kMaxBorrowPeriod) {
        return sys::Error("BorrowPeriod must between 1 ~ 20");
    }

    // The price of each diamond comes from its stored mined record, so a diamond of the block being
    // applied (not stored yet) cannot be pledged.
    interfaces::BlockStore* store = state.BlockStore();
    // Tested before the first write, since the loop below needs the store for every name.
    if (store == nullptr) return sys::Error("no block store to read the pledged diamonds from");
    uint32_t price_sum = 0;  // whole coins
    for (const Bytes6& name : MortgageDiamondList.Diamonds) {
        TEVRIN_ASSIGN_OR_RETURN(std::optional<stores::Diamond> diamond, state.Diamond(name));
        if (!diamond) return sys::Error::Format("Diamond <%s> not find.", name.ToText());
        if (diamond->Address != borrower) {
            return sys::Error::Format("Diamond <%s> not belong to address '%s'", name.ToText(),
                                      borrower.ToReadable());
        }
        if (diamond->Status.value != stores::DiamondStatusNormal) {
            return sys::Error::Format("Diamond <%s> has been mortgaged and cannot be transferred.",
                                      name.ToText());
        }
        // The new status is written before the next name is read, so a diamond listed twice is
        // refused at its second occurrence as already mortgaged. Its price therefore cannot count
        // twice.
        diamond->Status = stores::DiamondStatusLendingSystem;
        TEVRIN_TRY(state.DiamondSet(name, *diamond));
        TEVRIN_ASSIGN_OR_RETURN(std::optional<stores::DiamondSmelt> smelt, store->ReadDiamond(name));
        if (!smelt) return sys::Error::Format("Diamond <%s> not exist.", name.ToText());
        // Cannot overflow: at most 200 names of at most 65535 coins each make about 13 million.
        price_sum += smelt->AverageBidBurnPrice.value;
    }

    // Field for field: only the normalised form of the sum is accepted.
    const Amount required = fields::NewAmountByUnit248(price_sum);
    // The borrower cannot choose the amount: diamonds priced at 10, 12 and 3 coins allow a loan of
    // exactly 25.
    if (!LoanTotalAmount.Equal(required)) {
        return sys::Error::Format("LoanTotalAmountMei must %s but got %s", required.ToFinString(),
                                  LoanTotalAmount.ToFinString());
    }
    const uint32_t count = MortgageDiamondList.Count.value;
    // The diamond records keep the borrower as owner while the count goes down, so a pledged
    // diamond is in no address's count until it is redeemed.
    TEVRIN_TRY(DoSubDiamondFromChainState(state, borrower, count));
    TEVRIN_TRY(DoAddBalanceFromChainState(state, borrower, LoanTotalAmount));

    stores::DiamondSystemLending lending;
    lending.CreateBlockHeight = state.GetPendingBlockHeight();
    lending.MainAddress = borrower;
    lending.MortgageDiamondList = MortgageDiamondList;
    // Kept as a whole number of coins, the form in which the redemption formula takes the loan.
    lending.LoanTotalAmountMei = price_sum;
    lending.BorrowPeriod = BorrowPeriod;
    TEVRIN_TRY(state.DiamondLendingCreate(LendingID, lending));

    return ChangeSupply(state, [&](TotalSupply& supply) {
        supply.DoAdd(TotalSupply::kSyslendDiamondInPledge, count);
        supply.DoAdd(TotalSupply::kSyslendDiamondLoanTvrCount, LoanTotalAmount.ToMei());
    });
}

// Redemption: the payment is burned and the diamonds go to the redeemer. The carrying transaction is
// tested before the switch.
sys::Error Action_16_DiamondsSystemLendingRansom::WriteinChainState(ChainStateOperation& state) {
    const Bytes21 redeemer = BelongTransaction().GetAddress();
    TEVRIN_TRY(CheckDevelopmentSwitch());
    const uint64_t height = state.GetPendingBlockHeight();

    if (!IdWellFormed(LendingID)) return sys::Error("Diamond Lending Id format error.");
    TEVRIN_ASSIGN_OR_RETURN(std::optional<stores::DiamondSystemLending> lending,
                            state.DiamondSystemLending(LendingID));
    if (!lending) return sys::Error::Format("Diamond Lending <%s> not exist.", LendingID.ToHex());
    // The flag is set at the end of the first redemption and keeps the pledge from being released
    // twice.
    if (lending->IsRansomed.value) {
        return sys::Error::Format("Diamond Lending <%s> has been redeemed.", LendingID.ToHex());
    }

    // The borrower, periods, height and loan come from the stored record, so the redeemer supplies
    // nothing but the payment.
    TEVRIN_ASSIGN_OR_RETURN(
        RedeemQuote quote,
        CalculationDiamondSystemLendingRedeemAmount(
            redeemer, lending->MainAddress, lending->BorrowPeriod.value,
            static_cast<int64_t>(lending->CreateBlockHeight.value), lending->LoanTotalAmountMei.value,
            kDiamondLendingPeriodBlocks, static_cast<int64_t>(height)));
    // A higher offer is accepted, and then all of it is taken and recorded, not just the amount
    // due.
    if (RansomAmount.LessThan(quote.due)) {
        return sys::Error::Format("Valid ransom amount must not less than %s but got %s",
                                  quote.due.ToFinString(), RansomAmount.ToFinString());
    }
    // No address is credited in return, which is what burns the payment.
    TEVRIN_TRY(DoSubBalanceFromChainState(state, redeemer, RansomAmount));

    // The names come from the stored loan. After the private time the redeemer may be someone
    // else, so the owner is rewritten together with the status.
    for (const Bytes6& name : lending->MortgageDiamondList.Diamonds) {
        TEVRIN_ASSIGN_OR_RETURN(std::optional<stores::Diamond> diamond, state.Diamond(name));
        if (!diamond) return sys::Error::Format("diamond <%s> not find.", name.ToText());
        if (diamond->Status.value != stores::DiamondStatusLendingSystem) {
            return sys::Error::Format("diamond <%s> status is not [stores.DiamondStatusLendingSystem].",
                                      name.ToText());
        }
        diamond->Status = stores::DiamondStatusNormal;
        diamond->Address = redeemer;
        TEVRIN_TRY(state.DiamondSet(name, *diamond));
    }
    const uint32_t count = lending->MortgageDiamondList.Count.value;
    // Puts back the count that creation took away, but for the redeemer.
    TEVRIN_TRY(DoAddDiamondFromChainState(state, redeemer, count));

    TEVRIN_TRY(lending->SetRansomedStatus(height, RansomAmount, redeemer));
    TEVRIN_TRY(state.DiamondLendingUpdate(LendingID, *lending));

    return ChangeSupply(state, [&](TotalSupply& supply) {
        // The pledge figure goes down again, while the repaid coins are a separate running sum;
        // the figure for coins lent is left alone.
        supply.DoSub(TotalSupply::kSyslendDiamondInPledge, count);
        supply.DoAdd(TotalSupply::kSyslendDiamondRepayTvrCount, RansomAmount.ToMei());
    });
}

// ---- Bitcoin system lending

// Pledge, advance interest (burned) and loan.
sys::Error Action_17_BitcoinsSystemLendingCreate::WriteinChainState(ChainStateOperation& state) {
    TEVRIN_TRY(CheckDevelopmentSwitch());
    const Bytes21 borrower = BelongTransaction().GetAddress();

    const uint16_t portions = MortgageBitcoinPortion.value;
    if (portions == 0) return sys::Error("Bitcoin system lending mortgage bitcoin portion cannot empty.");
    // The limit is inclusive, so exactly 10000 portions pass.
    if (portions > kMaxBitcoinPortions) {
        return sys::Error("Bitcoin system lending mortgage bitcoin portion max is 10000 (100BTC).");
    }
    if (!IdWellFormed(LendingID)) return sys::Error("Bitcoin Lending Id format error.");
    TEVRIN_ASSIGN_OR_RETURN(bool existing, Stored(state.BitcoinSystemLending(LendingID)));
    if (existing) return sys::Error::Format("Bitcoin Lending <%s> already exist.", LendingID.ToHex());
    if (!LoanTotalAmount.IsPositive()) {
        return sys::Error::Format("Loan total amount %s must be positive.", LoanTotalAmount.ToFinString());
    }
    // The pledge leaves the borrower before the limits are worked out; a refusal further down
    // relies on the error ending the whole action.
    TEVRIN_TRY(DoSubSatoshiFromChainState(state, borrower, portions * kSatoshiPerPortion));

    TEVRIN_ASSIGN_OR_RETURN(TotalSupply supply, state.ReadTotalSupply());
    // The stored pledge total does not contain this loan yet, and the function adds the new
    // portions itself. Updating the statistics before this call would count them twice.
    TEVRIN_ASSIGN_OR_RETURN(
        BitcoinLendingLimits limits,
        BitcoinSystemLendingLimits(supply.Get(TotalSupply::kSyslendBitcoinInPledge),
                                   supply.Get(TotalSupply::kTransferredBitcoin), portions));
    // Both bounds are inclusive: a loan equal to the largest and an interest equal to the smallest
    // are accepted.
    if (LoanTotalAmount.MoreThan(limits.largest_loan)) {
        return sys::Error::Format("Loan total amount %s can not more than real time effective amount %s.",
                                  LoanTotalAmount.ToFinString(), limits.largest_loan.ToFinString());
    }
    if (PreBurningInterestAmount.LessThan(limits.smallest_interest)) {
        return sys::Error::Format("Pre burning interest amount %s can not less than amount %s.",
                                  PreBurningInterestAmount.ToFinString(),
                                  limits.smallest_interest.ToFinString());
    }
    // Taken before the loan is credited, so the interest is drawn on what the borrower had
    // beforehand and not on the loan itself.
    TEVRIN_TRY(DoSubBalanceFromChainState(state, borrower, PreBurningInterestAmount));
    TEVRIN_TRY(DoAddBalanceFromChainState(state, borrower, LoanTotalAmount));

    // The share at creation in hundredths of a percent, kept to 16 bits as the record holds it.
    TEVRIN_ASSIGN_OR_RETURN(int64_t ratio, sys::TruncateToInteger<int64_t>(limits.share_percent * 100));
    stores::BitcoinSystemLending lending;
    lending.CreateBlockHeight = state.GetPendingBlockHeight();
    lending.MainAddress = borrower;
    lending.MortgageBitcoinPortion = portions;
    lending.LoanTotalAmount = LoanTotalAmount;
    lending.PreBurningInterestAmount = PreBurningInterestAmount;
    // A share of 12.5 percent is stored as 1250.
    lending.RealtimeTotalMortgageRatio = static_cast<uint16_t>(ratio);
    TEVRIN_TRY(state.BitcoinLendingCreate(LendingID, lending));

    // Reads the statistics again and does not reuse the copy from above, which served only to work
    // out the limits.
    return ChangeSupply(state, [&](TotalSupply& s) {
        s.DoAdd(TotalSupply::kSyslendBitcoinInPledge, portions);
        s.DoAdd(TotalSupply::kSyslendBitcoinBurningInterest, PreBurningInterestAmount.ToMei());
        s.DoAdd(TotalSupply::kSyslendBitcoinLoanTvrCount, LoanTotalAmount.ToMei());
    });
}

// Redemption: the payment is burned and the satoshi go to the redeemer.
sys::Error Action_18_BitcoinsSystemLendingRansom::WriteinChainState(ChainStateOperation& state) {
    TEVRIN_TRY(CheckDevelopmentSwitch());
    const Bytes21 redeemer = BelongTransaction().GetAddress();
    const uint64_t height = state.GetPendingBlockHeight();

    if (!IdWellFormed(LendingID)) return sys::Error("Bitcoin Lending Id format error.");
    TEVRIN_ASSIGN_OR_RETURN(std::optional<stores::BitcoinSystemLending> lending,
                            state.BitcoinSystemLending(LendingID));
    if (!lending) return sys::Error::Format("Bitcoin Lending <%s> not exist.", LendingID.ToHex());
    if (lending->IsRansomed.value) {
        return sys::Error::Format("Bitcoin Lending <%s> has been redeemed.", LendingID.ToHex());
    }

    // The period is chosen at redemption and is not part of the record, so the switch also changes
    // the schedule of loans that already exist.
    const uint64_t period =
        sys::IsDevelopment() ? kBitcoinLendingPeriodBlocksDevelopment : kBitcoinLendingPeriodBlocks;
    TEVRIN_ASSIGN_OR_RETURN(RedeemQuote quote, CalculationBitcoinSystemLendingRedeemAmount(
                                                   redeemer, lending->MainAddress, lending->LoanTotalAmount,
                                                   period, lending->CreateBlockHeight.value, height));
    // Once the price has fallen to nothing the quote holds a default amount; until then at least
    // the current price must be offered.
    if (RansomAmount.LessThan(quote.due)) {
        return sys::Error::Format("Ransom amount %s can not less than real time ransom amount %s.",
                                  RansomAmount.ToFinString(), quote.due.ToFinString());
    }
    const uint16_t portions = lending->MortgageBitcoinPortion.value;
    TEVRIN_TRY(DoSubBalanceFromChainState(state, redeemer, RansomAmount));
    // The whole pledge goes to whoever redeems, which after the private time need not be the
    // borrower.
    TEVRIN_TRY(DoAddSatoshiFromChainState(state, redeemer, portions * kSatoshiPerPortion));

    TEVRIN_TRY(lending->SetRansomedStatus(height, RansomAmount, redeemer));
    TEVRIN_TRY(state.BitcoinLendingUpdate(LendingID, *lending));

    return ChangeSupply(state, [&](TotalSupply& supply) {
        // Lowers the total that feeds the share calculation, so the limits for later loans change
        // with each redemption.
        supply.DoSub(TotalSupply::kSyslendBitcoinInPledge, portions);
        supply.DoAdd(TotalSupply::kSyslendBitcoinRepayTvrCount, RansomAmount.ToMei());
    });
}

// ---- User lending

// Pledge by the mortgagor; interest (burned) and loan paid by the lender.
sys::Error Action_19_UsersLendingCreate::WriteinChainState(ChainStateOperation& state) {
    TEVRIN_TRY(CheckDevelopmentSwitch());
    // The result is not used: both parties are named by the action itself and neither has to be
    // the main address.
    BelongTransaction();
    const uint64_t height = state.GetPendingBlockHeight();

    if (MortgagorAddress == LenderAddress) return sys::Error("Cannot lending to myself.");
    // All three lengths are tested before any sign, so an amount that is too long is reported
    // ahead of one that is empty or negative.
    for (const Amount* amount : {&LoanTotalAmount, &AgreedRedemptionAmount, &PreBurningInterestAmount}) {
        TEVRIN_TRY(CheckNumeralLength(*amount));
    }
    for (const Amount* amount : {&LoanTotalAmount, &AgreedRedemptionAmount, &PreBurningInterestAmount}) {
        TEVRIN_TRY(CheckPositive(*amount));
    }
    if (!IdWellFormed(LendingID)) return sys::Error("User Lending Id format error.");
    TEVRIN_ASSIGN_OR_RETURN(bool existing, Stored(state.UserLending(LendingID)));
    if (existing) return sys::Error::Format("User Lending <%s> already exist.", LendingID.ToHex());

    // The flag decides whether satoshi are pledged; the value is not looked at here.
    const bool pledges_satoshi = MortgageBitcoin.NotEmpty.value;
    if (!pledges_satoshi && MortgageDiamondList.Count.value == 0) {
        return sys::Error("Mortgage diamond and bitcoin cannot be empty at the same time");
    }
    const uint64_t term = sys::IsDevelopment() ? kUserLendingMinTermDevelopment : kUserLendingMinTerm;
    const uint64_t earliest_expiry = height + term;
    // The earliest expiry itself is allowed: with a term of 288 blocks at height 1000, 1288 passes
    // and 1287 fails.
    if (AgreedExpireBlockHeight.value < earliest_expiry) {
        return sys::Error::Format("AgreedExpireBlockHeight %d is too short, must over than %d.",
                                  AgreedExpireBlockHeight.value, earliest_expiry);
    }
    // An empty list is fine at this point, because the test above has made sure that satoshi are
    // pledged in that case.
    TEVRIN_TRY(CheckDiamondCount(MortgageDiamondList, true));

    for (const Bytes6& name : MortgageDiamondList.Diamonds) {
        TEVRIN_ASSIGN_OR_RETURN(std::optional<stores::Diamond> diamond, state.Diamond(name));
        if (!diamond) return sys::Error::Format("Diamond <%s> not find.", name.ToText());
        if (diamond->Address != MortgagorAddress) {
            return sys::Error::Format("Diamond <%s> not belong to address '%s'", name.ToText(),
                                      MortgagorAddress.ToReadable());
        }
        if (diamond->Status.value != stores::DiamondStatusNormal) {
            return sys::Error::Format("Diamond <%s> has been mortgaged.", name.ToText());
        }
        // A status of its own keeps the two kinds of diamond loan apart: the system redemption
        // refuses a diamond that is pledged here, and the other way round. Writing it inside the
        // loop also makes a repeated name fail.
        diamond->Status = stores::DiamondStatusLendingOtherUser;
        TEVRIN_TRY(state.DiamondSet(name, *diamond));
    }
    const uint32_t count = MortgageDiamondList.Count.value;
    TEVRIN_TRY(DoSubDiamondFromChainState(state, MortgagorAddress, count));
    if (pledges_satoshi)
        TEVRIN_TRY(DoSubSatoshiFromChainState(state, MortgagorAddress, MortgageBitcoin.ValueSAT.value));

    // At least a hundredth of the loan; a unit too small to lower asks for the whole loan.
    Amount smallest_interest = LoanTotalAmount;
    // Lowering the unit by 2 divides by 100 and leaves the numeral as it is: 5 coins at unit 248
    // become 5 at unit 246, or 0.05 coin. The comparison keeps the unit from dropping to 0 or
    // wrapping round.
    if (smallest_interest.Unit > kInterestUnitDrop) smallest_interest.Unit -= kInterestUnitDrop;
    if (PreBurningInterestAmount.LessThan(smallest_interest)) {
        return sys::Error::Format("PreBurningInterestAmount <%s> can not less than <%s>",
                                  PreBurningInterestAmount.ToFinString(), smallest_interest.ToFinString());
    }
    // The lender pays twice: the interest, which is credited to nobody, and then the loan, which
    // goes to the mortgagor.
    TEVRIN_TRY(DoSubBalanceFromChainState(state, LenderAddress, PreBurningInterestAmount));
    TEVRIN_TRY(DoSimpleTransferFromChainState(state, LenderAddress, MortgagorAddress, LoanTotalAmount));

    // Redemption takes all its rules from this record, so both flags, both addresses, the expiry
    // and the agreed amount have to be stored.
    stores::UserLending lending;
    lending.IsRedemptionOvertime = IsRedemptionOvertime;
    lending.IsPublicRedeemable = IsPublicRedeemable;
    lending.CreateBlockHeight = height;
    lending.ExpireBlockHeight = AgreedExpireBlockHeight.value;
    lending.MortgagorAddress = MortgagorAddress;
    lending.LenderAddress = LenderAddress;
    lending.MortgageBitcoin = MortgageBitcoin;
    lending.MortgageDiamondList = MortgageDiamondList;
    lending.LoanTotalAmount = LoanTotalAmount;
    lending.AgreedRedemptionAmount = AgreedRedemptionAmount;
    lending.PreBurningInterestAmount = PreBurningInterestAmount;
    TEVRIN_TRY(state.UserLendingCreate(LendingID, lending));

    return ChangeSupply(state, [&](TotalSupply& supply) {
        // The pledge figures change only for what was really pledged, as either half may be
        // absent.
        if (count > 0) supply.DoAdd(TotalSupply::kUsrlendMortgageDiamondCount, count);
        if (pledges_satoshi) {
            supply.DoAdd(TotalSupply::kUsrlendMortgageBitcoinCount,
                         static_cast<double>(MortgageBitcoin.ValueSAT.value));
        }
        supply.DoAdd(TotalSupply::kUsrlendLoanTvrCount, LoanTotalAmount.ToMei());
        supply.DoAdd(TotalSupply::kUsrlendBurningInterest, PreBurningInterestAmount.ToMei());
    });
}

// Redemption by the mortgagor, the lender or, when allowed, anyone; the redeemer receives the pledge.
sys::Error Action_20_UsersLendingRansom::WriteinChainState(ChainStateOperation& state) {
    TEVRIN_TRY(CheckDevelopmentSwitch());
    const Bytes21 redeemer = BelongTransaction().GetAddress();
    const uint64_t height = state.GetPendingBlockHeight();

    if (!IdWellFormed(LendingID)) return sys::Error("User Lending Id format error.");
    TEVRIN_ASSIGN_OR_RETURN(std::optional<stores::UserLending> lending, state.UserLending(LendingID));
    if (!lending) return sys::Error::Format("User Lending <%s> not exist.", LendingID.ToHex());
    if (lending->IsRansomed.value)
        return sys::Error::Format("User Lending <%s> has been redeemed.", LendingID.ToHex());

    const Bytes21& mortgagor = lending->MortgagorAddress;
    const Bytes21& lender = lending->LenderAddress;
    const uint64_t expiry = lending->ExpireBlockHeight.value;
    const bool is_public = lending->IsPublicRedeemable.value;
    // The next three tests decide who may redeem. With expiry at height 5000, the mortgagor alone
    // may up to and including 5000; from 5001 the lender may, a third party if the loan is public,
    // and the mortgagor if it is public or allows late redemption.
    if (!is_public && redeemer != mortgagor && redeemer != lender)
        return sys::Error("Public redeemable not open.");
    // Applies to public loans as well: being public opens nothing before the expiry.
    if (height <= expiry && redeemer != mortgagor) {
        return sys::Error::Format("only %s can do redeem before height %d.", mortgagor.ToReadable(), expiry);
    }
    if (height > expiry && redeemer == mortgagor && !lending->IsRedemptionOvertime.value && !is_public) {
        return sys::Error::Format("only %s can do redeem after height %d.", lender.ToReadable(), expiry);
    }

    // Reached only after the expiry, as the lender was turned away before. The lender then takes
    // the pledge in place of the repayment, so any payment is refused.
    if (redeemer == lender) {
        if (!RansomAmount.IsEmpty()) {
            return sys::Error::Format(
                "Ransom amount must be zore but got %s with lender address %s do redeem",
                RansomAmount.ToFinString(), lender.ToReadable());
        }
    } else {
        // The agreed amount is a minimum; a higher offer goes to the lender in full. Nothing is
        // burned here, unlike in the system loans.
        if (RansomAmount.LessThan(lending->AgreedRedemptionAmount)) {
            return sys::Error::Format("Ransom amount cannot less than %s but got %s.",
                                      lending->AgreedRedemptionAmount.ToFinString(),
                                      RansomAmount.ToFinString());
        }
        TEVRIN_TRY(DoSimpleTransferFromChainState(state, redeemer, lender, RansomAmount));
    }

    for (const Bytes6& name : lending->MortgageDiamondList.Diamonds) {
        TEVRIN_ASSIGN_OR_RETURN(std::optional<stores::Diamond> diamond, state.Diamond(name));
        if (!diamond) return sys::Error::Format("diamond <%s> not find.", name.ToText());
        // The record must still name the mortgagor, because creation changed only the status and
        // left the owner in place.
        if (diamond->Address != mortgagor) {
            return sys::Error::Format("diamond <%s> not belong to address %s", name.ToText(),
                                      mortgagor.ToReadable());
        }
        if (diamond->Status.value != stores::DiamondStatusLendingOtherUser) {
            return sys::Error::Format("diamond <%s> status is not [stores.DiamondStatusLendingOtherUser].",
                                      name.ToText());
        }
        // Unlocks the diamond and sets its owner in one write, so it is never stored as free under
        // the mortgagor when someone else redeems.
        diamond->Status = stores::DiamondStatusNormal;
        diamond->Address = redeemer;
        TEVRIN_TRY(state.DiamondSet(name, *diamond));
    }
    const uint32_t count = lending->MortgageDiamondList.Count.value;
    // Credits the count that creation took from the mortgagor; a loan on satoshi alone skips this.
    if (count > 0) TEVRIN_TRY(DoAddDiamondFromChainState(state, redeemer, count));
    if (lending->MortgageBitcoin.NotEmpty.value) {
        TEVRIN_TRY(DoAddSatoshiFromChainState(state, redeemer, lending->MortgageBitcoin.ValueSAT.value));
    }

    // The mark is set on the loaded copy and takes effect with the update that follows, which
    // makes a second redemption fail at the test near the top.
    TEVRIN_TRY(lending->SetRansomedStatus(height, RansomAmount, redeemer));
    return state.UserLendingUpdate(LendingID, *lending);
}

}  // namespace tevrin::core::actions
