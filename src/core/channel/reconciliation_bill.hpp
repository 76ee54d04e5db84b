// The reconciliation bill: a numbered balance statement of one channel signed by both parties, carried
// by the real-time reconciliation challenge action. Built by parsing or by a wallet; a plain value used
// by one task at a time.
#pragma once

#include <cstdint>
#include <tuple>

#include "core/channel/arbitration_basis.hpp"
#include "core/channel/field_document.hpp"
#include "core/fields/amount.hpp"
#include "core/fields/bytes_n.hpp"
#include "core/fields/satoshi_variation.hpp"
#include "core/fields/sign.hpp"
#include "core/fields/varuint.hpp"
#include "core/sys/bytes.hpp"
#include "core/sys/error.hpp"

namespace tevrin::core::channel {

struct OnChainArbitrationBasisReconciliation final : StatementBasis<OnChainArbitrationBasisReconciliation>,
                                                     FieldDocument<OnChainArbitrationBasisReconciliation> {
    fields::Bytes16 ChannelId;
    fields::VarUint4 ReuseVersion;
    fields::VarUint8 BillAutoNumber;
    fields::Amount LeftBalance;
    fields::Amount RightBalance;
    fields::SatoshiVariation LeftSatoshi;
    fields::SatoshiVariation RightSatoshi;
    fields::Sign LeftSign;
    fields::Sign RightSign;

    static auto SignedFields(auto& self) {
        return std::tie(self.ChannelId, self.ReuseVersion, self.BillAutoNumber, self.LeftBalance,
                        self.RightBalance, self.LeftSatoshi, self.RightSatoshi);
    }
    static auto Fields(auto& self) {
        return std::tuple_cat(SignedFields(self), std::tie(self.LeftSign, self.RightSign));
    }

    // The seven fields before the signatures: what both parties sign.
    sys::Bytes SerializeForSign() const;
    // SHA3-256 of SerializeForSign.
    fields::Bytes32 SignStuffHash() const;

    // Both signatures verify over the sign hash, each by a key that makes the given address. Fails with
    // "Left account %s verify signature fail." or "Right account %s verify signature fail.".
    [[nodiscard]] sys::Error CheckAddressAndSign(const fields::Bytes21& left,
                                                 const fields::Bytes21& right) const override;
};

}  // namespace tevrin::core::channel
