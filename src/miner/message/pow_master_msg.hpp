// PowMasterMsg: the fixed 98-byte record of one piece of mining work or of its result, with no frame
// around it. Built and read by the local processor back end (one per search pass) and by the mining
// pool on its worker connections; a plain value, safe to hand between threads.
#pragma once

#include <cstdint>

#include "core/fields/bytes_n.hpp"
#include "core/fields/varuint.hpp"
#include "core/interfaces/block.hpp"
#include "core/sys/bytes.hpp"
#include "core/sys/error.hpp"

namespace tevrin::miner::message {

inline constexpr uint32_t kPowMasterMsgSize = 98;  // bytes: status, number, nonce, head and meta

// Values of PowMasterMsg::Status.
inline constexpr uint8_t kPowStatusExhausted = 0;  // work sent to a worker, or a search that ran out
inline constexpr uint8_t kPowStatusFound = 1;      // a nonce was found
inline constexpr uint8_t kPowStatusStopped = 2;    // the search was stopped (local back end)
inline constexpr uint8_t kPowStatusRangeDone = 4;  // a worker finished its range and wants new work

struct PowMasterMsg {
    core::fields::VarUint1 Status;
    core::fields::VarUint4 CoinbaseMsgNum;     // written into bytes 12 to 15 of the coinbase message
    core::fields::Bytes4 NonceBytes;           // the 4 nonce bytes of the head
    core::interfaces::BlockPtr BlockHeadMeta;  // head and meta; transactions are not part of the record

    // The 98 bytes; fails when there is no block.
    [[nodiscard]] core::sys::Result<core::sys::Bytes> Serialize() const;
    // Reads 98 bytes at `seek`: "size error." when fewer remain, or the block's parse error.
    [[nodiscard]] core::sys::Result<uint32_t> Parse(core::sys::ByteView buf, uint32_t seek);
    uint32_t Size() const { return kPowMasterMsgSize; }
};

}  // namespace tevrin::miner::message
