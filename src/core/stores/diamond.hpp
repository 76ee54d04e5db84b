// Diamond: the owner record of one diamond name, with its pledge status. A plain value built by the
// diamond and lending rules and the chain state; any thread.
#pragma once

#include <cstdint>

#include "core/fields/bytes_n.hpp"
#include "core/fields/varuint.hpp"
#include "core/sys/bytes.hpp"
#include "core/sys/error.hpp"

namespace tevrin::core::stores {

// Diamond status values.
inline constexpr uint8_t DiamondStatusNormal = 0;            // free to transfer
inline constexpr uint8_t DiamondStatusLendingSystem = 1;     // pledged to a diamond system lending
inline constexpr uint8_t DiamondStatusLendingOtherUser = 2;  // pledged in a user lending

struct Diamond {
    fields::VarUint1 Status;
    fields::Bytes21 Address;  // owner

    [[nodiscard]] sys::Error SerializeTo(sys::Bytes& out) const;
    [[nodiscard]] sys::Result<sys::Bytes> Serialize() const;
    [[nodiscard]] sys::Result<uint32_t> Parse(sys::ByteView buf, uint32_t seek);
    uint32_t Size() const { return fields::VarUint1::kSize + fields::Bytes21::kSize; }

    friend bool operator==(const Diamond&, const Diamond&) = default;
};

// A free diamond owned by `owner`.
Diamond NewDiamond(const fields::Bytes21& owner);

}  // namespace tevrin::core::stores
