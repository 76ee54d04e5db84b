/*
 * Starts threads that each loop on one shared channel, where submitting sends a task and closing
 * the channel lets those loops end.
 */
#include "core/sys/worker_pool.hpp"

namespace tevrin::core::sys {

WorkerPool::WorkerPool(size_t threads, size_t queue_capacity) : queue_(queue_capacity) {
    if (threads == 0) threads = 1;
    workers_.reserve(threads);
    for (size_t i = 0; i < threads; ++i) {
        workers_.emplace_back([this] {
            while (std::optional<Task> task = queue_.Receive()) (*task)();
        });
    }
}

WorkerPool::~WorkerPool() { Stop(); }

bool WorkerPool::Submit(Task task) { return queue_.Send(std::move(task)); }

bool WorkerPool::TrySubmit(Task task) { return queue_.TrySend(std::move(task)); }

void WorkerPool::Stop() {
    queue_.Close();
    for (auto& worker : workers_) {
        // A task that calls Stop skips its own thread, which cannot join itself.
        if (worker.joinable() && worker.get_id() != std::this_thread::get_id()) worker.join();
    }
}

}  // namespace tevrin::core::sys
