// Signed transactions for tests of the transaction pool and its callers: transfers and diamond creations
// of the deterministic test accounts with fees whose fee purity the test chooses. Any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "core/account/account.hpp"
#include "core/fields/amount.hpp"
#include "core/transactions/transaction_2_simple.hpp"

namespace tevrin::testing {

// TestAccount(i), made once per process.
const core::account::Account& CachedAccount(int i);

// An unnormalised fee: `numeral` (256 to 65535, always two bytes) times 10^unit base units. Two bytes
// keep every transaction of a test at one size, so its fee purity is numeral / (size / 8) at unit 232.
core::fields::Amount TwoByteFee(uint8_t unit, uint16_t numeral);

// Account `from` sends `coins` whole coins (1 to 255, so the amount is one byte) to account `to`.
// The hash without fee depends on from, to, coins and timestamp only.
std::shared_ptr<core::transactions::Transaction_2_Simple> SignedTransfer(int from, int to, int64_t coins,
                                                                         const core::fields::Amount& fee,
                                                                         uint64_t timestamp);

// Account `from` claims diamond `number` named `name` (six letters) with `nonce`, mined to its own
// address, on an all-zero previous hash.
std::shared_ptr<core::transactions::Transaction_2_Simple> SignedDiamondCreate(int from, uint32_t number,
                                                                              std::string_view name,
                                                                              uint32_t nonce,
                                                                              const core::fields::Amount& fee,
                                                                              uint64_t timestamp);

}  // namespace tevrin::testing
