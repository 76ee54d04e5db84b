// Transfers shaped for the tests of block limits and fee thresholds: one of an exact wire size, and a
// fee that gives a transaction an exact fee purity. Used on the test's own thread.
#pragma once

#include <cstdint>
#include <memory>

#include "core/account/account.hpp"
#include "core/fields/bytes_n.hpp"
#include "core/transactions/transaction_2_simple.hpp"

namespace tevrin::testing {

// A type-2 transaction from `from` of exactly `size` bytes, signed: transfers of a tiny amount to `to`,
// some of them with a one byte longer amount to reach the size, and a fee of one ten-thousandth coin.
// Fails the test (and gives null) when `size` is too small for that shape.
std::shared_ptr<core::transactions::Transaction_2_Simple> TransferOfSize(const core::account::Account& from,
                                                                         const core::fields::Bytes21& to,
                                                                         uint32_t size, uint64_t timestamp);

// Replaces the fee of `trs` by one in purity steps that gives exactly `purity` at its size; the
// signatures are left as they were. Fails the test when the size cannot carry that purity.
void SetFeeOfPurity(core::transactions::Transaction_2_Simple& trs, uint64_t purity);

}  // namespace tevrin::testing
