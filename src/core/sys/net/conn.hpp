// One TCP connection over a POSIX socket: dial with a time-out, reads and writes with deadlines,
// whole writes under a per-connection write lock, and Shutdown to wake a blocked reader.
// Built by Dial or by a Listener; shared between its reader task and any number of writers.
// Any thread may call Shutdown; the socket is closed only when the last owner lets go, so a file
// descriptor is never reused under a thread that still holds the connection.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>

#include "core/sys/bytes.hpp"
#include "core/sys/error.hpp"
#include "core/sys/net/tcp_addr.hpp"

namespace tevrin::core::sys::net {

using Clock = std::chrono::steady_clock;
using Deadline = Clock::time_point;
inline constexpr Deadline kNoDeadline = Deadline::max();

// The deadline that lies `timeout` from now.
inline Deadline DeadlineIn(Clock::duration timeout) { return Clock::now() + timeout; }

// Error texts callers may compare with.
inline constexpr std::string_view kErrEOF = "EOF";
inline constexpr std::string_view kErrTimeout = "i/o timeout";
inline constexpr std::string_view kErrClosed = "use of closed network connection";

class Conn {
  public:
    // Connects within the timeout; fails with the socket error or "dial tcp <addr>: i/o timeout".
    [[nodiscard]] static Result<std::shared_ptr<Conn>> Dial(const TcpAddr& addr, Clock::duration timeout);

    // Takes over a connected socket (made non-blocking here).
    explicit Conn(int fd);
    ~Conn();
    Conn(const Conn&) = delete;
    Conn& operator=(const Conn&) = delete;

    // Reads exactly out.size() bytes; fails with "EOF", "i/o timeout", after Shutdown or on a socket error.
    [[nodiscard]] Error ReadFull(std::span<uint8_t> out, Deadline deadline);
    // Reads what is there, at least one byte; same failures as ReadFull.
    [[nodiscard]] Result<size_t> ReadSome(std::span<uint8_t> out, Deadline deadline);

    // Writes all parts, back to back, while holding the write lock, so concurrent writers never
    // interleave. A failure (time-out included) may leave part of the bytes sent.
    [[nodiscard]] Error WriteAll(std::span<const ByteView> parts, Deadline deadline);
    [[nodiscard]] Error WriteAll(ByteView data, Deadline deadline) { return WriteAll({&data, 1}, deadline); }

    // Ends both directions: a blocked reader wakes with an error, later writes fail. Idempotent.
    void Shutdown();
    bool IsShutdown() const { return shut_.load(std::memory_order_acquire); }

    const TcpAddr& RemoteAddr() const { return remote_; }
    bool HasRemoteAddr() const { return has_remote_; }

  private:
    // Waits until the socket is ready for `events` or the deadline passes.
    Error WaitReady(short events, Deadline deadline);

    const int fd_;
    std::atomic<bool> shut_{false};
    std::mutex write_mutex_;  // held for one whole WriteAll
    TcpAddr remote_;
    bool has_remote_ = false;
};

using ConnPtr = std::shared_ptr<Conn>;

}  // namespace tevrin::core::sys::net
