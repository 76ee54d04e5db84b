/*
 * Runs each task on its own thread and keeps an entry for it until someone joins that thread. A
 * task marks its entry done under mutex_; the next Spawn or Wait takes entries off the list under
 * that lock and joins them after releasing it.
 */
#include "core/sys/task_group.hpp"

#include <vector>

namespace tevrin::core::sys {

void TaskGroup::ReapLocked(std::list<std::shared_ptr<Entry>>& finished) {
    for (auto it = entries_.begin(); it != entries_.end();) {
        if ((*it)->done) {
            finished.push_back(*it);
            it = entries_.erase(it);
        } else {
            ++it;
        }
    }
}

bool TaskGroup::Spawn(std::function<void()> task) {
    std::list<std::shared_ptr<Entry>> finished;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (closed_) return false;
        ReapLocked(finished);
        auto entry = std::make_shared<Entry>();
        entries_.push_back(entry);
        // The lock is still held here, so a very short task cannot mark itself done before
        // entry->thread is assigned.
        entry->thread = std::thread([this, entry, task = std::move(task)] {
            task();
            std::lock_guard<std::mutex> done_lock(mutex_);
            entry->done = true;
        });
    }
    for (auto& entry : finished) entry->thread.join();
    return true;
}

void TaskGroup::Close() {
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
}

void TaskGroup::Wait() {
    for (;;) {
        std::list<std::shared_ptr<Entry>> all;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (entries_.empty()) return;
            // Joining happens without the lock because tasks need it to finish; the loop repeats
            // until no newly spawned entry is left.
            all.swap(entries_);
        }
        for (auto& entry : all) {
            if (entry->thread.joinable()) entry->thread.join();
        }
    }
}

size_t TaskGroup::Running() const {
    std::lock_guard<std::mutex> lock(mutex_);
    size_t running = 0;
    for (const auto& entry : entries_) running += entry->done ? 0 : 1;
    return running;
}

}  // namespace tevrin::core::sys
