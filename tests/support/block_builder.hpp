// Builders of coinbases, signed transfers and blocks for tests: a block comes out with its transaction
// count and merkle root set. Used on the test's own thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/account/account.hpp"
#include "core/blocks/block_v1.hpp"
#include "core/fields/amount.hpp"
#include "core/fields/bytes_n.hpp"
#include "core/interfaces/transaction.hpp"
#include "core/transactions/transaction_0_coinbase.hpp"
#include "core/transactions/transaction_2_simple.hpp"

namespace tevrin::testing {

inline constexpr uint64_t kTestTimestamp = 1549250800;  // Unix seconds, shortly after genesis

// A coinbase without extension paying `coins` whole coins to `address`.
std::shared_ptr<core::transactions::Transaction_0_Coinbase> MakeCoinbase(const core::fields::Bytes21& address,
                                                                         uint8_t coins = 1);

// A type-2 transaction from `from` sending `amount` to `to` (kind 1) with `fee`, signed by `from`.
std::shared_ptr<core::transactions::Transaction_2_Simple> MakeTransfer(const core::account::Account& from,
                                                                       const core::fields::Bytes21& to,
                                                                       const core::fields::Amount& amount,
                                                                       const core::fields::Amount& fee,
                                                                       uint64_t timestamp = kTestTimestamp);

// A block holding `transactions` in order with its count and merkle root set and no hash cached.
std::shared_ptr<core::blocks::Block_v1> MakeBlock(uint64_t height,
                                                  std::vector<core::interfaces::TransactionPtr> transactions,
                                                  const core::fields::Bytes32& prev_hash = {},
                                                  uint64_t timestamp = kTestTimestamp);

}  // namespace tevrin::testing
