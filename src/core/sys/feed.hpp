// A one-to-many event feed: Send hands the value to every subscribed channel and returns only when
// each has taken it (a full subscriber channel makes Send wait).
//
// Rule for subscribers: the task that receives from a subscribed channel must never call back into an
// operation that the sender holds its lock for while it sends (the sender could be waiting on that very
// channel). Receive, then work on your own thread, or take only locks the sender does not hold.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "core/sys/channel.hpp"

namespace tevrin::core::sys {

template <typename T>
class Feed {
public:
    void Subscribe(std::shared_ptr<Channel<T>> channel) {
        std::lock_guard<std::mutex> lock(mutex_);
        subscribers_.push_back(std::move(channel));
    }

    // Gives the number of subscribers that took the value; closed channels are dropped.
    size_t Send(const T& value) {
        std::vector<std::shared_ptr<Channel<T>>> targets;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            targets = subscribers_;
        }
        size_t taken = 0;
        bool dropped = false;
        for (const auto& channel : targets) {
            if (channel->Send(value)) {
                ++taken;
            } else {
                dropped = true;
            }
        }
        if (dropped) {
            std::lock_guard<std::mutex> lock(mutex_);
            std::erase_if(subscribers_, [](const auto& c) { return c->Closed(); });
        }
        return taken;
    }

    size_t SubscriberCount() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return subscribers_.size();
    }

private:
    mutable std::mutex mutex_;  // guards subscribers_
    std::vector<std::shared_ptr<Channel<T>>> subscribers_;
};

}  // namespace tevrin::core::sys
