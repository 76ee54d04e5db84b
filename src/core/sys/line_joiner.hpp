// Joins the pieces of output lines that threads print in parts, so that every line reaches the output
// whole and no other thread's text lands inside it. A text without a line end is held for its thread
// and written together with the rest of its line, the next text of the same thread that ends it. A
// piece whose rest does not come within the hold bound is written on its own (a waiting reader sees it);
// should another thread write before the rest comes, a line end goes first. The characters written are
// exactly those given; only line ends are added, and only between two threads' texts.
//
// The process-wide one behind core/sys/output.hpp is used by every thread; the caller gives the time,
// so tests drive one directly. All calls are serialised by the joiner's lock, under which the sink runs.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace tevrin::core::sys {

class LineJoiner {
  public:
    using Clock = std::chrono::steady_clock;
    // Tells printing threads apart; never given to two threads (a thread id may be given again once its
    // thread has ended, and the new thread must not continue the old one's piece).
    using Writer = uint64_t;
    // Writes the bytes at once (and flushes); runs under the joiner's lock, never calls back.
    using Sink = std::function<void(std::string_view bytes)>;

    LineJoiner(Sink sink, Clock::duration hold);

    // Text printed by `thread`, followed by a line end when `end_line`. Gives the bound of a piece that
    // this call left held, so that whoever writes expired pieces knows when to come back.
    std::optional<Clock::time_point> Write(Writer thread, std::string_view text, bool end_line,
                                           Clock::time_point now);
    // Writes every held piece whose bound has passed, each on its own, in the order they were begun.
    // Gives the earliest bound of the pieces still held, if any.
    std::optional<Clock::time_point> WriteExpired(Clock::time_point now);
    // Writes every held piece now, in the order they were begun, as though its bound had passed.
    void Flush();
    // Flush, then ends an open line: for the end of the process. When `then` is given it runs under the
    // same lock afterwards, so that nothing else is written between.
    void Finish(const std::function<void()>& then = nullptr);

  private:
    struct Held {
        std::string text;
        Clock::time_point bound;  // when it is written alone
        uint64_t begun = 0;       // order among the pieces
    };

    // Writes text of `thread`, first ending the open line of another thread.
    void Emit(Writer thread, std::string_view text);
    // Writes the held pieces `due` accepts, in the order they were begun, and drops them.
    void EmitHeld(const std::function<bool(const Held&)>& due);

    const Sink sink_;
    const Clock::duration hold_;

    std::mutex mutex_;  // guards held_, pieces_begun_, open_line_ and line_, and serialises the sink
    std::map<Writer, Held> held_;
    uint64_t pieces_begun_ = 0;
    std::optional<Writer> open_line_;  // whose text the output ends with, when not a line end
    std::string line_;  // Write's text being cut, kept between calls so that a whole line allocates nothing
};

}  // namespace tevrin::core::sys
