// Chaswap: the ledger record that ties a channel-and-chain atomic exchange to the addresses that must
// sign its on-chain side, and whether it was carried out. A plain value built by the exchange rules and
// the chain state; any thread.
#pragma once

#include <cstdint>
#include <vector>

#include "core/fields/bool_field.hpp"
#include "core/fields/bytes_n.hpp"
#include "core/fields/field_sequence.hpp"
#include "core/fields/varuint.hpp"
#include "core/stores/field_record.hpp"
#include "core/sys/bytes.hpp"
#include "core/sys/error.hpp"

namespace tevrin::core::stores {

struct Chaswap : FieldRecord<Chaswap> {
    fields::Bool IsBeUsed;
    fields::VarUint1 AddressCount;  // addresses that follow
    std::vector<fields::Bytes21> OnchainTransferFromAndMustSignAddresses;

    static auto Fields(auto& self) {
        return fields::FieldSeq(
            self.IsBeUsed, self.AddressCount,
            fields::ListOf(self.AddressCount, self.OnchainTransferFromAndMustSignAddresses));
    }
    // Fails with "chaswap address count error" when AddressCount differs from the addresses held; then
    // nothing is appended.
    [[nodiscard]] sys::Error SerializeTo(sys::Bytes& out) const;
};

}  // namespace tevrin::core::stores
