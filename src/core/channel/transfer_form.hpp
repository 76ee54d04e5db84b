// The off-chain transfer form: a payment order naming, by half checker, the prove body of every channel
// the payment passes through, signed by every address that must agree. Carried by the transfer-body
// challenge action; built by parsing or by a wallet; a plain value used by one task at a time.
#pragma once

#include <cstdint>
#include <vector>

#include "core/fields/bytes_n.hpp"
#include "core/fields/sign.hpp"
#include "core/fields/varuint.hpp"
#include "core/sys/bytes.hpp"
#include "core/sys/error.hpp"

namespace tevrin::core::channel {

inline constexpr uint32_t kFormMinSigners = 2;    // addresses
inline constexpr uint32_t kFormMaxSigners = 200;  // addresses

struct OffChainFormPaymentChannelTransfer {
    fields::VarUint5 Timestamp;  // Unix seconds
    fields::Bytes16 OrderNoteHashHalfChecker;
    fields::VarUint1 MustSignCount;
    std::vector<fields::Bytes21> MustSignAddresses;
    fields::VarUint1 ChannelCount;
    std::vector<fields::Bytes16> ChannelTransferProveHashHalfCheckers;
    std::vector<fields::Sign> MustSigns;  // in the order of MustSignAddresses

    // Writes the counts as they are and the lists as they are held.
    void SerializeTo(sys::Bytes& out) const;
    sys::Bytes Serialize() const;
    // Reads MustSignCount addresses, ChannelCount half checkers and MustSignCount signatures. The position
    // behind the form, or the error of the first field that cannot be read.
    [[nodiscard]] sys::Result<uint32_t> Parse(sys::ByteView buf, uint32_t seek);
    uint32_t Size() const;

    // Timestamp, the note checker, the signer count and addresses, and the channel count.
    sys::Bytes SerializeForPrefixSignStuff() const;
    // The prefix followed by the half checkers: what every signer signs (through its SHA3-256).
    sys::Bytes SerializeNoSign() const;
    fields::Bytes32 SignStuffHash() const;

    // Every listed address signed the form. Fails with "MustSignCount error.", "Addresses or Signs length
    // error.", "Address not match, need %s nut got %s." or "account %s verify signature fail.".
    [[nodiscard]] sys::Error CheckMustAddressAndSigns() const;
};

}  // namespace tevrin::core::channel
