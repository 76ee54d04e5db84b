// A TCP listener with an accept loop on its own thread that Stop ends.
// Built by its owner (the peer network, the worker server, the mining pool); the accept thread hands
// every accepted connection to the owner's callback and must not be blocked by it for long.
// Start and Stop are called by the owner's thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "core/sys/error.hpp"
#include "core/sys/net/conn.hpp"

namespace tevrin::core::sys::net {

class Listener {
  public:
    using AcceptFn = std::function<void(ConnPtr)>;
    using ErrorFn = std::function<void(const Error&)>;

    // Listens on all local IPv4 addresses (0.0.0.0), or on 127.0.0.1 only; port 0 takes a free port.
    [[nodiscard]] static Result<std::unique_ptr<Listener>> Listen(uint16_t port, bool loopback_only = false);

    ~Listener();
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    uint16_t Port() const { return port_; }

    // Starts the accept thread. An error of one pending connection (reset before it was taken) is
    // skipped; a shortage (full descriptor table, no memory) is reported through on_error and accepting
    // goes on after a short pause, so a burst of connections cannot stop the listener for good. Any other
    // accept error is reported, the socket is closed and the thread ends.
    void Start(AcceptFn on_accept, ErrorFn on_error);

    // Ends the accept thread and closes the socket; idempotent.
    void Stop();

  private:
    Listener(int fd, int wake_fd, uint16_t port) : fd_(fd), wake_fd_(wake_fd), port_(port) {}
    void AcceptLoop(AcceptFn on_accept, ErrorFn on_error);

    int fd_;
    int wake_fd_;  // eventfd that Stop signals
    uint16_t port_;
    std::thread thread_;
};

}  // namespace tevrin::core::sys::net
