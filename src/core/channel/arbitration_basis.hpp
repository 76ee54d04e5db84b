// The balance statement a channel challenge relies on: a reconciliation bill or a prove body. Built by
// parsing an action body; read by the challenge rules of the channel actions on the applying task.
// StatementBasis answers the reads from the fields both statements hold under the same names.
#pragma once

#include <cstdint>

#include "core/fields/amount.hpp"
#include "core/fields/bytes_n.hpp"
#include "core/fields/varuint.hpp"
#include "core/sys/error.hpp"

namespace tevrin::core::channel {

class OnChainChannelPaymentArbitrationReconciliationBasis {
  public:
    virtual ~OnChainChannelPaymentArbitrationReconciliationBasis() = default;

    // Whether both channel parties stand behind the statement; an empty Error when they do.
    [[nodiscard]] virtual sys::Error CheckAddressAndSign(const fields::Bytes21& left,
                                                         const fields::Bytes21& right) const = 0;
    virtual uint64_t GetAutoNumber() const = 0;
    virtual fields::Bytes16 GetChannelId() const = 0;
    virtual fields::Amount GetLeftBalance() const = 0;
    // Satoshi of the left party, 0 when absent.
    virtual fields::VarUint8 GetLeftSatoshi() const = 0;
    virtual uint32_t GetReuseVersion() const = 0;
    virtual fields::Amount GetRightBalance() const = 0;
    // Satoshi of the right party, 0 when absent.
    virtual fields::VarUint8 GetRightSatoshi() const = 0;
};

template <typename Statement>
class StatementBasis : public OnChainChannelPaymentArbitrationReconciliationBasis {
  public:
    uint64_t GetAutoNumber() const override { return self().BillAutoNumber.value; }
    fields::Bytes16 GetChannelId() const override { return self().ChannelId; }
    fields::Amount GetLeftBalance() const override { return self().LeftBalance; }
    fields::VarUint8 GetLeftSatoshi() const override { return self().LeftSatoshi.GetRealSatoshi(); }
    uint32_t GetReuseVersion() const override { return self().ReuseVersion.value; }
    fields::Amount GetRightBalance() const override { return self().RightBalance; }
    fields::VarUint8 GetRightSatoshi() const override { return self().RightSatoshi.GetRealSatoshi(); }

  private:
    const Statement& self() const { return static_cast<const Statement&>(*this); }
};

}  // namespace tevrin::core::channel
