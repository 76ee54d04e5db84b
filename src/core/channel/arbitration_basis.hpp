// The balance statement a channel challenge relies on: a reconciliation bill or a prove body. Built by
// parsing an action body; read by the challenge rules of the channel actions on the applying task.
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

}  // namespace tevrin::core::channel
