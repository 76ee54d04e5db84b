/*
 * Tests how peer IDs are ranked by closeness to a reference ID and how a table kept nearest first
 * uses that ranking. IDs are compared byte by byte, each byte as a point on a ring of 256, and the
 * first unequal distance decides. Insertion uses the order to find a place and drop the farthest
 * entry, while admission applies a stricter test to a full table.
 */
#include "node/p2pv2/topology.hpp"

#include <gtest/gtest.h>

#include <initializer_list>

namespace tevrin::node::p2pv2 {
namespace {

// A 16-byte ID that starts with the given bytes, zeros after.
PeerID Id(std::initializer_list<uint8_t> head) {
    PeerID id(kPeerIDSize, '\0');
    size_t i = 0;
    for (uint8_t b : head) id[i++] = static_cast<char>(b);
    return id;
}

// With all bytes zero, a byte's distance is its own value up to 0x80 and 256 minus it above that:
// 0xFE is 2 away, 0xFD is 3.
const PeerID kOwn = Id({});

TEST(Topology, Distance) {
    // The shorter way round counts: 0x81 is 129 steps up from 0 but 127 down, and 0xFF reaches
    // 0x01 through zero in 2.
    EXPECT_EQ(RingDistance(0x00, 0x80), 128);
    EXPECT_EQ(RingDistance(0x00, 0x81), 127);
    EXPECT_EQ(RingDistance(0xFF, 0x01), 2);
    struct Case {
        PeerID ref, a, b;
        // 1 means a is nearer to ref, -1 that b is, 0 a tie. From 0x10, 0x0F is 1 away and 0x12 is
        // 2 away, so the result is 1.
        int want;
    } cases[] = {
        {kOwn, Id({0x01}), Id({0xFF}), 0},               // ring distance 1 each, rest equal
        {kOwn, Id({0x01, 0x05}), Id({0xFF, 0x03}), -1},  // the next byte decides
        {kOwn, Id({0x01, 0x02}), Id({0xFF, 0x03}), 1},
        {kOwn, Id({0x7F}), Id({0x81}), 0},
        {kOwn, Id({0x80}), Id({0x81}), -1},
        {Id({0x10}), Id({0x0F}), Id({0x12}), 1},
        {kOwn, PeerID("\x01", 1), PeerID("\xFF\x09", 2), 0},  // only the shortest length counts
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CompareTopologyDistanceForPeerID(c.ref, c.a, c.b), c.want)
            << int(uint8_t(c.a[0])) << " vs " << int(uint8_t(c.b[0]));
    }
}

TEST(Topology, OrderedInsert) {
    const std::vector<PeerID> full = {Id({1}), Id({2}), Id({3}), Id({4}), Id({5})};
    struct Case {
        const char* name;
        std::vector<PeerID> table;
        PeerID id;
        bool inserted;
        // Counted from 0, and -1 when the ID found no place.
        int position;
        std::vector<PeerID> want;
        // Either the entry pushed out of a full table or, when the ID is refused, that ID itself.
        std::optional<PeerID> dropped;
    } cases[] = {
        {"empty", {}, Id({9}), true, 0, {Id({9})}, std::nullopt},
        {"one, nearer", {Id({2})}, Id({1}), true, 0, {Id({1}), Id({2})}, std::nullopt},
        {"one, equally near goes behind",
         {Id({2})},
         Id({0xFE}),
         true,
         1,
         {Id({2}), Id({0xFE})},
         std::nullopt},
        {"longer, equally near goes in front",
         {Id({1}), Id({3})},
         Id({0xFD}),
         true,
         1,
         {Id({1}), Id({0xFD}), Id({3})},
         std::nullopt},
        {"longer, farthest", {Id({1}), Id({3})}, Id({9}), true, 2, {Id({1}), Id({3}), Id({9})}, std::nullopt},
        {"full, farther than all", full, Id({0x10}), false, -1, full, Id({0x10})},
        {"full, nearer drops the fifth",
         full,
         Id({0, 5}),
         true,
         0,
         {Id({0, 5}), Id({1}), Id({2}), Id({3}), Id({4})},
         Id({5})},
        {"full, between",
         full,
         Id({0xFD}),
         true,
         2,
         {Id({1}), Id({2}), Id({0xFD}), Id({3}), Id({4})},
         Id({5})},
    };
    for (const auto& c : cases) {
        // The result carries a new table; the one passed in is const here and stays as it was.
        TableInsert got = InsertUpdateTopologyDistancePeerIDTable(kOwn, c.id, c.table, 5);
        EXPECT_EQ(got.inserted, c.inserted) << c.name;
        EXPECT_EQ(got.position, c.position) << c.name;
        EXPECT_EQ(got.dropped, c.dropped) << c.name;
        // A caller keeps its own table when nothing was inserted.
        EXPECT_EQ(got.inserted ? got.table : c.table, c.want) << c.name;
    }
}

// A full table admits only an ID strictly nearer than its first entry, so 0xFF, which ties with 1,
// is refused. Insertion is looser: above, 0xFD at distance 3 still displaced the fifth entry of
// this same table.
TEST(Topology, AdmissionAndRemoval) {
    const std::vector<PeerID> full = {Id({1}), Id({2}), Id({3}), Id({4}), Id({5})};
    struct Case {
        const char* name;
        std::vector<PeerID> table;
        PeerID id;
        int max;
        bool want;
    } cases[] = {
        {"room left", {Id({1}), Id({2})}, Id({0x70}), 5, true},
        {"full, nearer than the nearest", full, Id({0, 1}), 5, true},
        {"full, nearer than the farthest only", full, Id({3}), 5, false},
        {"full, as near as the nearest", full, Id({0xFF}), 5, false},
        {"max below 1", {}, Id({1}), 0, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsCanUpdateTopologyDistancePeerIDTable(kOwn, c.id, c.table, c.max), c.want) << c.name;
    }

    // Removal works in place, takes out just the first match and keeps the order of the rest.
    std::vector<PeerID> table = {Id({1}), Id({2}), Id({1})};
    EXPECT_TRUE(RemovePeerIDFromTable(table, Id({1})));
    EXPECT_EQ(table, (std::vector<PeerID>{Id({2}), Id({1})}));
    EXPECT_FALSE(RemovePeerIDFromTable(table, Id({7})));
    EXPECT_EQ(table.size(), 2u);
}

// Admission answers false for a size below 1, but insertion ends the process, so its callers must
// pass at least 1.
TEST(TopologyDeathTest, TableSizeBelowOne) {
    EXPECT_DEATH(InsertUpdateTopologyDistancePeerIDTable(kOwn, Id({1}), {}, 0), "tablesize cannot be 0.");
}

}  // namespace
}  // namespace tevrin::node::p2pv2
