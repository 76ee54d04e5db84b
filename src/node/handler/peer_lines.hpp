// How much one peer's messages may make this node print. Each peer has a bucket of printed messages
// that fills at a fixed rate up to a burst; a message beyond it is left out and counted, and the count
// is printed in one line before the peer's next printed message, or when the peer goes. A peer whose
// messages keep being left out is disconnected.
// PeerLines is owned by the data handlers; PeerVoice lives for one handler call. Any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/interfaces/p2p.hpp"
#include "core/sys/output.hpp"
#include "core/sys/token_bucket.hpp"

namespace tevrin::node::handler {

struct PeerLinesTuning {
    uint32_t burst = 100;        // messages printed at once at most
    double per_second = 10;      // messages a second after the burst
    uint32_t drop_after = 1000;  // messages left out in a row before the peer is disconnected
    std::function<std::chrono::steady_clock::time_point()> now;  // the steady clock unless a test sets one
};

class PeerLines {
  public:
    explicit PeerLines(PeerLinesTuning tuning);
    PeerLines(const PeerLines&) = delete;
    PeerLines& operator=(const PeerLines&) = delete;

    // True when one more message about the peer may be printed; otherwise the message is counted.
    bool Allow(const core::interfaces::PeerPtr& peer);
    // The peer is gone: the count of what was left out of it is printed, if any.
    void Gone(const core::interfaces::PeerPtr& peer);

  private:
    using Clock = std::chrono::steady_clock;
    struct Entry {
        core::sys::TokenBucket tokens;
        uint64_t left_out = 0;  // since the last message printed
        std::string name;       // the peer's description, kept for the count line
    };
    using PeerKey = std::weak_ptr<core::interfaces::P2PMsgPeer>;

    Clock::time_point Now() const;

    const PeerLinesTuning tuning_;
    std::mutex mutex_;  // guards entries_
    std::map<PeerKey, Entry, std::owner_less<PeerKey>> entries_;
};

// The line that says how many messages about a peer were left out.
std::string LeftOutLine(std::string_view peer, uint64_t count);

// What one handler call prints about one peer: all of its parts, or none, as the peer's budget allows
// when the first part comes (so that a line printed in parts is never cut).
class PeerVoice {
  public:
    PeerVoice(PeerLines& lines, core::interfaces::PeerPtr peer) : lines_(lines), peer_(std::move(peer)) {}

    void Print(std::string_view text) {
        if (Allowed()) core::sys::Print(text);
    }
    void PrintLine(std::string_view text) {
        if (Allowed()) core::sys::PrintLine(text);
    }
    template <typename... Args>
    void Printf(std::string_view format, const Args&... args) {
        if (Allowed()) core::sys::Printf(format, args...);
    }

  private:
    bool Allowed() {
        if (!allowed_) allowed_ = lines_.Allow(peer_);
        return *allowed_;
    }

    PeerLines& lines_;
    const core::interfaces::PeerPtr peer_;
    std::optional<bool> allowed_;
};

}  // namespace tevrin::node::handler
