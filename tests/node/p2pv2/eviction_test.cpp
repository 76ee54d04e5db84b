/*
 * Runs ChooseEviction and SourceGroup on hand-made peers, without sockets or a running node. A
 * table of cases is turned into EvictionCandidate values, and the key picked for removal is
 * compared with the expected one. The cases fix an order of precedence: protected peers drop out
 * first, then peers that have not introduced themselves go before introduced ones, and only then
 * do the size of the source group and the age decide.
 */
#include "node/p2pv2/eviction.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tevrin::node::p2pv2 {
namespace {

using Clock = std::chrono::steady_clock;

// An IPv4 address in its IPv4-mapped IPv6 form, ::ffff:a.b.c.d, so that both families fit the same
// 16 bytes.
std::array<uint8_t, 16> V4(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
    return {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, a, b, c, d};
}
// The sixth byte is the last one of the /48 prefix, so equal `sixth` means one group: V6(1, 1) and
// V6(1, 2) share 2001:db8:1::/48, while V6(2, 1) lies outside it.
std::array<uint8_t, 16> V6(uint8_t sixth, uint8_t last) {
    return {0x20, 0x01, 0x0d, 0xb8, 0, sixth, 0, 0, 0, 0, 0, 0, 0, 0, 0, last};
}

struct Conn {
    uint64_t key;
    std::array<uint8_t, 16> ip;
    int opened;  // seconds after the start
    bool introduced = true;
    uint64_t blocks = 0;
    bool boot = false;
};

TEST(Eviction, ChoosesFromTheBiggestSourceAndKeepsTheUsefulPeers) {
    struct Case {
        const char* name;
        std::vector<Conn> conns;
        // In the order used below: how many of the longest-serving peers to keep, then how many of
        // the top block deliverers.
        EvictionRules rules;
        std::optional<uint64_t> want;
    };
    // Keys are numbered so that a wrong rule gives another answer. With rules {0, 2} and blocks 0,
    // 5 and 9, keys 2 and 3 are kept and 1 goes, although it is the oldest. With no blocks at all
    // the same rules protect nobody, and the newest, key 2, goes.
    const Case cases[] = {
        {"nothing to choose from", {}, {}, std::nullopt},
        {"the biggest /24 group first, then its newest introduced peer",
         {{1, V4(10, 0, 0, 1), 0}, {2, V4(10, 0, 1, 1), 1}, {3, V4(10, 0, 1, 2), 3}, {4, V4(10, 0, 1, 3), 2}},
         {},
         3},
        {"within the group the busiest address",
         {{1, V4(10, 0, 0, 2), 9}, {2, V4(10, 0, 0, 1), 1}, {3, V4(10, 0, 0, 1), 2}, {4, V4(10, 0, 0, 1), 0}},
         {},
         3},
        {"one that never introduced itself before an introduced one, the oldest such",
         {{1, V4(10, 0, 0, 1), 5}, {2, V4(10, 0, 0, 1), 3, false}, {3, V4(10, 0, 0, 1), 1, false}},
         {},
         3},
        {"one not introduced goes before the peers of a bigger group",
         {{1, V4(10, 0, 0, 1), 1},
          {2, V4(10, 0, 0, 2), 2},
          {6, V4(10, 0, 0, 3), 5},
          {3, V4(192, 168, 0, 1), 3, false},
          {4, V4(172, 16, 0, 1), 0, false},
          {5, V4(172, 16, 0, 2), 4, false}},
         {},
         4},
        {"the longest-serving peers are kept even in the biggest group",
         {{1, V4(10, 0, 0, 1), 1}, {2, V4(10, 0, 0, 2), 2}, {3, V4(192, 168, 0, 1), 3}},
         {2, 0},
         3},
        {"the peers that delivered most blocks are kept",
         {{1, V4(10, 0, 0, 1), 1, true, 0},
          {2, V4(10, 0, 0, 1), 2, true, 5},
          {3, V4(10, 0, 0, 1), 3, true, 9}},
         {0, 2},
         1},
        {"a peer that delivered nothing is not kept as a deliverer",
         {{1, V4(10, 0, 0, 1), 1}, {2, V4(10, 0, 0, 1), 2}},
         {0, 2},
         2},
        {"boot node addresses are kept",
         {{1, V4(10, 0, 0, 1), 1, true, 0, true},
          {2, V4(10, 0, 0, 1), 2, true, 0, true},
          {3, V4(9, 9, 9, 9), 3}},
         {},
         3},
        {"everyone kept: no room", {{1, V4(10, 0, 0, 1), 1, true, 0, true}}, {}, std::nullopt},
        {"an IPv6 /48 is one group",
         {{1, V6(1, 1), 1}, {2, V6(1, 2), 2}, {3, V4(10, 0, 0, 1), 3}, {4, V6(2, 1), 4}},
         {},
         2},
    };
    const Clock::time_point start = Clock::now();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<EvictionCandidate> candidates;
        for (const Conn& conn : c.conns) {
            candidates.push_back(EvictionCandidate{conn.key, conn.ip,
                                                   start + std::chrono::seconds(conn.opened), conn.introduced,
                                                   conn.blocks, conn.boot});
        }
        // Both sides are optional, so a case that wants nullopt fails if any peer is chosen.
        EXPECT_EQ(ChooseEviction(candidates, c.rules), c.want);
    }
}

TEST(Eviction, SourceGroups) {
    EXPECT_EQ(SourceGroup(V4(10, 1, 2, 3)), SourceGroup(V4(10, 1, 2, 200)));
    EXPECT_NE(SourceGroup(V4(10, 1, 2, 3)), SourceGroup(V4(10, 1, 3, 3)));
    EXPECT_EQ(SourceGroup(V6(7, 1)), SourceGroup(V6(7, 99)));
    EXPECT_NE(SourceGroup(V6(7, 1)), SourceGroup(V6(8, 1)));
}

}  // namespace
}  // namespace tevrin::node::p2pv2
