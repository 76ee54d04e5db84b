#include "core/sys/parallel_for.hpp"

namespace tevrin::core::sys {

ParallelFor::ParallelFor(size_t threads) {
    const size_t workers = threads > 1 ? threads - 1 : 0;
    workers_.reserve(workers);
    for (size_t i = 0; i < workers; ++i) workers_.emplace_back([this] { Work(); });
}

ParallelFor::~ParallelFor() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& worker : workers_) worker.join();
}

void ParallelFor::Drain(const Body& body, size_t count) {
    for (size_t index = next_.fetch_add(1, std::memory_order_relaxed); index < count;
         index = next_.fetch_add(1, std::memory_order_relaxed)) {
        body(index);
    }
}

void ParallelFor::Work() {
    uint64_t seen = 0;
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return stopping_ || generation_ != seen; });
        if (stopping_) return;
        seen = generation_;
        // Taken with busy_ under the lock, so Run cannot end this loop and begin the next while this
        // worker still hands out indexes. A worker that wakes after its loop ended finds no body.
        const Body* body = body_;
        const size_t count = count_;
        ++busy_;
        lock.unlock();
        if (body != nullptr) Drain(*body, count);
        lock.lock();
        if (--busy_ == 0) done_.notify_all();
    }
}

void ParallelFor::Run(size_t count, const Body& body) {
    if (count == 0) return;
    if (workers_.empty() || count == 1) {
        for (size_t i = 0; i < count; ++i) body(i);
        return;
    }
    std::lock_guard run(run_mutex_);
    {
        std::lock_guard lock(mutex_);
        body_ = &body;
        count_ = count;
        next_.store(0, std::memory_order_relaxed);
        ++generation_;
    }
    wake_.notify_all();
    Drain(body, count);
    // Every index is handed out; wait for the workers still inside a call of this loop.
    std::unique_lock lock(mutex_);
    done_.wait(lock, [&] { return busy_ == 0; });
    body_ = nullptr;
    count_ = 0;
}

}  // namespace tevrin::core::sys
