/*
 * Converts found nodes to and from the flat records of the find-nodes answer, and judges whether a
 * found address is worth dialing. Writing and parsing share one layout, address at bytes 0 to 3,
 * port at 4 and 5, ID at 6 to 21, so a change on one side needs the same change on the other. No
 * state is kept between calls.
 */
#include "node/p2pv2/peer_record.hpp"

#include <algorithm>
#include <cstring>

namespace tevrin::node::p2pv2 {

using core::sys::net::TcpAddr;

std::array<uint8_t, 6> ParseTCPAddrToIPPortBytes(const TcpAddr& addr) {
    std::array<uint8_t, 6> out{};
    std::array<uint8_t, 4> v4 = addr.IPv4();  // zeros for IPv6
    std::memcpy(out.data(), v4.data(), 4);
    // High byte first: port 8080 is 0x1F90 and becomes 1F 90.
    out[4] = static_cast<uint8_t>(addr.port >> 8);
    out[5] = static_cast<uint8_t>(addr.port);
    return out;
}

core::sys::Bytes SerializeFindNodesToBytes(const std::vector<FdNodes>& nodes) {
    core::sys::Bytes out;
    out.reserve(nodes.size() * kPeerRecordSize);
    for (const auto& node : nodes) {
        auto ip_port = ParseTCPAddrToIPPortBytes(node.TcpAddr);
        out.insert(out.end(), ip_port.begin(), ip_port.end());
        std::array<uint8_t, kPeerIDSize> id{};
        // A shorter ID is zero-padded and a longer one cut, so that later records keep their
        // offsets.
        std::memcpy(id.data(), node.ID.data(), std::min(node.ID.size(), kPeerIDSize));
        out.insert(out.end(), id.begin(), id.end());
    }
    return out;
}

std::vector<FdNodes> ParseFindNodesFromBytes(core::sys::ByteView bytes) {
    std::vector<FdNodes> nodes;
    // Whole records only, so the loop never reads past the end: 44 bytes give two nodes, 45 give
    // none.
    if (bytes.size() % kPeerRecordSize != 0) return nodes;
    nodes.reserve(bytes.size() / kPeerRecordSize);
    for (size_t at = 0; at < bytes.size(); at += kPeerRecordSize) {
        const uint8_t* r = bytes.data() + at;
        FdNodes node;
        node.TcpAddr = TcpAddr::FromIPv4({r[0], r[1], r[2], r[3]}, static_cast<uint16_t>((r[4] << 8) | r[5]));
        node.ID.assign(reinterpret_cast<const char*>(r + 6), kPeerIDSize);
        nodes.push_back(std::move(node));
    }
    return nodes;
}

bool IsDialableFoundAddress(const TcpAddr& addr) {
    std::array<uint8_t, 4> v4 = addr.IPv4();
    // Must come before the zero test, because IPv4() gives zeros for an IPv6 address.
    if (!addr.IsIPv4()) return true;
    if (v4 == std::array<uint8_t, 4>{0, 0, 0, 0}) return false;
    if ((v4[0] & 0xF0) == 0xE0) return false;  // 224.0.0.0/4
    if (v4 == std::array<uint8_t, 4>{255, 255, 255, 255}) return false;
    return true;
}

}  // namespace tevrin::node::p2pv2
