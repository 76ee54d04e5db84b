// Diamond: the owner record of one diamond name, with its pledge status. A plain value built by the
// diamond and lending rules and the chain state; any thread.
#pragma once

#include <cstdint>
#include <tuple>

#include "core/fields/bytes_n.hpp"
#include "core/fields/varuint.hpp"
#include "core/stores/field_record.hpp"
#include "core/sys/bytes.hpp"
#include "core/sys/error.hpp"

namespace tevrin::core::stores {

// Diamond status values.
inline constexpr uint8_t DiamondStatusNormal = 0;            // free to transfer
inline constexpr uint8_t DiamondStatusLendingSystem = 1;     // pledged to a diamond system lending
inline constexpr uint8_t DiamondStatusLendingOtherUser = 2;  // pledged in a user lending

struct Diamond : FieldRecord<Diamond> {
    fields::VarUint1 Status;
    fields::Bytes21 Address;  // owner

    static auto Fields(auto& self) { return std::tie(self.Status, self.Address); }

    friend bool operator==(const Diamond&, const Diamond&) = default;
};

// A free diamond owned by `owner`.
Diamond NewDiamond(const fields::Bytes21& owner);

}  // namespace tevrin::core::stores
