// Which accepted connection makes room when the accepted-connection table is full. Only accepted
// connections are candidates (dialled ones never are). Those from a boot node's address, the longest-
// serving introduced peers and the peers that delivered the most blocks first are kept. Of the rest, a
// connection that never introduced itself goes before any introduced peer (only peers count against the
// table); among those alike, one from the source (the /24 group, then the address) holding the most
// connections, and of that source the oldest one not introduced, or else the newest peer.
// A pure function; the peer network calls it under its connection lock.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

namespace tevrin::node::p2pv2 {

struct EvictionCandidate {
    uint64_t key = 0;              // the caller's name for the connection
    std::array<uint8_t, 16> ip{};  // IPv4 held IPv4-mapped
    std::chrono::steady_clock::time_point opened;
    bool introduced = false;        // its hello exchange is done
    uint64_t blocks_delivered = 0;  // blocks this node took from it first
    bool boot_node = false;         // from the address of a configured boot node
};

struct EvictionRules {
    size_t protect_longest_serving = 0;   // introduced peers, oldest first
    size_t protect_block_deliverers = 0;  // peers that delivered blocks, most first
};

// The address group a source belongs to: the /24 of an IPv4 address, the /48 of an IPv6 one.
std::array<uint8_t, 16> SourceGroup(const std::array<uint8_t, 16>& ip);

// The key of the connection to close, or none when every candidate is kept.
std::optional<uint64_t> ChooseEviction(const std::vector<EvictionCandidate>& candidates,
                                       const EvictionRules& rules);

}  // namespace tevrin::node::p2pv2
