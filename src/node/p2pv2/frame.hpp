// The peer protocol's wire: the 4-byte handshake signal, length-prefixed typed frames, and the dial
// that connects and exchanges the signal. Used by the peer network's reader, handler and upkeep tasks.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>

#include "core/sys/bytes.hpp"
#include "core/sys/error.hpp"
#include "core/sys/net/conn.hpp"

namespace tevrin::node::p2pv2 {

namespace sys = core::sys;
namespace net = core::sys::net;

inline constexpr std::array<uint8_t, 4> kHandshakeSignal = {0xCB, 0xC3, 0xD6, 0x69};
inline constexpr uint32_t kFrameLengthMax = 10485760;  // bytes after the length field, type byte included
inline constexpr size_t kFrameReadChunk = 64 * 1024;   // bytes a frame's buffer grows by at most per read

// Frame types.
inline constexpr uint8_t kFrameHello = 1;
inline constexpr uint8_t kFrameHelloReply = 2;
inline constexpr uint8_t kFramePing = 3;
inline constexpr uint8_t kFramePong = 4;
inline constexpr uint8_t kFrameYouArePublic = 151;
inline constexpr uint8_t kFrameProbe = 201;
inline constexpr uint8_t kFrameFindNodes = 202;
inline constexpr uint8_t kFrameData = 255;

inline constexpr size_t kHelloLength = 37;       // frame length L of a hello
inline constexpr size_t kHelloReplyLength = 33;  // frame length L of a hello reply
inline constexpr size_t kNodeNameSize = 16;      // bytes of a name in a hello, blank-filled
inline constexpr size_t kDataTypeSize = 2;       // bytes of a data message's type, big-endian
inline constexpr size_t kDataFrameHead = 1 + kDataTypeSize;  // bytes of a data frame before its body

// The 4-byte big-endian length followed by the type byte: what precedes the payload on the wire.
std::array<uint8_t, 5> FrameHeader(uint8_t type, size_t payload_size);

// A whole frame in one buffer.
sys::Bytes EncodeFrame(uint8_t type, sys::ByteView payload);

// A whole data frame in one buffer: the message type (2 bytes, big-endian) and the body.
sys::Bytes EncodeDataFrame(uint16_t type, sys::ByteView body);
// The message type of a received data frame; none for another frame or one too short to carry a type.
std::optional<uint16_t> DataMessageType(const sys::Bytes& frame);

// Writes one frame as one locked write; with no connection it fails with "conn is nil".
[[nodiscard]] sys::Error SendTcpMsg(net::Conn* conn, uint8_t type, sys::ByteView payload,
                                    net::Deadline deadline);

// Reads one frame and gives its L bytes, type byte first. Fails on a read error or a length outside
// 1 to 10,485,760. The buffer grows with the bytes that arrive, not with the announced length.
[[nodiscard]] sys::Result<sys::Bytes> ReadFrame(net::Conn& conn, net::Deadline deadline);

[[nodiscard]] sys::Error SendTcpMsgHandshakeSignal(net::Conn& conn, net::Deadline deadline);

// Sends the signal and reads the other side's within the timeout; shuts the connection down on any
// failure: "p2p handshake fail", "sendTcpMsgHandshakeSignal timeout" or the socket error.
[[nodiscard]] sys::Error DoTcpMsgHandshakeSignalIfErrorClose(net::Conn& conn, net::Clock::duration timeout);

// Connects within dial_timeout (a connect error is given back as it is), then runs the handshake.
[[nodiscard]] sys::Result<net::ConnPtr> DialTimeoutWithHandshakeSignal(
    const net::TcpAddr& addr, net::Clock::duration dial_timeout, net::Clock::duration handshake_timeout);

// The name as it travels in a hello: its first 16 bytes, blank-filled to 16.
std::array<uint8_t, kNodeNameSize> NameField(std::string_view name);
// A received name: the 16 bytes with trailing blanks removed.
std::string NameFromField(sys::ByteView field);

inline uint32_t ReadUint32(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}
inline void PutUint32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

}  // namespace tevrin::node::p2pv2
