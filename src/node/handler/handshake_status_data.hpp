// The status message (data message 2, 78 bytes): genesis hash, the protocol compatibility tuple, and
// the sender's latest height and hash. A plain value built and read by the sync handlers; any thread.
#pragma once

#include <cstdint>

#include "core/fields/bytes_n.hpp"
#include "core/sys/bytes.hpp"
#include "core/sys/error.hpp"

namespace tevrin::node::handler {

// This node's compatibility tuple; start-up prints it in the version banner.
inline constexpr uint8_t kCompatibleBlockVersion = 1;
inline constexpr uint8_t kCompatibleTransactionType = 2;
inline constexpr uint16_t kCompatibleActionKind = 12;
inline constexpr uint16_t kCompatibleRepairNum = 1;

struct HandShakeStatusData {
    static constexpr uint32_t kSize = 78;  // bytes

    core::fields::Bytes32 GenesisBlockHash;
    uint8_t BlockVersion = kCompatibleBlockVersion;
    uint8_t TransactionType = kCompatibleTransactionType;
    uint16_t ActionKind = kCompatibleActionKind;
    uint16_t RepairNum = kCompatibleRepairNum;
    uint64_t LastestBlockHeight = 0;
    core::fields::Bytes32 LastestBlockHash;

    core::sys::Bytes Serialize() const;
    // The position behind the 78 bytes, or the error of the field that did not fit.
    [[nodiscard]] core::sys::Result<uint32_t> Parse(core::sys::ByteView buf, uint32_t seek);

    // False for a tuple this node cannot follow: a newer block version, transaction type or action
    // kind, or a newer repair of this node's own tuple.
    bool IsCompatible() const;
};

}  // namespace tevrin::node::handler
