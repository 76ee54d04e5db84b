// Peer records of the find-nodes answer: a 4-byte IPv4 address, a 2-byte port and a 16-byte node ID.
// Pure functions; called by the find-nodes answer (frame tasks) and by node finding (upkeep task).
#pragma once

#include <array>
#include <vector>

#include "core/sys/bytes.hpp"
#include "core/sys/net/tcp_addr.hpp"
#include "node/p2pv2/topology.hpp"

namespace tevrin::node::p2pv2 {

inline constexpr size_t kPeerRecordSize = 22;  // bytes: address 4, port 2, node ID 16

// A node named in a find-nodes answer.
struct FdNodes {
    core::sys::net::TcpAddr TcpAddr;
    PeerID ID;
};

// The address (IPv4, or 0.0.0.0 for an IPv6 address) and the big-endian port.
std::array<uint8_t, 6> ParseTCPAddrToIPPortBytes(const core::sys::net::TcpAddr& addr);

// The records back to back (no count byte).
core::sys::Bytes SerializeFindNodesToBytes(const std::vector<FdNodes>& nodes);

// The records of a list whose length is a multiple of 22; any other length gives none.
std::vector<FdNodes> ParseFindNodesFromBytes(core::sys::ByteView bytes);

// False for addresses a found node can never be reached at: 0.0.0.0, multicast and broadcast.
bool IsDialableFoundAddress(const core::sys::net::TcpAddr& addr);

}  // namespace tevrin::node::p2pv2
