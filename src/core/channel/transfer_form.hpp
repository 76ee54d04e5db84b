// The off-chain transfer form: a payment order naming, by half checker, the prove body of every channel
// the payment passes through, signed by every address that must agree. Carried by the transfer-body
// challenge action; built by parsing or by a wallet; a plain value used by one task at a time.
#pragma once

#include <cstdint>
#include <tuple>
#include <vector>

#include "core/channel/field_document.hpp"
#include "core/fields/bytes_n.hpp"
#include "core/fields/field_sequence.hpp"
#include "core/fields/sign.hpp"
#include "core/fields/varuint.hpp"
#include "core/sys/bytes.hpp"
#include "core/sys/error.hpp"

namespace tevrin::core::channel {

inline constexpr uint32_t kFormMinSigners = 2;    // addresses
inline constexpr uint32_t kFormMaxSigners = 200;  // addresses

struct OffChainFormPaymentChannelTransfer : FieldDocument<OffChainFormPaymentChannelTransfer> {
    fields::VarUint5 Timestamp;  // Unix seconds
    fields::Bytes16 OrderNoteHashHalfChecker;
    fields::VarUint1 MustSignCount;
    std::vector<fields::Bytes21> MustSignAddresses;
    fields::VarUint1 ChannelCount;
    std::vector<fields::Bytes16> ChannelTransferProveHashHalfCheckers;
    std::vector<fields::Sign> MustSigns;  // in the order of MustSignAddresses

    // Timestamp, the note checker, the signer count and addresses, and the channel count.
    static auto PrefixSignFields(auto& self) {
        return fields::FieldSeq(self.Timestamp, self.OrderNoteHashHalfChecker, self.MustSignCount,
                                fields::ListOf(self.MustSignCount, self.MustSignAddresses),
                                self.ChannelCount);
    }
    // The prefix followed by the half checkers: what every signer signs (through its SHA3-256).
    static auto UnsignedFields(auto& self) {
        return std::tuple_cat(
            PrefixSignFields(self),
            fields::FieldSeq(fields::ListOf(self.ChannelCount, self.ChannelTransferProveHashHalfCheckers)));
    }
    // Then MustSignCount signatures.
    static auto Fields(auto& self) {
        return std::tuple_cat(UnsignedFields(self),
                              fields::FieldSeq(fields::ListOf(self.MustSignCount, self.MustSigns)));
    }

    sys::Bytes SerializeForPrefixSignStuff() const;
    sys::Bytes SerializeNoSign() const;
    fields::Bytes32 SignStuffHash() const;

    // Every listed address signed the form. Fails with "MustSignCount error.", "Addresses or Signs length
    // error.", "Address not match, need %s nut got %s." or "account %s verify signature fail.".
    [[nodiscard]] sys::Error CheckMustAddressAndSigns() const;
};

}  // namespace tevrin::core::channel
