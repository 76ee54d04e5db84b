// Chaswap: the ledger record that ties a channel-and-chain atomic exchange to the addresses that must
// sign its on-chain side, and whether it was carried out. A plain value built by the exchange rules and
// the chain state; any thread.
#pragma once

#include <cstdint>
#include <vector>

#include "core/fields/bool_field.hpp"
#include "core/fields/bytes_n.hpp"
#include "core/fields/varuint.hpp"
#include "core/sys/bytes.hpp"
#include "core/sys/error.hpp"

namespace tevrin::core::stores {

struct Chaswap {
    fields::Bool IsBeUsed;
    fields::VarUint1 AddressCount;  // addresses that follow
    std::vector<fields::Bytes21> OnchainTransferFromAndMustSignAddresses;

    // Fails with "chaswap address count error" when AddressCount differs from the addresses held; then
    // nothing is appended.
    [[nodiscard]] sys::Error SerializeTo(sys::Bytes& out) const;
    [[nodiscard]] sys::Result<sys::Bytes> Serialize() const;
    // The position behind the record, or the error of the first field that cannot be read.
    [[nodiscard]] sys::Result<uint32_t> Parse(sys::ByteView buf, uint32_t seek);
    uint32_t Size() const;
};

}  // namespace tevrin::core::stores
