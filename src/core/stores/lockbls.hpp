// Lockbls: the ledger record of a lock-up balance that is released linearly, step by step, from a block
// height on. A plain value built by the lock-up and bitcoin-move rules and the chain state; any thread.
#pragma once

#include <cstdint>

#include "core/fields/amount.hpp"
#include "core/fields/bytes_n.hpp"
#include "core/fields/varuint.hpp"
#include "core/sys/bytes.hpp"
#include "core/sys/error.hpp"

namespace tevrin::core::stores {

struct Lockbls {
    fields::Bytes21 MasterAddress;       // receives the released coins
    fields::VarUint5 EffectBlockHeight;  // release may start from this height
    fields::VarUint3 LinearBlockNumber;  // blocks per release step
    fields::Amount TotalLockAmount;      // locked at creation
    fields::Amount LinearReleaseAmount;  // released per step
    fields::Amount BalanceAmount;        // still locked

    [[nodiscard]] sys::Error SerializeTo(sys::Bytes& out) const;
    [[nodiscard]] sys::Result<sys::Bytes> Serialize() const;
    // The position behind the record, or the error of the first field that cannot be read.
    [[nodiscard]] sys::Result<uint32_t> Parse(sys::ByteView buf, uint32_t seek);
    uint32_t Size() const;
};

// A lock-up for `master` with every other field zero or empty.
Lockbls NewEmptyLockbls(const fields::Bytes21& master);

}  // namespace tevrin::core::stores
