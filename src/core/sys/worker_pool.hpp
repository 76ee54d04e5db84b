// A fixed set of worker threads fed by a bounded queue of tasks.
// Built by a component that owns it (the peer network handles its frames on one); any thread may
// submit. A task must not submit to its own pool with Submit, which could wait for itself.
#pragma once

#include <cstddef>
#include <functional>
#include <thread>
#include <vector>

#include "core/sys/channel.hpp"

namespace tevrin::core::sys {

class WorkerPool {
  public:
    using Task = std::function<void()>;

    WorkerPool(size_t threads, size_t queue_capacity);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Queues the task, waiting while the queue is full; false once the pool is stopped.
    bool Submit(Task task);
    // Queues the task only when there is room right now; false when full or stopped.
    bool TrySubmit(Task task);

    // Refuses new tasks, runs those already queued, then joins the workers; idempotent.
    void Stop();

    size_t Queued() const { return queue_.Size(); }

  private:
    Channel<Task> queue_;
    std::vector<std::thread> workers_;
};

}  // namespace tevrin::core::sys
