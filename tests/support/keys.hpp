// Deterministic key pairs for tests: account i is made from the password "tevrin-test-<i>", so every run
// and every test sees the same addresses; and the key maps that transactions sign with. Any thread.
#pragma once

#include <initializer_list>
#include <span>

#include "core/account/account.hpp"
#include "core/fields/bytes_n.hpp"
#include "core/interfaces/transaction.hpp"

namespace tevrin::testing {

core::account::Account TestAccount(int i);
core::fields::Bytes21 TestAddress(int i);
// The private keys of test accounts by index, keyed by their addresses.
core::interfaces::KeyMap KeyMapFor(std::initializer_list<int> indexes);
core::interfaces::KeyMap KeyMapOf(std::span<const core::account::Account> accounts);

}  // namespace tevrin::testing
