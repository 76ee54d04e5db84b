/*
 * Gives callers blocking reads and writes with deadlines on top of a non-blocking TCP socket. Dial
 * connects a socket and hands it to a Conn, whose destructor closes it. Reads and writes try the
 * system call first, go to WaitReady only when the socket would block, and then try again.
 * Shutdown wakes a waiting poll, and the loops ask IsShutdown at each turn so that they end with
 * kErrClosed.
 */
#include "core/sys/net/conn.hpp"

#include <fcntl.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

namespace tevrin::core::sys::net {

namespace {

constexpr size_t kMaxIov = 16;  // parts per sendmsg call

Error SocketError(std::string_view what, int err) {
    return Error::Format("%s: %s", std::string(what), std::strerror(err));
}

// Milliseconds for poll until the deadline: -1 for none, at least 1 while time remains.
int PollTimeout(Deadline deadline) {
    if (deadline == kNoDeadline) return -1;
    // Rounds up so that 0.2 ms left waits 1 ms; rounding down would make poll return at once, over
    // and over.
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return 0;
    // poll takes an int, so a longer wait is cut short and the callers loop until the deadline
    // itself has passed.
    return static_cast<int>(std::min<int64_t>(left, INT_MAX));
}

}  // namespace

Result<std::shared_ptr<Conn>> Conn::Dial(const TcpAddr& addr, Clock::duration timeout) {
    sockaddr_storage sa{};
    socklen_t len = addr.ToSockaddr(sa);
    int fd = ::socket(sa.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return SocketError("dial tcp " + addr.ToString() + ": socket", errno);
    auto conn = std::make_shared<Conn>(fd);  // owns fd from here on
    if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), len) != 0) {
        // EINPROGRESS is the normal answer of a non-blocking connect; the outcome is known once
        // the socket turns writable.
        if (errno != EINPROGRESS) return SocketError("dial tcp " + addr.ToString() + ": connect", errno);
        Deadline deadline = DeadlineIn(timeout);
        for (;;) {
            pollfd p{fd, POLLOUT, 0};
            int rc = ::poll(&p, 1, PollTimeout(deadline));
            if (rc < 0 && errno == EINTR) continue;
            if (rc < 0) return SocketError("dial tcp " + addr.ToString() + ": poll", errno);
            if (rc == 0 && Clock::now() < deadline) continue;
            if (rc == 0) return Error::Format("dial tcp %s: %s", addr.ToString(), std::string(kErrTimeout));
            break;
        }
        // Writable means only that the attempt has ended. SO_ERROR tells how, for example with
        // ECONNREFUSED.
        int so_error = 0;
        socklen_t so_len = sizeof(so_error);
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &so_error, &so_len) != 0) so_error = errno;
        if (so_error != 0) return SocketError("dial tcp " + addr.ToString() + ": connect", so_error);
    }
    // The constructor ran before the connection existed, so getpeername could not supply the
    // peer's address then.
    conn->remote_ = addr;
    conn->has_remote_ = true;
    return conn;
}

// Takes ownership of fd. Dial's socket is already non-blocking; any other descriptor is switched
// here.
Conn::Conn(int fd) : fd_(fd) {
    int flags = ::fcntl(fd_, F_GETFL, 0);
    if (flags >= 0) ::fcntl(fd_, F_SETFL, flags | O_NONBLOCK);
    // Sends small writes at once, without Nagle's delay.
    int one = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    sockaddr_storage sa{};
    socklen_t len = sizeof(sa);
    if (::getpeername(fd_, reinterpret_cast<sockaddr*>(&sa), &len) == 0) {
        has_remote_ = TcpAddr::FromSockaddr(reinterpret_cast<sockaddr*>(&sa), remote_);
    }
}

Conn::~Conn() { ::close(fd_); }

// Leaves the descriptor open, so its number cannot be reused for another socket while someone
// still holds this Conn. Only the first call reaches the system.
void Conn::Shutdown() {
    if (shut_.exchange(true, std::memory_order_acq_rel)) return;
    ::shutdown(fd_, SHUT_RDWR);
}

Error Conn::WaitReady(short events, Deadline deadline) {
    for (;;) {
        if (IsShutdown()) return Error(std::string(kErrClosed));
        pollfd p{fd_, events, 0};
        int rc = ::poll(&p, 1, PollTimeout(deadline));
        // Errors and hang-ups count as ready too; the caller's next recv or sendmsg reports them.
        if (rc > 0) return Error();
        if (rc == 0) {
            if (Clock::now() < deadline) continue;
            return Error(std::string(kErrTimeout));
        }
        if (errno != EINTR) return SocketError("poll", errno);
    }
}

Result<size_t> Conn::ReadSome(std::span<uint8_t> out, Deadline deadline) {
    // A recv of length zero would return 0 and look like the end of the stream.
    if (out.empty()) return size_t{0};
    for (;;) {
        if (IsShutdown()) return Error(std::string(kErrClosed));
        ssize_t n = ::recv(fd_, out.data(), out.size(), MSG_DONTWAIT);
        if (n > 0) return static_cast<size_t>(n);
        // Zero bytes follow both a peer's close and a local Shutdown, so the flag decides which
        // error is given.
        if (n == 0) return Error(IsShutdown() ? std::string(kErrClosed) : std::string(kErrEOF));
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return SocketError("read", errno);
        TEVRIN_TRY(WaitReady(POLLIN, deadline));
    }
}

// The deadline is a point in time, so all rounds share it. On failure the bytes read so far are in
// out, but their number is not reported.
Error Conn::ReadFull(std::span<uint8_t> out, Deadline deadline) {
    size_t done = 0;
    while (done < out.size()) {
        Result<size_t> n = ReadSome(out.subspan(done), deadline);
        if (!n.ok()) return n.error();
        done += *n;
    }
    return Error();
}

Error Conn::WriteAll(std::span<const ByteView> parts, Deadline deadline) {
    // Held for the whole call, so the parts of two writers never mix on the wire.
    std::lock_guard<std::mutex> lock(write_mutex_);
    size_t index = 0;   // first part not fully sent
    size_t offset = 0;  // bytes of that part already sent
    // Passes empty leading parts, so that the loop below starts at a part with unsent bytes and
    // count is at least 1.
    while (index < parts.size() && parts[index].size() == offset) {
        ++index;
        offset = 0;
    }
    while (index < parts.size()) {
        if (IsShutdown()) return Error(std::string(kErrClosed));
        iovec iov[kMaxIov];
        size_t count = 0;
        for (size_t i = index; i < parts.size() && count < kMaxIov; ++i) {
            size_t skip = i == index ? offset : 0;
            if (parts[i].size() == skip) continue;
            iov[count].iov_base = const_cast<uint8_t*>(parts[i].data() + skip);
            iov[count].iov_len = parts[i].size() - skip;
            ++count;
        }
        msghdr msg{};
        msg.msg_iov = iov;
        msg.msg_iovlen = count;
        // MSG_NOSIGNAL turns a write to a closed connection into EPIPE; SIGPIPE would by default
        // end the process.
        ssize_t n = ::sendmsg(fd_, &msg, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) return SocketError("write", errno);
            TEVRIN_TRY(WaitReady(POLLOUT, deadline));
            continue;
        }
        auto sent = static_cast<size_t>(n);
        // Moves the position past what was sent: with parts of 4 and 6 bytes and 7 sent, index
        // becomes 1 and offset 3.
        while (index < parts.size() && sent > 0) {
            size_t left = parts[index].size() - offset;
            size_t take = std::min(left, sent);
            offset += take;
            sent -= take;
            if (offset == parts[index].size()) {
                ++index;
                offset = 0;
            }
        }
        // Empty parts after the new position are passed too, or a turn could call sendmsg with
        // nothing to send.
        while (index < parts.size() && parts[index].size() == offset) {
            ++index;
            offset = 0;
        }
    }
    return Error();
}

}  // namespace tevrin::core::sys::net
