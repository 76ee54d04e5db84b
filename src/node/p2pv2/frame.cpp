/*
 * Puts messages into length-prefixed frames, reads them back, and runs the signal exchange that
 * opens a connection. On the wire a frame is a four-byte length, a type byte and the payload; data
 * frames begin their payload with a two-byte message type. ReadFrame strips the length, so what it
 * returns starts at the type byte, the form DataMessageType expects. The encoders return the
 * length as well, so their output is for sending and not for DataMessageType.
 */
#include "node/p2pv2/frame.hpp"

#include <algorithm>
#include <cstring>
#include <string>

namespace tevrin::node::p2pv2 {

std::array<uint8_t, 5> FrameHeader(uint8_t type, size_t payload_size) {
    std::array<uint8_t, 5> header{};
    // The length counts the type byte but not itself: a payload of 10 bytes gives 11.
    PutUint32(header.data(), static_cast<uint32_t>(payload_size + 1));
    header[4] = type;
    return header;
}

sys::Bytes EncodeFrame(uint8_t type, sys::ByteView payload) {
    auto header = FrameHeader(type, payload.size());
    sys::Bytes frame(header.size() + payload.size());
    std::memcpy(frame.data(), header.data(), header.size());
    // An empty view may hold a null pointer, which memcpy must not be given even for zero bytes.
    if (!payload.empty()) std::memcpy(frame.data() + header.size(), payload.data(), payload.size());
    return frame;
}

sys::Bytes EncodeDataFrame(uint16_t type, sys::ByteView body) {
    auto header = FrameHeader(kFrameData, kDataTypeSize + body.size());
    sys::Bytes frame(header.size() + kDataTypeSize + body.size());
    std::memcpy(frame.data(), header.data(), header.size());
    // High byte first, as DataMessageType reads it back: type 10 is sent as 0, 10.
    frame[header.size()] = static_cast<uint8_t>(type >> 8);
    frame[header.size() + 1] = static_cast<uint8_t>(type);
    if (!body.empty()) std::memcpy(frame.data() + header.size() + kDataTypeSize, body.data(), body.size());
    return frame;
}

std::optional<uint16_t> DataMessageType(const sys::Bytes& frame) {
    if (frame.size() < kDataFrameHead || frame[0] != kFrameData) return std::nullopt;
    return static_cast<uint16_t>((frame[1] << 8) | frame[2]);
}

sys::Error SendTcpMsg(net::Conn* conn, uint8_t type, sys::ByteView payload, net::Deadline deadline) {
    if (conn == nullptr) return sys::Error("conn is nil");
    auto header = FrameHeader(type, payload.size());
    // Header and payload go as two parts under one deadline, which spares copying the payload into
    // a joined buffer.
    sys::ByteView parts[2] = {sys::ByteView(header), payload};
    return conn->WriteAll(parts, deadline);
}

sys::Result<sys::Bytes> ReadFrame(net::Conn& conn, net::Deadline deadline) {
    uint8_t length_bytes[4];
    TEVRIN_TRY(conn.ReadFull(length_bytes, deadline));
    uint32_t length = ReadUint32(length_bytes);
    // Zero is refused because even an empty payload has its type byte. The upper bound is checked
    // before any of the frame is read.
    if (length == 0 || length > kFrameLengthMax) {
        return sys::Error::Format("frame length %d out of range", length);
    }
    sys::Bytes frame;
    size_t filled = 0;
    while (filled < length) {
        // The buffer grows by at most one chunk ahead of the bytes received, so an announced
        // length alone does not reserve that much memory.
        size_t room = std::min<size_t>(length - filled, kFrameReadChunk);
        frame.resize(filled + room);
        sys::Result<size_t> n = conn.ReadSome(std::span<uint8_t>(frame.data() + filled, room), deadline);
        if (!n.ok()) return n.error();
        filled += *n;
        // A read may return less than asked, so the unused room is cut off again. If 4 of 11 bytes
        // came, the next round asks for at most 7.
        frame.resize(filled);
    }
    return frame;
}

sys::Error SendTcpMsgHandshakeSignal(net::Conn& conn, net::Deadline deadline) {
    return conn.WriteAll(sys::ByteView(kHandshakeSignal), deadline);
}

// One deadline covers both the write and the read. On every failure the connection is shut down
// before the error is returned, so callers need not do it.
sys::Error DoTcpMsgHandshakeSignalIfErrorClose(net::Conn& conn, net::Clock::duration timeout) {
    // Both sides write first and read second, so neither waits for the other before writing.
    net::Deadline deadline = net::DeadlineIn(timeout);
    auto fail = [&](sys::Error err) {
        conn.Shutdown();
        // The general timeout text is replaced by one naming this step; other errors pass
        // unchanged.
        if (err.text() == net::kErrTimeout) return sys::Error("sendTcpMsgHandshakeSignal timeout");
        return err;
    };
    if (sys::Error err = SendTcpMsgHandshakeSignal(conn, deadline)) return fail(err);
    std::array<uint8_t, 4> got{};
    if (sys::Error err = conn.ReadFull(got, deadline)) return fail(err);
    if (got != kHandshakeSignal) {
        conn.Shutdown();
        return sys::Error("p2p handshake fail");
    }
    return sys::Error();
}

sys::Result<net::ConnPtr> DialTimeoutWithHandshakeSignal(const net::TcpAddr& addr,
                                                         net::Clock::duration dial_timeout,
                                                         net::Clock::duration handshake_timeout) {
    TEVRIN_ASSIGN_OR_RETURN(net::ConnPtr conn, net::Conn::Dial(addr, dial_timeout));
    // A failed exchange has already shut the connection down, so returning the error is enough
    // here.
    TEVRIN_TRY(DoTcpMsgHandshakeSignalIfErrorClose(*conn, handshake_timeout));
    return conn;
}

// Makes a field of fixed width: a shorter name is padded with spaces, a longer one is cut at
// kNodeNameSize bytes.
std::array<uint8_t, kNodeNameSize> NameField(std::string_view name) {
    std::array<uint8_t, kNodeNameSize> field;
    field.fill(' ');
    std::memcpy(field.data(), name.data(), std::min(name.size(), kNodeNameSize));
    return field;
}

// Undoes the padding of NameField. Spaces at the end of the name itself are lost too, and a field
// of spaces alone gives an empty name.
std::string NameFromField(sys::ByteView field) {
    std::string name(reinterpret_cast<const char*>(field.data()), field.size());
    while (!name.empty() && name.back() == ' ') name.pop_back();
    return name;
}

}  // namespace tevrin::node::p2pv2
