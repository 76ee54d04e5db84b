/*
 * Spends or withholds a token for each message about a peer and keeps the tally of those withheld,
 * all under one mutex. Allow makes a peer's entry on first use; Gone removes it, and a sweep in
 * Allow removes entries whose peer object no longer exists. Both gather their lines under the lock
 * and print them after it, so slow output does not hold up other threads.
 */
#include "node/handler/peer_lines.hpp"

#include <algorithm>
#include <vector>

namespace tevrin::node::handler {

std::string LeftOutLine(std::string_view peer, uint64_t count) {
    return core::sys::Sprintf("[Peer] %d messages about peer \"%s\" left out.", count, std::string(peer));
}

PeerLines::PeerLines(PeerLinesTuning tuning) : tuning_(std::move(tuning)) {}

PeerLines::Clock::time_point PeerLines::Now() const { return tuning_.now ? tuning_.now() : Clock::now(); }

bool PeerLines::Allow(const core::interfaces::PeerPtr& peer) {
    const Clock::time_point now = Now();
    std::vector<std::string> lines;  // printed once the lock is released
    bool allowed = false;
    bool drop = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = entries_.find(PeerKey(peer));
        if (it == entries_.end()) {
            // Peers that went without a notice leave expired keys; they go when a new peer comes.
            for (auto old = entries_.begin(); old != entries_.end();) {
                // Keys are ordered by owner, not by address, so an expired key keeps its place in
                // the map and can still be erased.
                if (!old->first.expired()) {
                    ++old;
                    continue;
                }
                if (old->second.left_out > 0)
                    lines.push_back(LeftOutLine(old->second.name, old->second.left_out));
                old = entries_.erase(old);
            }
            it = entries_
                     .emplace(PeerKey(peer),
                              Entry{core::sys::TokenBucket(tuning_.burst, tuning_.per_second, now), 0, {}})
                     .first;
        }
        Entry& entry = it->second;
        if (entry.tokens.Refill(now) >= 1) {
            entry.tokens.Take(1);
            if (entry.left_out > 0) lines.push_back(LeftOutLine(entry.name, entry.left_out));
            entry.left_out = 0;
            allowed = true;
        } else {
            // The name is taken once per run of left-out messages, while the peer is at hand; the
            // sweep prints it when the peer object no longer exists.
            if (entry.left_out++ == 0) entry.name = peer->Describe();
            // With drop_after at 1000, the 1001st message left out in a row sets drop.
            if (entry.left_out > tuning_.drop_after) {
                drop = true;
                lines.push_back(LeftOutLine(entry.name, entry.left_out));
                entry.left_out = 0;
            }
        }
    }
    for (const std::string& line : lines) core::sys::PrintLine(line);
    if (drop) peer->Disconnect();  // it keeps flooding past what is printed for it
    return allowed;
}

void PeerLines::Gone(const core::interfaces::PeerPtr& peer) {
    std::optional<std::string> line;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = entries_.find(PeerKey(peer));
        if (it == entries_.end()) return;
        if (it->second.left_out > 0) line = LeftOutLine(it->second.name, it->second.left_out);
        entries_.erase(it);
    }
    if (line) core::sys::PrintLine(*line);
}

}  // namespace tevrin::node::handler
