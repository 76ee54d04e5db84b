/*
 * Chooses one connection to close by marking the kept candidates, counting connections per source
 * and then scanning the unmarked ones for the best to close. All three steps share the candidates'
 * indices, and the caller gets back only a key. Closing the connection is left to the caller.
 */
#include "node/p2pv2/eviction.hpp"

#include <algorithm>
#include <map>
#include <tuple>

namespace tevrin::node::p2pv2 {

namespace {

constexpr size_t kIPv4MappedPrefix = 12;  // bytes before the IPv4 address in an IPv4-mapped one
constexpr size_t kIPv4GroupBytes = 3;     // a /24
constexpr size_t kIPv6GroupBytes = 6;     // a /48

bool IsIPv4Mapped(const std::array<uint8_t, 16>& ip) {
    for (size_t i = 0; i < 10; ++i) {
        if (ip[i] != 0) return false;
    }
    return ip[10] == 0xFF && ip[11] == 0xFF;
}

}  // namespace

std::array<uint8_t, 16> SourceGroup(const std::array<uint8_t, 16>& ip) {
    std::array<uint8_t, 16> group{};
    const size_t keep = IsIPv4Mapped(ip) ? kIPv4MappedPrefix + kIPv4GroupBytes : kIPv6GroupBytes;
    std::copy(ip.begin(), ip.begin() + keep, group.begin());
    return group;
}

std::optional<uint64_t> ChooseEviction(const std::vector<EvictionCandidate>& candidates,
                                       const EvictionRules& rules) {
    std::vector<bool> kept(candidates.size(), false);
    for (size_t i = 0; i < candidates.size(); ++i) kept[i] = candidates[i].boot_node;

    // Keeps the first `count` candidates in the order, among those the filter admits.
    auto keep_first = [&](size_t count, auto admits, auto before) {
        std::vector<size_t> order;
        for (size_t i = 0; i < candidates.size(); ++i) {
            if (admits(candidates[i])) order.push_back(i);
        }
        std::sort(order.begin(), order.end(),
                  [&](size_t a, size_t b) { return before(candidates[a], candidates[b]); });
        // A candidate that is already kept still uses up one of the count, so the protections may
        // overlap and keep fewer connections than their sum.
        for (size_t n = 0; n < order.size() && n < count; ++n) kept[order[n]] = true;
    };
    keep_first(
        rules.protect_longest_serving, [](const EvictionCandidate& c) { return c.introduced; },
        [](const EvictionCandidate& a, const EvictionCandidate& b) { return a.opened < b.opened; });
    keep_first(
        rules.protect_block_deliverers, [](const EvictionCandidate& c) { return c.blocks_delivered > 0; },
        [](const EvictionCandidate& a, const EvictionCandidate& b) {
            // The swapped sides sort deliveries downwards and opening times upwards: 5 blocks come
            // before 3, and of two peers with 5 the older comes first.
            return std::tie(b.blocks_delivered, a.opened) < std::tie(a.blocks_delivered, b.opened);
        });

    // Shares are counted over every candidate, kept ones included.
    std::map<std::array<uint8_t, 16>, size_t> per_group, per_address;
    // Must run before the scan: sooner looks up only sources counted here, so its [] finds an
    // entry and does not add an empty one.
    for (const EvictionCandidate& c : candidates) {
        ++per_group[SourceGroup(c.ip)];
        ++per_address[c.ip];
    }
    // True when a is the better one to close.
    auto sooner = [&](const EvictionCandidate& a, const EvictionCandidate& b) {
        // Each test decides only when those before it tie. Between two introduced peers, one from
        // a group of 4 goes before one from a group of 2, whatever their ages.
        if (a.introduced != b.introduced) return !a.introduced;
        const size_t group_a = per_group[SourceGroup(a.ip)], group_b = per_group[SourceGroup(b.ip)];
        if (group_a != group_b) return group_a > group_b;
        const size_t address_a = per_address[a.ip], address_b = per_address[b.ip];
        if (address_a != address_b) return address_a > address_b;
        return a.introduced ? a.opened > b.opened : a.opened < b.opened;
    };
    std::optional<size_t> chosen;
    for (size_t i = 0; i < candidates.size(); ++i) {
        if (kept[i]) continue;
        // The comparison is strict, so of two equal candidates the earlier in the list is chosen.
        if (!chosen || sooner(candidates[i], candidates[*chosen])) chosen = i;
    }
    if (!chosen) return std::nullopt;
    return candidates[*chosen].key;
}

}  // namespace tevrin::node::p2pv2
