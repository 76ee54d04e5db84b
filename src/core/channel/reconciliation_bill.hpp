// The reconciliation bill: a numbered balance statement of one channel signed by both parties, carried
// by the real-time reconciliation challenge action. Built by parsing or by a wallet; a plain value used
// by one task at a time.
#pragma once

#include <cstdint>
#include <tuple>

#include "core/channel/arbitration_basis.hpp"
#include "core/fields/amount.hpp"
#include "core/fields/bytes_n.hpp"
#include "core/fields/satoshi_variation.hpp"
#include "core/fields/sign.hpp"
#include "core/fields/varuint.hpp"
#include "core/sys/bytes.hpp"
#include "core/sys/error.hpp"

namespace tevrin::core::channel {

struct OnChainArbitrationBasisReconciliation final : OnChainChannelPaymentArbitrationReconciliationBasis {
    fields::Bytes16 ChannelId;
    fields::VarUint4 ReuseVersion;
    fields::VarUint8 BillAutoNumber;
    fields::Amount LeftBalance;
    fields::Amount RightBalance;
    fields::SatoshiVariation LeftSatoshi;
    fields::SatoshiVariation RightSatoshi;
    fields::Sign LeftSign;
    fields::Sign RightSign;

    void SerializeTo(sys::Bytes& out) const;
    sys::Bytes Serialize() const;
    // The position behind the bill, or the error of the first field that cannot be read.
    [[nodiscard]] sys::Result<uint32_t> Parse(sys::ByteView buf, uint32_t seek);
    uint32_t Size() const;

    // The seven fields before the signatures: what both parties sign.
    sys::Bytes SerializeForSign() const;
    // SHA3-256 of SerializeForSign.
    fields::Bytes32 SignStuffHash() const;

    // Both signatures verify over the sign hash, each by a key that makes the given address. Fails with
    // "Left account %s verify signature fail." or "Right account %s verify signature fail.".
    [[nodiscard]] sys::Error CheckAddressAndSign(const fields::Bytes21& left,
                                                 const fields::Bytes21& right) const override;
    uint64_t GetAutoNumber() const override { return BillAutoNumber.value; }
    fields::Bytes16 GetChannelId() const override { return ChannelId; }
    fields::Amount GetLeftBalance() const override { return LeftBalance; }
    fields::VarUint8 GetLeftSatoshi() const override { return LeftSatoshi.GetRealSatoshi(); }
    uint32_t GetReuseVersion() const override { return ReuseVersion.value; }
    fields::Amount GetRightBalance() const override { return RightBalance; }
    fields::VarUint8 GetRightSatoshi() const override { return RightSatoshi.GetRealSatoshi(); }

  private:
    static auto SignedFields(auto& self) {
        return std::tie(self.ChannelId, self.ReuseVersion, self.BillAutoNumber, self.LeftBalance,
                        self.RightBalance, self.LeftSatoshi, self.RightSatoshi);
    }
    static auto Fields(auto& self) {
        return std::tuple_cat(SignedFields(self), std::tie(self.LeftSign, self.RightSign));
    }
};

}  // namespace tevrin::core::channel
