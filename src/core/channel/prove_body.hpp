// The prove body: the balance statement of one channel after one off-chain payment. It carries no
// signature; a transfer form or an exchange record names it by its half checker. Built by parsing or by
// a wallet; a plain value used by one task at a time.
#pragma once

#include <cstdint>
#include <tuple>

#include "core/channel/arbitration_basis.hpp"
#include "core/channel/field_document.hpp"
#include "core/fields/amount.hpp"
#include "core/fields/bytes_n.hpp"
#include "core/fields/satoshi_variation.hpp"
#include "core/fields/varuint.hpp"
#include "core/sys/bytes.hpp"
#include "core/sys/error.hpp"

namespace tevrin::core::channel {

struct ChannelChainTransferProveBodyInfo final : StatementBasis<ChannelChainTransferProveBodyInfo>,
                                                 FieldDocument<ChannelChainTransferProveBodyInfo> {
    fields::Bytes16 ChannelId;
    fields::VarUint4 ReuseVersion;
    fields::VarUint8 BillAutoNumber;
    fields::VarUint1 PayDirection;
    fields::Amount PayAmount;
    fields::SatoshiVariation PaySatoshi;
    fields::Amount LeftBalance;
    fields::Amount RightBalance;
    fields::SatoshiVariation LeftSatoshi;
    fields::SatoshiVariation RightSatoshi;
    fields::Bytes21 LeftAddress;
    fields::Bytes21 RightAddress;

    static auto Fields(auto& self) {
        return std::tie(self.ChannelId, self.ReuseVersion, self.BillAutoNumber, self.PayDirection,
                        self.PayAmount, self.PaySatoshi, self.LeftBalance, self.RightBalance,
                        self.LeftSatoshi, self.RightSatoshi, self.LeftAddress, self.RightAddress);
    }

    // The first 16 bytes of SHA3-256 of the whole body.
    fields::Bytes16 GetSignStuffHashHalfChecker() const;

    // A prove body's authority comes from whatever names its half checker: always succeeds.
    [[nodiscard]] sys::Error CheckAddressAndSign(const fields::Bytes21&,
                                                 const fields::Bytes21&) const override {
        return sys::Error();
    }
};

}  // namespace tevrin::core::channel
