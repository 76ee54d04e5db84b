// The prove body: the balance statement of one channel after one off-chain payment. It carries no
// signature; a transfer form or an exchange record names it by its half checker. Built by parsing or by
// a wallet; a plain value used by one task at a time.
#pragma once

#include <cstdint>
#include <tuple>

#include "core/channel/arbitration_basis.hpp"
#include "core/fields/amount.hpp"
#include "core/fields/bytes_n.hpp"
#include "core/fields/satoshi_variation.hpp"
#include "core/fields/varuint.hpp"
#include "core/sys/bytes.hpp"
#include "core/sys/error.hpp"

namespace tevrin::core::channel {

struct ChannelChainTransferProveBodyInfo final : OnChainChannelPaymentArbitrationReconciliationBasis {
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

    void SerializeTo(sys::Bytes& out) const;
    sys::Bytes Serialize() const;
    // The position behind the body, or the error of the first field that cannot be read.
    [[nodiscard]] sys::Result<uint32_t> Parse(sys::ByteView buf, uint32_t seek);
    uint32_t Size() const;

    // The first 16 bytes of SHA3-256 of the whole body.
    fields::Bytes16 GetSignStuffHashHalfChecker() const;

    // A prove body's authority comes from whatever names its half checker: always succeeds.
    [[nodiscard]] sys::Error CheckAddressAndSign(const fields::Bytes21&,
                                                 const fields::Bytes21&) const override {
        return sys::Error();
    }
    uint64_t GetAutoNumber() const override { return BillAutoNumber.value; }
    fields::Bytes16 GetChannelId() const override { return ChannelId; }
    fields::Amount GetLeftBalance() const override { return LeftBalance; }
    fields::VarUint8 GetLeftSatoshi() const override { return LeftSatoshi.GetRealSatoshi(); }
    uint32_t GetReuseVersion() const override { return ReuseVersion.value; }
    fields::Amount GetRightBalance() const override { return RightBalance; }
    fields::VarUint8 GetRightSatoshi() const override { return RightSatoshi.GetRealSatoshi(); }

  private:
    static auto Fields(auto& self) {
        return std::tie(self.ChannelId, self.ReuseVersion, self.BillAutoNumber, self.PayDirection,
                        self.PayAmount, self.PaySatoshi, self.LeftBalance, self.RightBalance,
                        self.LeftSatoshi, self.RightSatoshi, self.LeftAddress, self.RightAddress);
    }
};

}  // namespace tevrin::core::channel
