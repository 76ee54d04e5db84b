/*
 * Opens an IPv4 listening socket and accepts connections on a separate thread. Listen creates the
 * socket and an eventfd; Start launches AcceptLoop, which polls both and passes each accepted
 * socket to the callback as a Conn. Stop signals the eventfd, joins the thread and only then
 * closes the socket, so the loop never works on a closed descriptor. A loop that ends on an error
 * merely shuts the socket down and leaves the close to Stop.
 */
#include "core/sys/net/listener.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace tevrin::core::sys::net {

namespace {

constexpr int kBacklog = 512;                                    // pending connections
constexpr auto kResourcePause = std::chrono::milliseconds(100);  // after a full descriptor table

// Errors of one pending connection, or of a momentary shortage: accepting can go on.
bool IsTransientAcceptError(int err) {
    // Linux reports network errors already pending on the new connection through accept, so codes
    // such as ENETDOWN concern that connection and not the listening socket.
    switch (err) {
        case EINTR:
        case EAGAIN:
        case ECONNABORTED:
        case EPROTO:
        case ENOPROTOOPT:
        case EHOSTDOWN:
        case ENONET:
        case EHOSTUNREACH:
        case EOPNOTSUPP:
        case ENETUNREACH:
        case ENETDOWN:
        case EPERM:
            return true;
        default:
            return false;
    }
}

bool IsResourceAcceptError(int err) {
    return err == EMFILE || err == ENFILE || err == ENOBUFS || err == ENOMEM;
}

}  // namespace

Result<std::unique_ptr<Listener>> Listener::Listen(uint16_t port, bool loopback_only) {
    std::string where = (loopback_only ? std::string("127.0.0.1:") : std::string(":")) + std::to_string(port);
    // Non-blocking, because a connection can vanish between poll and accept4; a blocking accept
    // would then hang where Stop cannot wake it.
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return Error::Format("listen tcp %s: socket: %s", where, std::strerror(errno));
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = htonl(loopback_only ? INADDR_LOOPBACK : INADDR_ANY);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof(sa)) != 0 || ::listen(fd, kBacklog) != 0) {
        // The text is built before close, which may overwrite errno.
        Error err = Error::Format("listen tcp %s: %s", where, std::strerror(errno));
        ::close(fd);
        return err;
    }
    // Reads the bound address back, since for port 0 the kernel has picked the port that Port()
    // must report.
    socklen_t len = sizeof(sa);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
    int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake < 0) {
        Error err = Error::Format("listen tcp %s: eventfd: %s", where, std::strerror(errno));
        ::close(fd);
        return err;
    }
    return std::unique_ptr<Listener>(
        new Listener(fd, wake, ntohs(sa.sin_port)));  // NOLINT: private constructor
}

Listener::~Listener() {
    // The thread must be gone before wake_fd_ is closed, as the loop polls it.
    Stop();
    ::close(wake_fd_);
}

void Listener::Start(AcceptFn on_accept, ErrorFn on_error) {
    thread_ = std::thread([this, on_accept = std::move(on_accept), on_error = std::move(on_error)] {
        AcceptLoop(on_accept, on_error);
    });
}

void Listener::Stop() {
    // An eventfd takes writes of exactly eight bytes. The loop never reads the counter, so the
    // signal stays visible to whichever poll comes next.
    uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(wake_fd_, &one, sizeof(one));
    // Not joinable when Start was never called or Stop has already run. The callbacks run on this
    // thread, so they must not call Stop: a thread cannot join itself.
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

void Listener::AcceptLoop(AcceptFn on_accept, ErrorFn on_error) {
    for (;;) {
        pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
        int rc = ::poll(fds, 2, -1);
        if (rc < 0) {
            if (errno == EINTR) continue;
            on_error(Error::Format("accept tcp :%d: poll: %s", port_, std::strerror(errno)));
            ::shutdown(fd_, SHUT_RDWR);  // stops listening; Stop closes the socket
            return;
        }
        // Checked before accepting, so a stop wins over connections still waiting.
        if (fds[1].revents != 0) return;  // stopped; Stop closes the socket
        int conn_fd = ::accept4(fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (conn_fd >= 0) {
            on_accept(std::make_shared<Conn>(conn_fd));
            continue;
        }
        // Saved at once, since later calls may change errno.
        int err = errno;
        if (err == EAGAIN || err == EWOULDBLOCK || err == EINTR) continue;
        Error failure = Error::Format("accept tcp :%d: %s", port_, std::strerror(err));
        if (IsTransientAcceptError(err)) continue;
        on_error(failure);
        if (IsResourceAcceptError(err)) {
            // The connection that could not be taken stays queued and keeps fd_ readable, so
            // looping at once would spin. Waiting on the eventfd instead of sleeping lets Stop cut
            // the pause short.
            pollfd wake{wake_fd_, POLLIN, 0};
            if (::poll(&wake, 1, static_cast<int>(kResourcePause.count())) > 0) return;
            continue;
        }
        ::shutdown(fd_, SHUT_RDWR);  // stops listening; Stop closes the socket
        return;
    }
}

}  // namespace tevrin::core::sys::net
