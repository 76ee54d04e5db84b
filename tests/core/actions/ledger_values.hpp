// Values the action rule tests write in a line: coin amounts (whole coins or a fin text; field by field
// from support/field_values.hpp), balances, the balance entries a layer shows, and a state that keeps no
// record for an address it never stored. Single test thread.
#pragma once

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
