// The exchange evidence: ties a channel payment, named by its prove body's half checker, to an on-chain
// coin payment from the first of its two or three signers. The whole body of the atomic exchange
// action; built by parsing or by a wallet; a plain value used by one task at a time.
#pragma once

#include <cstdint>
#include <tuple>
#include <vector>

#include "core/channel/field_document.hpp"
#include "core/fields/amount.hpp"
#include "core/fields/bytes_n.hpp"
#include "core/fields/field_sequence.hpp"
#include "core/fields/sign.hpp"
#include "core/fields/varuint.hpp"
#include "core/sys/bytes.hpp"
#include "core/sys/error.hpp"

namespace tevrin::core::channel {

inline constexpr uint32_t kExchangeMinSigners = 2;  // addresses
inline constexpr uint32_t kExchangeMaxSigners = 3;  // addresses

struct ChannelAmountAndOnChainAmountTransferEachOtherByAtomicExchange
    : FieldDocument<ChannelAmountAndOnChainAmountTransferEachOtherByAtomicExchange> {
    fields::Bytes16 ChannelTranferProveBodyHashChecker;
    fields::Bytes21 OnChainTranferToAddress;
    fields::Amount OnChainTranferAmount;
    fields::VarUint1 AddressCount;
    std::vector<fields::Bytes21> OnchainTransferFromAndMustSignAddresses;  // the first pays
    std::vector<fields::Sign> MustSigns;                                   // in the order of the addresses

    // The fields through the address list: what every signer signs (through its SHA3-256).
    static auto UnsignedFields(auto& self) {
        return fields::FieldSeq(
            self.ChannelTranferProveBodyHashChecker, self.OnChainTranferToAddress, self.OnChainTranferAmount,
            self.AddressCount,
            fields::ListOf(self.AddressCount, self.OnchainTransferFromAndMustSignAddresses));
    }
    // AddressCount addresses, then AddressCount signatures.
    static auto Fields(auto& self) {
        return std::tuple_cat(UnsignedFields(self),
                              fields::FieldSeq(fields::ListOf(self.AddressCount, self.MustSigns)));
    }

    sys::Bytes SerializeNoSign() const;
    fields::Bytes32 SignStuffHash() const;

    // Two or three addresses, each signed. Fails with "Address or Sign length error, need 2~3 but got %d,
    // %d, %d.", "Address not match, need %s nut got %s." or "Left account %s verify signature fail.".
    [[nodiscard]] sys::Error CheckMustAddressAndSigns() const;
};

}  // namespace tevrin::core::channel
