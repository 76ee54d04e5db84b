// A one-to-many event feed: Send hands the value to every subscribed channel and returns only when
// each has taken it (a full subscriber channel makes Send wait). Subscribe and Send may be called from
// any thread; a channel closed by its subscriber is dropped at the next Send.
//
// The rule that keeps senders and subscribers free of deadlocks: a sender may hold its own lock while
// it sends (so that events keep the order of the changes they report), but then
// - the sender's read paths that subscribers use after an event (a state getter, validations) must not
//   take that lock, and the sender must never call those paths while it holds the lock itself;
// - the task that receives from a subscribed channel must never call an operation that takes the lock
//   the sender holds while sending: the sender may be waiting on that very channel.
// Receive, then read freely; hand writes that need the sender's lock to another task.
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
