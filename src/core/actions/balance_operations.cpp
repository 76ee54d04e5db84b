/*
 * Changes the coins, satoshi and diamond counts of addresses by reading a Balance record from the
 * chain state, altering the copy in hand and writing the whole record back with BalanceSet. Coin
 * results pass CheckNotBelowZero and, outside rebuild mode, FitForStore before they are written;
 * satoshi and diamond counts are plain integers compared with the need before they are reduced.
 * Transfers make both reads and all their checks ahead of the first write, so a refused rule
 * leaves both records as they were. Nothing is kept between calls: the state passed in holds
 * everything.
 */
#include "core/actions/balance_operations.hpp"

#include <optional>
#include <utility>

#include "core/stores/balance.hpp"

namespace tevrin::core::actions {
namespace {

using fields::Amount;
using fields::Bytes21;
using interfaces::ChainStateOperation;
using stores::Balance;

// The balance of an address, or an empty one when it has none yet.
sys::Result<Balance> ReadOrEmpty(ChainStateOperation& state, const Bytes21& address) {
    // A failed read is handed on as an error and not taken for a missing record; otherwise the
    // next BalanceSet could replace a real balance with an empty one.
    TEVRIN_ASSIGN_OR_RETURN(std::optional<Balance> found, state.Balance(address));
    if (found) return std::move(*found);
    return stores::NewEmptyBalance();
}

// A coin balance as it will be stored; the flag tells whether digits had to be dropped to fit.
sys::Result<std::pair<Amount, bool>> FitForStore(const Amount& coins) {
    // Callers refuse the operation when the flag is set, so a shortened amount is never written
    // and no coins vanish through rounding.
    return coins.EllipsisDecimalFor11SizeStore();
}

sys::Error NotEnoughCoins(const Bytes21& address, const Amount& held, const Amount& need) {
    return sys::Error::Format("address %s balance %s not enough， need %s.", address.ToReadable(),
                              held.ToFinString(), need.ToFinString());
}

// The net under every rule: a coin balance is never stored below zero, whatever amount a rule passes.
sys::Error CheckNotBelowZero(const Bytes21& address, const Amount& held, const Amount& result) {
    // Zero passes, so an address may spend its last coin.
    if (result.ValueSign() >= 0) return sys::Error();
    return sys::Error::Format("address %s balance %s would become %s, below zero.", address.ToReadable(),
                              held.ToFinString(), result.ToFinString());
}

// Rebuild mode replays blocks validated before: move without the rules' checks, but never below zero.
sys::Error ReplayTransfer(ChainStateOperation& state, const Bytes21& from, const Bytes21& to,
                          const Amount& amount) {
    // Has to come before the reads, since two copies of one record would otherwise be written one
    // over the other.
    if (from == to) return sys::Error();
    TEVRIN_ASSIGN_OR_RETURN(std::optional<Balance> source, state.Balance(from));
    // A correctly replayed chain always has the source; a missing one means the replay went wrong.
    if (!source) return sys::Error("Balance not find.");
    TEVRIN_ASSIGN_OR_RETURN(Balance target, ReadOrEmpty(state, to));
    TEVRIN_ASSIGN_OR_RETURN(Amount source_coins, source->Tevrin.Sub(amount));
    TEVRIN_ASSIGN_OR_RETURN(Amount target_coins, target.Tevrin.Add(amount));
    // Both results are checked before either record is written. FitForStore is not applied on this
    // path, so the sums are stored just as Sub and Add gave them.
    TEVRIN_TRY(CheckNotBelowZero(from, source->Tevrin, source_coins));
    TEVRIN_TRY(CheckNotBelowZero(to, target.Tevrin, target_coins));
    source->Tevrin = std::move(source_coins);
    target.Tevrin = std::move(target_coins);
    TEVRIN_TRY(state.BalanceSet(from, *source));
    TEVRIN_TRY(state.BalanceSet(to, target));
    return sys::Error();
}

}  // namespace

sys::Error DoSimpleTransferFromChainState(ChainStateOperation& state, const Bytes21& from, const Bytes21& to,
                                          const Amount& amount) {
    // Tested first, so that neither the height rule nor the balance comparison below applies to
    // replayed blocks.
    if (state.IsDatabaseVersionRebuildMode()) return ReplayTransfer(state, from, to, amount);
    // At pending height 199999 a transfer to oneself succeeds even without a record; at 200000 it
    // goes on and needs a record holding at least the amount.
    if (from == to && state.GetPendingBlockHeight() < kSelfTransferCheckHeight) return sys::Error();

    TEVRIN_ASSIGN_OR_RETURN(std::optional<Balance> source, state.Balance(from));
    if (!source) return sys::Error("Balance not find.");
    if (source->Tevrin.LessThan(amount)) return NotEnoughCoins(from, source->Tevrin, amount);
    // Nothing may be written here: with 10 held and 3 sent, the source copy would become 7 and the
    // target copy 13, and the later write would leave 13.
    if (from == to) return sys::Error();

    TEVRIN_ASSIGN_OR_RETURN(Balance target, ReadOrEmpty(state, to));
    TEVRIN_ASSIGN_OR_RETURN(Amount source_coins, source->Tevrin.Sub(amount));
    TEVRIN_ASSIGN_OR_RETURN(Amount target_coins, target.Tevrin.Add(amount));
    TEVRIN_TRY(CheckNotBelowZero(from, source->Tevrin, source_coins));
    // Matters for a negative amount, which the LessThan test lets through: with 2 held by the
    // target and an amount of -3, the sum of -1 is refused here.
    TEVRIN_TRY(CheckNotBelowZero(to, target.Tevrin, target_coins));
    TEVRIN_ASSIGN_OR_RETURN(auto source_fit, FitForStore(source_coins));
    TEVRIN_ASSIGN_OR_RETURN(auto target_fit, FitForStore(target_coins));
    // One side that doesn't fit is enough to refuse the whole transfer, because storing a
    // shortened value would break the equality of what leaves and what arrives.
    if (source_fit.second || target_fit.second) return sys::Error("amount can not to store");

    source->Tevrin = std::move(source_fit.first);
    target.Tevrin = std::move(target_fit.first);
    TEVRIN_TRY(state.BalanceSet(from, *source));
    return state.BalanceSet(to, target);
}

sys::Error DoAddBalanceFromChainState(ChainStateOperation& state, const Bytes21& address,
                                      const Amount& amount) {
    TEVRIN_ASSIGN_OR_RETURN(Balance balance, ReadOrEmpty(state, address));
    TEVRIN_ASSIGN_OR_RETURN(Amount coins, balance.Tevrin.Add(amount));
    // The sum can only fall below zero when the amount passed in is negative.
    TEVRIN_TRY(CheckNotBelowZero(address, balance.Tevrin, coins));
    TEVRIN_ASSIGN_OR_RETURN(auto fit, FitForStore(coins));
    if (fit.second) return sys::Error("amount can not to store");
    balance.Tevrin = std::move(fit.first);
    return state.BalanceSet(address, balance);
}

sys::Error DoSubBalanceFromChainState(ChainStateOperation& state, const Bytes21& address,
                                      const Amount& amount) {
    TEVRIN_ASSIGN_OR_RETURN(std::optional<Balance> balance, state.Balance(address));
    // A missing record is refused even for an amount of zero, while the satoshi and diamond
    // counterparts return early on zero.
    if (!balance) {
        return sys::Error::Format("address %s amount need %s not enough.", address.ToReadable(),
                                  amount.ToFinString());
    }
    if (balance->Tevrin.LessThan(amount)) return NotEnoughCoins(address, balance->Tevrin, amount);
    TEVRIN_ASSIGN_OR_RETURN(Amount coins, balance->Tevrin.Sub(amount));
    TEVRIN_TRY(CheckNotBelowZero(address, balance->Tevrin, coins));
    TEVRIN_ASSIGN_OR_RETURN(auto fit, FitForStore(coins));
    if (fit.second) return sys::Error("amount can not to store");
    balance->Tevrin = std::move(fit.first);
    return state.BalanceSet(address, *balance);
}

sys::Error DoSimpleSatoshiTransferFromChainState(ChainStateOperation& state, const Bytes21& from,
                                                 const Bytes21& to, uint64_t satoshi) {
    // Zero is an error here, though adding or taking zero satoshi on its own succeeds without
    // effect.
    if (satoshi == 0) return sys::Error("Satoshi transfer amount is empty");
    TEVRIN_ASSIGN_OR_RETURN(std::optional<Balance> source, state.Balance(from));
    if (!source) return sys::Error::Format("Satoshi need %d but empty.", satoshi);
    // Must precede the subtraction, which is unsigned: 5 less 7 would wrap to a huge count.
    if (source->Satoshi.value < satoshi) {
        return sys::Error::Format("Address %s satoshi %d not enough, need at least %d.", from.ToReadable(),
                                  source->Satoshi.value, satoshi);
    }
    // Placed after the checks, so sending to oneself still requires the satoshi to be there.
    if (from == to) return sys::Error();
    TEVRIN_ASSIGN_OR_RETURN(Balance target, ReadOrEmpty(state, to));
    source->Satoshi.value -= satoshi;
    target.Satoshi.value += satoshi;
    TEVRIN_TRY(state.BalanceSet(from, *source));
    return state.BalanceSet(to, target);
}

sys::Error DoAddSatoshiFromChainState(ChainStateOperation& state, const Bytes21& address, uint64_t satoshi) {
    // Returning before the read also keeps an address without a record from gaining an empty one.
    if (satoshi == 0) return sys::Error();
    TEVRIN_ASSIGN_OR_RETURN(Balance balance, ReadOrEmpty(state, address));
    balance.Satoshi.value += satoshi;
    return state.BalanceSet(address, balance);
}

sys::Error DoSubSatoshiFromChainState(ChainStateOperation& state, const Bytes21& address, uint64_t satoshi) {
    if (satoshi == 0) return sys::Error();
    TEVRIN_ASSIGN_OR_RETURN(std::optional<Balance> balance, state.Balance(address));
    if (!balance)
        return sys::Error::Format("address %s satoshi need %d but empty.", address.ToReadable(), satoshi);
    if (balance->Satoshi.value < satoshi) {
        return sys::Error::Format("address %s satoshi %d not enough, need more %d.", address.ToReadable(),
                                  balance->Satoshi.value, satoshi);
    }
    balance->Satoshi.value -= satoshi;
    return state.BalanceSet(address, *balance);
}

sys::Error DoSimpleDiamondTransferFromChainState(ChainStateOperation& state, const Bytes21& from,
                                                 const Bytes21& to, uint32_t count) {
    // Unlike the satoshi transfer, this returns before any lookup, so sending to oneself succeeds
    // even when the address holds no diamonds.
    if (from == to || count == 0) return sys::Error();
    TEVRIN_ASSIGN_OR_RETURN(std::optional<Balance> source, state.Balance(from));
    if (!source) return sys::Error("Diamond not find.");
    // Holding exactly the count is enough and leaves 0; the record stays stored, with its coins
    // and satoshi untouched.
    if (source->Diamond.value < count) {
        return sys::Error::Format("Address %s diamond %d not enough, need more %d.", from.ToReadable(),
                                  source->Diamond.value, count);
    }
    TEVRIN_ASSIGN_OR_RETURN(Balance target, ReadOrEmpty(state, to));
    source->Diamond.value -= count;
    target.Diamond.value += count;
    TEVRIN_TRY(state.BalanceSet(from, *source));
    return state.BalanceSet(to, target);
}

sys::Error DoAddDiamondFromChainState(ChainStateOperation& state, const Bytes21& address, uint32_t count) {
    if (count == 0) return sys::Error();
    TEVRIN_ASSIGN_OR_RETURN(Balance balance, ReadOrEmpty(state, address));
    balance.Diamond.value += count;
    return state.BalanceSet(address, balance);
}

sys::Error DoSubDiamondFromChainState(ChainStateOperation& state, const Bytes21& address, uint32_t count) {
    // Zero succeeds even for an address without a record, which any other count would refuse.
    if (count == 0) return sys::Error();
    TEVRIN_ASSIGN_OR_RETURN(std::optional<Balance> balance, state.Balance(address));
    if (!balance)
        return sys::Error::Format("address %s diamond need %d not enough.", address.ToReadable(), count);
    // Keeps the unsigned count from wrapping in the subtraction below.
    if (balance->Diamond.value < count) {
        return sys::Error::Format("address %s diamond %d not enough, need %d.", address.ToReadable(),
                                  balance->Diamond.value, count);
    }
    balance->Diamond.value -= count;
    return state.BalanceSet(address, *balance);
}

}  // namespace tevrin::core::actions
