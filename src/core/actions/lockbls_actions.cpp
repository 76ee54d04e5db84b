/*
 * Creation takes the whole TotalStockAmount from the payer and records it as a lock-up; release
 * later pays parts of it to the recorded MasterAddress. The stored BalanceAmount links the two: it
 * starts equal to TotalLockAmount, and the gap between them is what has been released so far. Both
 * methods finish their checks on ids, heights and amounts before the first write and return at the
 * first error.
 */
#include "core/actions/lockbls_actions.hpp"

#include <gmpxx.h>

#include <optional>

#include "core/actions/balance_operations.hpp"
#include "core/interfaces/chain_state.hpp"
#include "core/stores/balance.hpp"
#include "core/stores/lockbls.hpp"
#include "core/stores/total_supply.hpp"

namespace tevrin::core::actions {

sys::Error Action_9_LockblsCreate::WriteinChainState(interfaces::ChainStateOperation& state) {
    BelongTransaction();
    // Ids of bitcoin-move lock-ups begin with a zero byte; these never do.
    if (LockblsId.bytes.front() == 0 || LockblsId.bytes.back() == 0)
        return sys::Error("LockblsId format error.");
    // An id can be created once; a second creation must not replace the record of a lock-up that
    // is still paying out.
    const auto existing = state.Lockbls(LockblsId);
    if (!existing.ok()) return existing.error();
    if (existing->has_value()) return sys::Error::Format("Lockbls id<%s> already.", LockblsId.ToHex());
    // Both bounds are inclusive: periods of exactly 288 and of exactly 16000000 blocks are
    // accepted.
    if (LinearBlockNumber.value < kMinLinearBlockNumber)
        return sys::Error("LinearBlockNumber cannot less 288.");
    if (LinearBlockNumber.value > kMaxLinearBlockNumber) {
        return sys::Error("LinearBlockNumber cannot over 16000000.");
    }
    if (!TotalStockAmount.IsPositive() || !LinearReleaseAmount.IsPositive()) {
        return sys::Error("TotalStockAmount or LinearReleaseAmount error.");
    }
    TEVRIN_ASSIGN_OR_RETURN(const std::optional<stores::Balance> payer, state.Balance(PaymentAddress));
    if (!payer) return sys::Error("Balance cannot empty.");
    if (payer->Tevrin.LessThan(TotalStockAmount)) return sys::Error("Balance not enough.");
    // Equal amounts pass; the whole stock then falls due after a single period.
    if (TotalStockAmount.LessThan(LinearReleaseAmount)) {
        return sys::Error("LinearReleaseAmount cannot more than TotalStockAmount.");
    }

    TEVRIN_TRY(DoSubBalanceFromChainState(state, PaymentAddress, TotalStockAmount));
    stores::Lockbls lock = stores::NewEmptyLockbls(MasterAddress);
    lock.EffectBlockHeight = EffectBlockHeight;
    lock.LinearBlockNumber = LinearBlockNumber;
    lock.TotalLockAmount = TotalStockAmount;
    lock.LinearReleaseAmount = LinearReleaseAmount;
    lock.BalanceAmount = TotalStockAmount;
    return state.LockblsCreate(LockblsId, lock);
}

sys::Error Action_10_LockblsRelease::WriteinChainState(interfaces::ChainStateOperation& state) {
    BelongTransaction();
    TEVRIN_ASSIGN_OR_RETURN(std::optional<stores::Lockbls> lock, state.Lockbls(LockblsId));
    if (!lock) return sys::Error::Format("Lockbls id<%s> not find.", LockblsId.ToHex());
    if (!ReleaseAmount.IsPositive()) return sys::Error("ReleaseAmount is not positive.");

    const uint64_t height = state.GetPendingBlockHeight();
    const uint64_t start = lock->EffectBlockHeight.value;
    // This also keeps the unsigned subtraction below from wrapping around.
    if (height < start) return sys::Error::Format("EffectBlockHeight be set %d", start);
    const uint64_t period = lock->LinearBlockNumber.value;
    // The rules never store a period of 0; a damaged record must not divide by it.
    if (period == 0) return sys::Error::Format("Lockbls id<%s> has no release period.", LockblsId.ToHex());
    // Only whole periods count. With start 1000, period 288 and height 1600, 600 / 288 gives 2;
    // below height 1288 it gives 0 and nothing can be released.
    const uint64_t periods = (height - start) / period;
    if (periods == 0) return sys::Error::Format("first release Block Height is %d, ", start + period);
    // The amount due below grows with the height and is not capped at the total: with 10 locked
    // and 3 per period, 15 is due after 5 periods. This check is what stops releases once the
    // lock-up is used up.
    if (lock->BalanceAmount.LessThan(ReleaseAmount)) return sys::Error("BalanceAmount not enough.");

    // Exact: a release may differ from what is due by one base unit.
    TEVRIN_ASSIGN_OR_RETURN(
        const fields::Amount due,
        fields::NewAmountByBigInt(lock->LinearReleaseAmount.GetValue() * mpz_class(periods)));
    TEVRIN_ASSIGN_OR_RETURN(const fields::Amount released, lock->TotalLockAmount.Sub(lock->BalanceAmount));
    // With 3 per period, 2 periods passed and 4 already released, 6 - 4 leaves 2 available now.
    // Periods that went unclaimed add up.
    TEVRIN_ASSIGN_OR_RETURN(const fields::Amount available, due.Sub(released));
    if (available.LessThan(ReleaseAmount)) return sys::Error("Current Max Release Amount not enough.");

    TEVRIN_ASSIGN_OR_RETURN(lock->BalanceAmount, lock->BalanceAmount.Sub(ReleaseAmount));
    TEVRIN_TRY(state.LockblsUpdate(LockblsId, *lock));
    // Creation refuses ids with a leading zero byte, so lock-ups paid for by an address never
    // reach this counter.
    if (LockblsId.bytes.front() == 0) {  // a bitcoin move's subsidy
        TEVRIN_ASSIGN_OR_RETURN(stores::TotalSupply supply, state.ReadTotalSupply());
        supply.DoAdd(stores::TotalSupply::kBtcmoveSubsidy, ReleaseAmount.ToMei());
        TEVRIN_TRY(state.UpdateSetTotalSupply(supply));
    }
    // The payee comes from the stored record, not from the action, so the sender of a release
    // cannot redirect the coins.
    return DoAddBalanceFromChainState(state, lock->MasterAddress, ReleaseAmount);
}

}  // namespace tevrin::core::actions
