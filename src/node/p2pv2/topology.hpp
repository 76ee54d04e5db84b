// The ring distance between node IDs and the distance-ordered peer tables built on it.
// Pure functions on values; the peer network calls them with its peer-change lock held.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/sys/bytes.hpp"

namespace tevrin::node::p2pv2 {

// A node ID: 16 raw bytes, kept in a string so that it can key maps directly.
using PeerID = std::string;
inline constexpr size_t kPeerIDSize = 16;  // bytes

// Distance of two bytes on a ring of 256: 0 to 128.
int RingDistance(uint8_t x, uint8_t y);

// Compares A and B by their distance to the reference, byte by byte over the shortest of the three:
// 1 when A is nearer, -1 when B is nearer, 0 when equally near.
int CompareTopologyDistanceForPeerID(std::string_view ref, std::string_view a, std::string_view b);

struct TableInsert {
    bool inserted = false;
    int position = -1;              // of the new ID; -1 when not inserted
    std::vector<PeerID> table;      // the new table; meaningful only when inserted
    std::optional<PeerID> dropped;  // the entry that fell off the end, possibly the new ID
};

// Inserts the ID in nearest-first order; a table longer than `max` loses its farthest entry.
// A max below 1 is a programming error and stops the program.
TableInsert InsertUpdateTopologyDistancePeerIDTable(std::string_view ref, const PeerID& id,
                                                    const std::vector<PeerID>& table, int max);

// Whether the ID would be taken: room in the table, or strictly nearer than its first entry.
bool IsCanUpdateTopologyDistancePeerIDTable(std::string_view ref, std::string_view id,
                                            const std::vector<PeerID>& table, int max);

// Removes the first entry equal to the ID; true when there was one.
bool RemovePeerIDFromTable(std::vector<PeerID>& table, std::string_view id);

}  // namespace tevrin::node::p2pv2
