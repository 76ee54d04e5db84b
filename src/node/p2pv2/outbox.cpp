/*
 * Separates sending from the socket: Push stamps each entry with a deadline and queues it, and the
 * thread in Run takes the entries in turn and writes them without holding the lock. A failed or
 * late write shuts the connection down and ends the thread. Close sets closed_, which both sides
 * check under the one mutex.
 */
#include "node/p2pv2/outbox.hpp"

namespace tevrin::node::p2pv2 {

namespace sys = core::sys;
namespace net = core::sys::net;

Outbox::Outbox(net::ConnPtr conn, size_t max_bytes, net::Clock::duration max_wait)
    : conn_(std::move(conn)), max_bytes_(max_bytes), max_wait_(max_wait) {}

Outbox::~Outbox() {
    conn_->Shutdown();
    Close();
}

sys::Error Outbox::Push(std::shared_ptr<const sys::Bytes> bytes, bool close_after) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (closed_) return sys::Error(std::string(net::kErrClosed));
        if (bytes_ + bytes->size() > max_bytes_) return sys::Error("peer does not read what it is sent");
        bytes_ += bytes->size();
        queue_.push_back(Entry{std::move(bytes), net::DeadlineIn(max_wait_), close_after});
        // Started under the lock, so that pushes at the same moment cannot start two threads.
        if (!writer_.joinable()) writer_ = std::thread([this] { Run(); });
    }
    wake_.notify_one();
    return sys::Error();
}

void Outbox::Close() {
    std::thread writer;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closed_ = true;
        queue_.clear();
        bytes_ = 0;
        // Moved out so that the join runs without the mutex, which Run needs to see closed_.
        writer = std::move(writer_);
    }
    wake_.notify_all();
    if (writer.joinable()) writer.join();
}

void Outbox::Run() {
    for (;;) {
        Entry entry;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return closed_ || !queue_.empty(); });
            if (closed_) return;
            entry = std::move(queue_.front());
            queue_.pop_front();
        }
        // A write that could not start, or not finish, before its deadline means the peer leaves what
        // it is sent unread: it is dropped.
        sys::Error err = net::Clock::now() >= entry.deadline ? sys::Error(std::string(net::kErrTimeout))
                                                             : conn_->WriteAll(*entry.bytes, entry.deadline);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Close has set bytes_ to zero, so the subtraction below would wrap the unsigned
            // count.
            if (closed_) return;
            bytes_ -= entry.bytes->size();
        }
        if (err || entry.close_after) {
            conn_->Shutdown();
            return;
        }
    }
}

}  // namespace tevrin::node::p2pv2
