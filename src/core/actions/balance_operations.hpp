// The balance operations through which every action, the fee payment and the coinbase move value: coins,
// satoshi and diamond counts of the Balance records in a chain state. Called on the task that applies a
// transaction; they take no lock (the state guards itself).
//
// Each returns an empty Error on success. A failure may leave some records written: the caller drops
// the state layer it wrote into. No coin balance is ever written below zero: a result that would be
// fails with "address %s balance %s would become %s, below zero.", in rebuild mode too.
#pragma once

#include <cstdint>

#include "core/fields/amount.hpp"
#include "core/fields/bytes_n.hpp"
#include "core/interfaces/chain_state.hpp"
#include "core/sys/error.hpp"

namespace tevrin::core::actions {

// From this pending height on, a coin transfer to oneself is checked too.
inline constexpr uint64_t kSelfTransferCheckHeight = 200000;  // block height

// Moves coins. In rebuild mode only a missing source and a result below zero are refused. Otherwise
// fails with "Balance not find.", "address %s balance %s not enough， need %s.", an arithmetic error, the
// below-zero error, the stored-size error or "amount can not to store"; a transfer to oneself writes
// nothing and is checked only from kSelfTransferCheckHeight on.
// The amount's sign is the caller's to check.
[[nodiscard]] sys::Error DoSimpleTransferFromChainState(interfaces::ChainStateOperation& state,
                                                        const fields::Bytes21& from,
                                                        const fields::Bytes21& to,
                                                        const fields::Amount& amount);
// Adds coins, creating the balance when missing. Fails with an arithmetic or stored-size error.
[[nodiscard]] sys::Error DoAddBalanceFromChainState(interfaces::ChainStateOperation& state,
                                                    const fields::Bytes21& address,
                                                    const fields::Amount& amount);
// Takes coins. Fails with "address %s amount need %s not enough.", "address %s balance %s not enough，
// need %s.", an arithmetic or stored-size error.
[[nodiscard]] sys::Error DoSubBalanceFromChainState(interfaces::ChainStateOperation& state,
                                                    const fields::Bytes21& address,
                                                    const fields::Amount& amount);

// Moves satoshi; checked even to oneself, which then writes nothing. Fails with "Satoshi transfer amount is
// empty", "Satoshi need %d but empty." or "Address %s satoshi %d not enough, need at least %d.".
[[nodiscard]] sys::Error DoSimpleSatoshiTransferFromChainState(interfaces::ChainStateOperation& state,
                                                               const fields::Bytes21& from,
                                                               const fields::Bytes21& to, uint64_t satoshi);
// Adds satoshi; zero does nothing.
[[nodiscard]] sys::Error DoAddSatoshiFromChainState(interfaces::ChainStateOperation& state,
                                                    const fields::Bytes21& address, uint64_t satoshi);
// Takes satoshi; zero does nothing. Fails with "address %s satoshi need %d but empty." or "address %s
// satoshi %d not enough, need more %d.".
[[nodiscard]] sys::Error DoSubSatoshiFromChainState(interfaces::ChainStateOperation& state,
                                                    const fields::Bytes21& address, uint64_t satoshi);

// Moves a diamond count; nothing happens to oneself or for 0. Fails with "Diamond not find." or
// "Address %s diamond %d not enough, need more %d.".
[[nodiscard]] sys::Error DoSimpleDiamondTransferFromChainState(interfaces::ChainStateOperation& state,
                                                               const fields::Bytes21& from,
                                                               const fields::Bytes21& to, uint32_t count);
// Adds to the diamond count; zero does nothing.
[[nodiscard]] sys::Error DoAddDiamondFromChainState(interfaces::ChainStateOperation& state,
                                                    const fields::Bytes21& address, uint32_t count);
// Takes from the diamond count; zero does nothing. Fails with "address %s diamond need %d not enough." or
// "address %s diamond %d not enough, need %d.".
[[nodiscard]] sys::Error DoSubDiamondFromChainState(interfaces::ChainStateOperation& state,
                                                    const fields::Bytes21& address, uint32_t count);

}  // namespace tevrin::core::actions
