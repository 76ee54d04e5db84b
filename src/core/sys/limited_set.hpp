// A thread-safe set that holds at most a fixed number of keys: an addition that would pass the limit
// gives up the oldest other key. Used for the peers' knowledge of blocks and transactions; any thread.
#pragma once

#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_set>

namespace tevrin::core::sys {

class LimitedSet {
  public:
    explicit LimitedSet(size_t limit) : limit_(limit == 0 ? 1 : limit) {}

    // True when the key was not there (it is then added); atomic per key.
    bool Add(const std::string& key) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!keys_.insert(key).second) return false;
        order_.push_back(key);
        while (keys_.size() > limit_) {
            keys_.erase(order_.front());
            order_.pop_front();
        }
        return true;
    }

    bool Contains(const std::string& key) const {
        std::lock_guard<std::mutex> lock(mutex_);
        return keys_.count(key) != 0;
    }

    size_t Size() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return keys_.size();
    }

  private:
    const size_t limit_;
    mutable std::mutex mutex_;  // guards keys_, order_
    std::unordered_set<std::string> keys_;
    std::deque<std::string> order_;  // the keys in order of addition
};

}  // namespace tevrin::core::sys
