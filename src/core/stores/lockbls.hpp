// Lockbls: the ledger record of a lock-up balance that is released linearly, step by step, from a block
// height on. A plain value built by the lock-up and bitcoin-move rules and the chain state; any thread.
#pragma once

#include <cstdint>
#include <tuple>

#include "core/fields/amount.hpp"
#include "core/fields/bytes_n.hpp"
#include "core/fields/varuint.hpp"
#include "core/stores/field_record.hpp"
#include "core/sys/bytes.hpp"
#include "core/sys/error.hpp"

namespace tevrin::core::stores {

struct Lockbls : FieldRecord<Lockbls> {
    fields::Bytes21 MasterAddress;       // receives the released coins
    fields::VarUint5 EffectBlockHeight;  // release may start from this height
    fields::VarUint3 LinearBlockNumber;  // blocks per release step
    fields::Amount TotalLockAmount;      // locked at creation
    fields::Amount LinearReleaseAmount;  // released per step
    fields::Amount BalanceAmount;        // still locked

    static auto Fields(auto& self) {
        return std::tie(self.MasterAddress, self.EffectBlockHeight, self.LinearBlockNumber,
                        self.TotalLockAmount, self.LinearReleaseAmount, self.BalanceAmount);
    }
};

// A lock-up for `master` with every other field zero or empty.
Lockbls NewEmptyLockbls(const fields::Bytes21& master);

}  // namespace tevrin::core::stores
