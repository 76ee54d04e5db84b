// A set of owned threads for tasks that may wait long (a dial, a test of a peer), so that their owner
// can wait for all of them before it goes away. Finished threads are joined on the next Spawn.
// Any thread may Spawn; Wait is called by the owner, never from one of the group's own tasks.
#pragma once

#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

namespace tevrin::core::sys {

class TaskGroup {
  public:
    TaskGroup() = default;
    ~TaskGroup() { Wait(); }
    TaskGroup(const TaskGroup&) = delete;
    TaskGroup& operator=(const TaskGroup&) = delete;

    // Runs the task on a new thread; false (and the task is not run) after Close.
    bool Spawn(std::function<void()> task);

    // Refuses new tasks from now on.
    void Close();

    // Joins every thread, including those spawned while waiting.
    void Wait();

    // Threads not yet finished.
    size_t Running() const;

  private:
    struct Entry {
        std::thread thread;
        bool done = false;  // guarded by mutex_
    };
    void ReapLocked(std::list<std::shared_ptr<Entry>>& finished);

    mutable std::mutex mutex_;  // guards entries_, closed_, Entry::done
    std::list<std::shared_ptr<Entry>> entries_;
    bool closed_ = false;
};

}  // namespace tevrin::core::sys
