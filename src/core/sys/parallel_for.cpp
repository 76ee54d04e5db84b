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

void ParallelFor::Drain(std::unique_lock<std::mutex>& lock, uint64_t generation) {
    // A worker that wakes late may find the next loop already begun: it takes only its own loop's work.
    while (generation_ == generation && next_ < count_) {
        const size_t index = next_++;
        const Body* body = body_;
        lock.unlock();
        (*body)(index);
        lock.lock();
    }
}

void ParallelFor::Work() {
    uint64_t seen = 0;
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return stopping_ || generation_ != seen; });
        if (stopping_) return;
        seen = generation_;
        ++busy_;
        Drain(lock, seen);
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
    std::unique_lock lock(mutex_);
    body_ = &body;
    count_ = count;
    next_ = 0;
    const uint64_t generation = ++generation_;
    wake_.notify_all();
    Drain(lock, generation);
    // Every index is handed out; wait for the workers still inside a call of this loop.
    done_.wait(lock, [&] { return busy_ == 0; });
    body_ = nullptr;
}

}  // namespace tevrin::core::sys
