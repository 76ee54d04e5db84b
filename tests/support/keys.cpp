/*
 * Derives accounts from fixed passwords and maps their addresses to their private keys; KeyMapFor
 * builds each account from its index, while KeyMapOf takes accounts already made.
 */
#include "support/keys.hpp"

#include <string>

namespace tevrin::testing {

core::account::Account TestAccount(int i) {
    return core::account::CreateAccountByPassword("tevrin-test-" + std::to_string(i));
}

core::fields::Bytes21 TestAddress(int i) { return TestAccount(i).Address; }

core::interfaces::KeyMap KeyMapFor(std::initializer_list<int> indexes) {
    core::interfaces::KeyMap keys;
    // A repeated index writes the same entry again, so duplicates change nothing.
    for (int i : indexes) {
        const auto account = TestAccount(i);
        keys[account.Address] = account.PrivateKey;
    }
    return keys;
}

core::interfaces::KeyMap KeyMapOf(std::span<const core::account::Account> accounts) {
    core::interfaces::KeyMap keys;
    for (const auto& account : accounts) keys[account.Address] = account.PrivateKey;
    return keys;
}

}  // namespace tevrin::testing
