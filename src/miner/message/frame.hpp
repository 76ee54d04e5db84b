// Frames of the worker server's connections: a 4-byte big-endian length L (type and body), a 2-byte
// big-endian message type, then L - 2 bytes of body. Used by one reader task per worker connection and
// by any task that writes to it (writes are whole frames, so writers never interleave).
#pragma once

#include <cstdint>

#include "core/sys/bytes.hpp"
#include "core/sys/error.hpp"
#include "core/sys/net/conn.hpp"

namespace tevrin::miner::message {

// Message types of the worker protocol.
inline constexpr uint16_t kMsgTypeWorkerRegistration = 1;       // worker -> server
inline constexpr uint16_t kMsgTypeServerResponse = 2;           // server -> worker
inline constexpr uint16_t kMsgTypePendingMiningBlockStuff = 3;  // server -> worker
inline constexpr uint16_t kMsgTypeReportMiningResult = 4;       // worker -> server

inline constexpr uint32_t kFrameSizeBytes = 4;  // bytes of the length field
inline constexpr uint32_t kFrameTypeBytes = 2;  // bytes of the type field
// Longest frame read with no fixed length, type included: far above the largest message (the work for
// a block, whose coinbase carries at most 255 witnesses), so no sender can make the reader allocate more.
inline constexpr uint32_t kMaxFrameLength = 64 * 1024;  // bytes

struct Frame {
    uint16_t type = 0;
    core::sys::Bytes body;
};

// Writes one frame in a single write. Fails with "conn is nil" without a connection, else with the
// write's error. The socket layer never raises SIGPIPE on a closed peer.
[[nodiscard]] core::sys::Error MsgSendToTcpConn(
    const core::sys::net::ConnPtr& conn, uint16_t type, core::sys::ByteView body,
    core::sys::net::Deadline deadline = core::sys::net::kNoDeadline);

// Reads one frame whose body must be `fixed_body_length` bytes (0: any length up to kMaxFrameLength).
// Fails with "read msg size error: <cause>", "msg len error, msgsize = L, mustlen = f" or
// "read msg body error".
[[nodiscard]] core::sys::Result<Frame> MsgReadFromTcpConn(
    core::sys::net::Conn& conn, uint32_t fixed_body_length,
    core::sys::net::Deadline deadline = core::sys::net::kNoDeadline);

}  // namespace tevrin::miner::message
