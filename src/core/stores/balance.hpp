// Balance: the ledger record of one address (diamond count, satoshi, coins). A plain value built by the
// rules and the chain state; any thread.
#pragma once

#include <cstdint>
#include <tuple>

#include "core/fields/amount.hpp"
#include "core/fields/varuint.hpp"
#include "core/stores/field_record.hpp"
#include "core/sys/bytes.hpp"
#include "core/sys/error.hpp"

namespace tevrin::core::stores {

struct Balance : FieldRecord<Balance> {
    fields::VarUint3 Diamond;  // diamonds owned
    fields::VarUint8 Satoshi;  // satoshi owned
    fields::Amount Tevrin;     // coins

    static auto Fields(auto& self) { return std::tie(self.Diamond, self.Satoshi, self.Tevrin); }
};

// All zero, empty amount.
Balance NewEmptyBalance();
// The given coins, no diamonds, no satoshi.
Balance NewBalanceWithAmount(const fields::Amount& amount);

}  // namespace tevrin::core::stores
