// What waits to go out on one connection of the peer network: whole frames (and the bare answers of
// probe and find-nodes questions) in order, bounded in bytes, and the one thread that writes them.
// Built by the peer when its connection is attached; any thread may push, and a push never waits for
// the socket. The thread starts with the first push and is joined by Close, which the connection's
// reader calls when the connection ends.
#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "core/sys/bytes.hpp"
#include "core/sys/error.hpp"
#include "core/sys/net/conn.hpp"

namespace tevrin::node::p2pv2 {

class Outbox {
  public:
    // `max_bytes`: what may wait at once; `max_wait`: how long a write may wait before it is on the wire.
    Outbox(core::sys::net::ConnPtr conn, size_t max_bytes, core::sys::net::Clock::duration max_wait);
    ~Outbox();
    Outbox(const Outbox&) = delete;
    Outbox& operator=(const Outbox&) = delete;

    // Queues the bytes to be written whole; with `close_after` the connection is shut down once they are
    // out. Fails when the outbox is closed or the bytes would pass its limit: the peer does not read, and
    // the caller drops it.
    [[nodiscard]] core::sys::Error Push(std::shared_ptr<const core::sys::Bytes> bytes,
                                        bool close_after = false);

    // Takes nothing more, drops what waits and joins the writing thread. The connection must be shut
    // down first, so that a write in progress ends. Idempotent.
    void Close();

  private:
    struct Entry {
        std::shared_ptr<const core::sys::Bytes> bytes;
        core::sys::net::Deadline deadline;
        bool close_after;
    };
    void Run();

    const core::sys::net::ConnPtr conn_;
    const size_t max_bytes_;
    const core::sys::net::Clock::duration max_wait_;

    std::mutex mutex_;  // guards queue_, bytes_, closed_ and the start of writer_
    std::condition_variable wake_;
    std::deque<Entry> queue_;
    size_t bytes_ = 0;  // of the entries queued or being written
    bool closed_ = false;
    std::thread writer_;
};

}  // namespace tevrin::node::p2pv2
