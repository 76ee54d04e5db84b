// Balance: the ledger record of one address (diamond count, satoshi, coins). A plain value built by the
// rules and the chain state; any thread.
#pragma once

#include <cstdint>

#include "core/fields/amount.hpp"
#include "core/fields/varuint.hpp"
#include "core/sys/bytes.hpp"
#include "core/sys/error.hpp"

namespace tevrin::core::stores {

struct Balance {
    fields::VarUint3 Diamond;  // diamonds owned
    fields::VarUint8 Satoshi;  // satoshi owned
    fields::Amount Tevrin;     // coins

    [[nodiscard]] sys::Error SerializeTo(sys::Bytes& out) const;
    [[nodiscard]] sys::Result<sys::Bytes> Serialize() const;
    // The position behind the record, or the error of the first field that cannot be read.
    [[nodiscard]] sys::Result<uint32_t> Parse(sys::ByteView buf, uint32_t seek);
    uint32_t Size() const;
};

// All zero, empty amount.
Balance NewEmptyBalance();
// The given coins, no diamonds, no satoshi.
Balance NewBalanceWithAmount(const fields::Amount& amount);

}  // namespace tevrin::core::stores
