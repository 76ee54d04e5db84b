#include "core/sys/line_joiner.hpp"

#include <algorithm>
#include <utility>
#include <vector>

namespace tevrin::core::sys {

LineJoiner::LineJoiner(Sink sink, Clock::duration hold) : sink_(std::move(sink)), hold_(hold) {}

std::optional<LineJoiner::Clock::time_point> LineJoiner::Write(Writer thread, std::string_view text,
                                                               bool end_line, Clock::time_point now) {
    std::lock_guard lock(mutex_);
    std::string& line = line_;
    line.clear();
    std::optional<Clock::time_point> bound;
    uint64_t begun = 0;
    if (auto held = held_.find(thread); held != held_.end()) {
        line.swap(held->second.text);
        bound = held->second.bound;  // the rest does not extend the bound
        begun = held->second.begun;
        held_.erase(held);
    }
    line.append(text);
    if (end_line) line.push_back('\n');

    // Whole lines go out now; so does a piece that continues this thread's own open line.
    const size_t cut = line.rfind('\n') + 1;  // 0 without a line end
    size_t written = 0;
    if (cut > 0 || open_line_ == thread) {
        written = open_line_ == thread && cut == 0 ? line.size() : cut;
        Emit(thread, std::string_view(line).substr(0, written));
    }
    if (written == line.size()) return std::nullopt;
    if (!bound || cut > 0) {
        bound = now + hold_;
        begun = ++pieces_begun_;
    }
    held_[thread] = Held{line.substr(written), *bound, begun};
    return bound;
}

std::optional<LineJoiner::Clock::time_point> LineJoiner::WriteExpired(Clock::time_point now) {
    std::lock_guard lock(mutex_);
    EmitHeld([now](const Held& held) { return held.bound <= now; });
    std::optional<Clock::time_point> next;
    for (const auto& [thread, held] : held_) {
        if (!next || held.bound < *next) next = held.bound;
    }
    return next;
}

void LineJoiner::Flush() {
    std::lock_guard lock(mutex_);
    EmitHeld([](const Held&) { return true; });
}

void LineJoiner::Finish(const std::function<void()>& then) {
    std::lock_guard lock(mutex_);
    EmitHeld([](const Held&) { return true; });
    if (open_line_) {
        sink_("\n");
        open_line_.reset();
    }
    if (then) then();
}

void LineJoiner::EmitHeld(const std::function<bool(const Held&)>& due) {
    std::vector<std::pair<uint64_t, Writer>> order;
    for (const auto& [thread, held] : held_) {
        if (due(held)) order.emplace_back(held.begun, thread);
    }
    std::sort(order.begin(), order.end());
    for (const auto& [begun, thread] : order) {
        auto it = held_.find(thread);
        Emit(thread, it->second.text);
        held_.erase(it);
    }
}

void LineJoiner::Emit(Writer thread, std::string_view text) {
    if (text.empty()) return;
    if (open_line_ && *open_line_ != thread) {
        sink_(std::string(1, '\n').append(text));  // rare: another thread's line is open
    } else {
        sink_(text);
    }
    if (text.back() == '\n') {
        open_line_.reset();
    } else {
        open_line_ = thread;
    }
}

}  // namespace tevrin::core::sys
