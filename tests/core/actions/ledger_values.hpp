// Values the action rule tests write in a line: coin amounts (whole coins or a fin text; field by field
// from support/field_values.hpp), balances, the balance entries a layer shows, and a state that keeps no
// record for an address it never stored. Single test thread.
#pragma once

#include <gmpxx.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include "core/fields/amount.hpp"
#include "core/stores/balance.hpp"
#include "support/field_values.hpp"
#include "support/mem_chain_state.hpp"

namespace tevrin::testing {

inline core::fields::Amount Coins(int64_t n) { return core::fields::NewAmountByUnit248(n); }

// The same value written at unit 0: the whole value in base units as the numeral, its sign in the length
// byte. No field test calls such an amount positive or negative, whatever its value.
inline core::fields::Amount AtUnit0(const core::fields::Amount& a) {
    const mpz_class value = a.GetValue();
    const mpz_class magnitude = abs(value);
    core::sys::Bytes numeral((mpz_sizeinbase(magnitude.get_mpz_t(), 2) + 7) / 8);
    size_t written = 0;
    if (sgn(magnitude) != 0) mpz_export(numeral.data(), &written, 1, 1, 1, 0, magnitude.get_mpz_t());
    numeral.resize(written);
    const int length = static_cast<int>(written);
    return Raw(0, static_cast<int8_t>(sgn(value) < 0 ? -length : length), std::move(numeral));
}

inline core::stores::Balance Bal(const core::fields::Amount& coins, uint64_t satoshi = 0,
                                 uint32_t diamonds = 0) {
    core::stores::Balance b = core::stores::NewBalanceWithAmount(coins);
    b.Satoshi = satoshi;
    b.Diamond = diamonds;
    return b;
}

inline core::stores::Balance Sat(uint64_t satoshi) { return Bal(core::fields::Amount{}, satoshi); }

// The balance entries a layer holding exactly these balances shows.
inline StateDump BalanceWrites(
    const std::vector<std::pair<core::fields::Bytes21, core::stores::Balance>>& balances) {
    StateDump out;
    for (const auto& [addr, b] : balances) {
        auto bytes = b.Serialize();
        EXPECT_TRUE(bytes.ok());
        out["balance/" + addr.ToHex()] = core::sys::ToHex(bytes.ok() ? *bytes : core::sys::Bytes{});
    }
    return out;
}

// The fixture, like the chain state, reads an address it never stored as an empty balance. This one
// reads it as no record at all, the other form the rules must meet.
class NoBalanceForUnknown final : public MemChainState {
  public:
    core::sys::Result<std::optional<core::stores::Balance>> Balance(
        const core::fields::Bytes21& addr) override {
        if (!stored_.contains(addr)) return std::optional<core::stores::Balance>();
        return MemChainState::Balance(addr);
    }
    core::sys::Error BalanceSet(const core::fields::Bytes21& addr,
                                const core::stores::Balance& value) override {
        stored_.insert(addr);
        return MemChainState::BalanceSet(addr, value);
    }

  private:
    std::set<core::fields::Bytes21> stored_;
};

}  // namespace tevrin::testing
