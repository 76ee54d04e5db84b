// A list of diamond names as actions carry it: a count byte, then that many 6-byte names. Reading takes
// any count up to 255; writing refuses more than 200 names. Plain value, any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/fields/bytes_n.hpp"
#include "core/fields/varuint.hpp"
#include "core/sys/bytes.hpp"
#include "core/sys/error.hpp"

namespace tevrin::core::fields {

inline constexpr size_t kDiamondListMax = 200;  // names

struct DiamondListMaxLen200 {
    VarUint1 Count;
    std::vector<Bytes6> Diamonds;

    // Appends the count and the names; on failure appends nothing and gives
    // "diamond list number quantity count error" (Count differs from the names held) or
    // "diamonds quantity cannot over 200".
    [[nodiscard]] sys::Error SerializeTo(sys::Bytes& out) const;
    [[nodiscard]] sys::Result<sys::Bytes> Serialize() const;
    // The position behind the names, or "[DiamondListMaxLen200.Parse] seek out of buf len." or the error
    // of a short name (the names read before it stay in the list).
    [[nodiscard]] sys::Result<uint32_t> Parse(sys::ByteView buf, uint32_t seek);
    uint32_t Size() const { return static_cast<uint32_t>(VarUint1::kSize + Bytes6::kSize * Diamonds.size()); }

    // The names joined by ",".
    std::string SerializeTVRDlistToCommaSplitString() const;
    // Fills the list from names separated by "," (spaces and line feeds ignored). Fails with
    // "diamonds quantity cannot over 200" or "<%s> not a valid diamond name"; the list is then unchanged.
    [[nodiscard]] sys::Error ParseTVRDlistBySplitCommaFromString(std::string_view text);

    friend bool operator==(const DiamondListMaxLen200&, const DiamondListMaxLen200&) = default;
};

}  // namespace tevrin::core::fields
