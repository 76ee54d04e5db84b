/*
 * Ranks node IDs by ring distance to a reference ID and keeps bounded tables of them, nearest
 * first. The first byte whose distances differ decides a comparison. The insert relies on the
 * table already being sorted for the same reference, because it searches only from the far end. It
 * works on a copy and leaves the caller's table as it was, while removal edits the table in place.
 */
#include "node/p2pv2/topology.hpp"

#include <algorithm>
#include <cstdlib>

#include "core/sys/output.hpp"

namespace tevrin::node::p2pv2 {

int RingDistance(uint8_t x, uint8_t y) {
    // Takes the shorter way round: 250 and 5 differ by 245, so their distance is 256 - 245 = 11.
    int d = std::abs(int{x} - int{y});
    return d <= 128 ? d : 256 - d;
}

int CompareTopologyDistanceForPeerID(std::string_view ref, std::string_view a, std::string_view b) {
    size_t n = std::min({ref.size(), a.size(), b.size()});
    for (size_t i = 0; i < n; ++i) {
        int da = RingDistance(static_cast<uint8_t>(ref[i]), static_cast<uint8_t>(a[i]));
        int db = RingDistance(static_cast<uint8_t>(ref[i]), static_cast<uint8_t>(b[i]));
        if (da < db) return 1;
        if (db < da) return -1;
    }
    return 0;
}

TableInsert InsertUpdateTopologyDistancePeerIDTable(std::string_view ref, const PeerID& id,
                                                    const std::vector<PeerID>& table, int max) {
    if (max < 1) core::sys::Fatal("tablesize cannot be 0.");
    TableInsert result;
    result.table = table;
    size_t p = table.size();
    if (table.size() == 1) {
        // With a single entry, a tie puts the new ID behind it, at position 1.
        p = CompareTopologyDistanceForPeerID(ref, id, table[0]) == 1 ? 0 : 1;
    } else {
        // Entries at the new ID's distance end up behind it.
        while (p > 0 && CompareTopologyDistanceForPeerID(ref, table[p - 1], id) != 1) --p;
    }
    result.table.insert(result.table.begin() + static_cast<std::ptrdiff_t>(p), id);
    result.inserted = true;
    result.position = static_cast<int>(p);
    if (result.table.size() > static_cast<size_t>(max)) {
        result.dropped = result.table.back();
        result.table.pop_back();
        // The new ID itself fell off: the old table is handed back and `dropped` still names the
        // ID.
        if (*result.dropped == id) {
            result.inserted = false;
            result.position = -1;
            result.table = table;
        }
    }
    return result;
}

bool IsCanUpdateTopologyDistancePeerIDTable(std::string_view ref, std::string_view id,
                                            const std::vector<PeerID>& table, int max) {
    // Unlike the insert, this answers a max below 1 with false and does not stop the program.
    if (max < 1) return false;
    if (table.size() < static_cast<size_t>(max)) return true;
    return CompareTopologyDistanceForPeerID(ref, id, table.front()) == 1;
}

bool RemovePeerIDFromTable(std::vector<PeerID>& table, std::string_view id) {
    auto it = std::find(table.begin(), table.end(), id);
    if (it == table.end()) return false;
    table.erase(it);
    return true;
}

}  // namespace tevrin::node::p2pv2
