// Runs the iterations of one loop on a fixed set of worker threads and the calling thread together.
// Built and owned by a component (the block chain engine checks a block's signatures on one); Run may be
// called from any thread, one loop at a time (a second caller waits for the first loop to end). The
// workers live from construction to destruction and sleep between loops.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tevrin::core::sys {

class ParallelFor {
  public:
    using Body = std::function<void(size_t index)>;

    // `threads` counts the caller: 1 runs every loop on the caller alone; 0 is taken as 1.
    explicit ParallelFor(size_t threads);
    ~ParallelFor();
    ParallelFor(const ParallelFor&) = delete;
    ParallelFor& operator=(const ParallelFor&) = delete;

    // Calls body(i) once for every i in [0, count), spread over the workers and the caller, and returns
    // when every call has returned. The body must not throw; calls for different i may run at once.
    void Run(size_t count, const Body& body);

    size_t Threads() const { return workers_.size() + 1; }

  private:
    void Work();
    // Takes indexes of the current loop below `count` and runs them until none is left; no lock.
    void Drain(const Body& body, size_t count);

    std::mutex run_mutex_;  // one loop at a time; taken before mutex_

    // The next index of the current loop to hand out: reset under mutex_ before a loop begins, then
    // taken by each caller of Drain without a lock.
    std::atomic<size_t> next_{0};

    std::mutex mutex_;              // guards every field below
    std::condition_variable wake_;  // a new loop or the end
    std::condition_variable done_;  // a worker left the current loop
    const Body* body_ = nullptr;    // the current loop's; null between loops
    size_t count_ = 0;
    uint64_t generation_ = 0;  // counts loops, so a worker joins each loop once
    size_t busy_ = 0;          // workers inside the current loop
    bool stopping_ = false;

    std::vector<std::thread> workers_;
};

}  // namespace tevrin::core::sys
