// A small HTTP/1.1 server on 127.0.0.1 for client tests: each GET is answered with what the handler
// gives for its request target (path and query), and the targets are recorded in arrival order. Every
// connection gets one reply and is closed. Built by a test; the handler runs on the server's own
// threads, one per connection; Stop (or the destructor) ends them all, cutting short a delayed reply.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/sys/net/conn.hpp"
#include "core/sys/net/listener.hpp"
#include "core/sys/task_group.hpp"

namespace tevrin::testing {

class LoopbackHttpServer {
  public:
    struct Reply {
        Reply() = default;
        Reply(int status_code, std::string reply_body, std::vector<std::string> extra_headers = {},
              bool with_length = true, std::chrono::milliseconds wait = std::chrono::milliseconds(0))
            : status(status_code),
              body(std::move(reply_body)),
              headers(std::move(extra_headers)),
              content_length(with_length),
              delay(wait) {}

        int status = 200;
        std::string body;
        std::vector<std::string> headers;    // extra header lines, e.g. "Location: /x"
        bool content_length = true;          // false: the body ends when the connection closes
        std::chrono::milliseconds delay{0};  // waited before the reply is sent
    };
    using Handler = std::function<Reply(const std::string& target)>;

    explicit LoopbackHttpServer(Handler handler);
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    uint16_t Port() const;
    // "http://127.0.0.1:<port>" followed by the path.
    std::string Url(std::string_view path = "/") const;
    // The request targets received so far, in order.
    std::vector<std::string> Targets() const;
    // Waits up to `timeout` until `count` requests have arrived; false on time-out.
    bool WaitForRequests(size_t count, std::chrono::milliseconds timeout) const;

    void Stop();

  private:
    void Serve(const core::sys::net::ConnPtr& conn);

    const Handler handler_;
    std::unique_ptr<core::sys::net::Listener> listener_;
    core::sys::TaskGroup tasks_;

    mutable std::mutex mu_;  // guards the fields below
    mutable std::condition_variable changed_;
    std::vector<std::string> targets_;
    std::vector<core::sys::net::ConnPtr> conns_;
    bool stopping_ = false;
};

// The value of `name` in the query of a request target ("/log?trsno=3&limit=5"), or -1 when absent or
// not a number.
int64_t QueryNumber(std::string_view target, std::string_view name);

}  // namespace tevrin::testing
