/*
 * Turns a message type and body into one length-prefixed buffer, and reads such a message back in
 * two steps, the length first and then the bytes it announces. The announced length is checked
 * before a buffer of that size is allocated.
 */
#include "miner/message/frame.hpp"

#include <array>

namespace tevrin::miner::message {

using core::sys::Bytes;
using core::sys::Error;
using core::sys::Result;

namespace {

// Each byte is widened before its shift, so a first byte of 128 or more does not reach the sign
// bit of an int.
uint32_t ReadBigEndian32(const uint8_t* p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]};
}

}  // namespace

Error MsgSendToTcpConn(const core::sys::net::ConnPtr& conn, uint16_t type, core::sys::ByteView body,
                       core::sys::net::Deadline deadline) {
    if (!conn) return Error("conn is nil");
    // The length counts the type but not itself: a 3-byte body gives 5, in a frame of 9 bytes.
    const uint32_t length = static_cast<uint32_t>(kFrameTypeBytes + body.size());
    Bytes frame;
    frame.reserve(kFrameSizeBytes + length);
    for (int shift = 24; shift >= 0; shift -= 8) frame.push_back(static_cast<uint8_t>(length >> shift));
    frame.push_back(static_cast<uint8_t>(type >> 8));
    frame.push_back(static_cast<uint8_t>(type));
    frame.insert(frame.end(), body.begin(), body.end());
    return conn->WriteAll(frame, deadline);
}

Result<Frame> MsgReadFromTcpConn(core::sys::net::Conn& conn, uint32_t fixed_body_length,
                                 core::sys::net::Deadline deadline) {
    std::array<uint8_t, kFrameSizeBytes> size_bytes{};
    if (Error err = conn.ReadFull(size_bytes, deadline); err)
        return Error("read msg size error: " + err.text());
    const uint32_t length = ReadBigEndian32(size_bytes.data());
    const bool fixed = fixed_body_length != 0;
    // The lower bound guarantees the two type bytes read below. The sum is made in 64 bits so that
    // it cannot wrap; a fixed body of 10 accepts only a length of 12.
    if (length < kFrameTypeBytes || (fixed && length != uint64_t{fixed_body_length} + kFrameTypeBytes) ||
        (!fixed && length > kMaxFrameLength))
        return Error::Format("msg len error, msgsize = %d, mustlen = %d", length, fixed_body_length);
    Bytes data(length);
    // Both reads share one deadline, so a slow length leaves less time for the body.
    if (Error err = conn.ReadFull(data, deadline); err) return Error("read msg body error");
    Frame frame;
    frame.type = static_cast<uint16_t>(data[0] << 8 | data[1]);
    frame.body.assign(data.begin() + kFrameTypeBytes, data.end());
    return frame;
}

}  // namespace tevrin::miner::message
