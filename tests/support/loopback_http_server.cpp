/*
 * Accepts connections on a loopback port and answers each with what the handler returns for its
 * request target. The listener's callback records the connection and spawns a Serve task, which
 * reads the request head, records the target, runs the handler, may wait out a delay, writes the
 * reply and closes. One mutex guards the targets, the connections and the stop flag, and the
 * condition variable signals both new targets and stopping.
 */
#include "support/loopback_http_server.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <charconv>

namespace tevrin::testing {

namespace {

using core::sys::net::ConnPtr;
using core::sys::net::DeadlineIn;
using namespace std::chrono_literals;

constexpr size_t kMaxRequestHead = 16 * 1024;  // bytes read before the request is given up
constexpr auto kIoTimeout = 5s;

const char* Reason(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 302:
            return "Found";
        case 404:
            return "Not Found";
        default:
            return "Status";
    }
}

}  // namespace

LoopbackHttpServer::LoopbackHttpServer(Handler handler) : handler_(std::move(handler)) {
    auto made = core::sys::net::Listener::Listen(0, true);
    if (!made.ok()) {
        // The test is marked failed and listener_ stays null, which Stop and Port allow for.
        ADD_FAILURE() << "listen: " << made.error().text();
        return;
    }
    listener_ = std::move(made).value();
    listener_->Start(
        [this](ConnPtr conn) {
            {
                std::lock_guard lock(mu_);
                // A connection accepted while Stop runs could miss its Shutdown pass over conns_,
                // so it is closed here instead.
                if (stopping_) {
                    conn->Shutdown();
                    return;
                }
                conns_.push_back(conn);
            }
            tasks_.Spawn([this, conn] { Serve(conn); });
        },
        [](const core::sys::Error&) {});
}

LoopbackHttpServer::~LoopbackHttpServer() { Stop(); }

// The order matters: new connections end first, then stopping_ wakes delayed replies and Shutdown
// breaks off blocked reads, so that the final wait for the tasks is short. A second call, as from
// the destructor, finds no recorded connections left.
void LoopbackHttpServer::Stop() {
    if (listener_) listener_->Stop();
    std::vector<ConnPtr> conns;
    {
        std::lock_guard lock(mu_);
        stopping_ = true;
        conns.swap(conns_);
    }
    changed_.notify_all();
    for (auto& c : conns) c->Shutdown();
    tasks_.Close();
    tasks_.Wait();
}

uint16_t LoopbackHttpServer::Port() const { return listener_ ? listener_->Port() : 0; }

std::string LoopbackHttpServer::Url(std::string_view path) const {
    return fmt::format("http://127.0.0.1:{}{}", Port(), path);
}

std::vector<std::string> LoopbackHttpServer::Targets() const {
    std::lock_guard lock(mu_);
    return targets_;
}

bool LoopbackHttpServer::WaitForRequests(size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mu_);
    return changed_.wait_for(lock, timeout, [&] { return targets_.size() >= count; });
}

void LoopbackHttpServer::Serve(const ConnPtr& conn) {
    std::string head;
    uint8_t buf[1024];
    while (head.find("\r\n\r\n") == std::string::npos) {
        // The size is tested before each read of up to 1024 bytes, so head can reach 17408 bytes
        // before it is given up.
        if (head.size() > kMaxRequestHead) return conn->Shutdown();
        auto n = conn->ReadSome(buf, DeadlineIn(kIoTimeout));
        if (!n.ok()) return conn->Shutdown();
        head.append(reinterpret_cast<const char*>(buf), *n);
    }
    // "GET <target> HTTP/1.1"
    const size_t first = head.find(' ');
    const size_t second = head.find(' ', first + 1);
    if (first == std::string::npos || second == std::string::npos) return conn->Shutdown();
    const std::string target = head.substr(first + 1, second - first - 1);
    {
        std::lock_guard lock(mu_);
        targets_.push_back(target);
    }
    // The target counts as arrived before the handler runs, so WaitForRequests can return while
    // the reply is still pending.
    changed_.notify_all();

    const Reply reply = handler_(target);
    if (reply.delay.count() > 0) {
        std::unique_lock lock(mu_);
        // Other requests also wake this wait; the predicate keeps it going until the delay ends or
        // Stop begins, which drops the reply.
        if (changed_.wait_for(lock, reply.delay, [&] { return stopping_; })) return conn->Shutdown();
    }
    std::string out =
        fmt::format("HTTP/1.1 {} {}\r\nConnection: close\r\n", reply.status, Reason(reply.status));
    if (reply.content_length) out += fmt::format("Content-Length: {}\r\n", reply.body.size());
    for (const auto& h : reply.headers) out += h + "\r\n";
    out += "\r\n";
    out += reply.body;
    (void)conn->WriteAll(core::sys::AsBytes(out), DeadlineIn(kIoTimeout));
    conn->Shutdown();
}

// For "/log?trsno=3&limit=5" and "limit", the first pair does not match, 8 characters are removed
// and "limit=5" gives 5. The first pair with the name decides, even when its value is malformed.
int64_t QueryNumber(std::string_view target, std::string_view name) {
    const size_t q = target.find('?');
    if (q == std::string_view::npos) return -1;
    std::string_view query = target.substr(q + 1);
    while (!query.empty()) {
        const size_t amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        const size_t eq = pair.find('=');
        if (eq != std::string_view::npos && pair.substr(0, eq) == name) {
            int64_t value = 0;
            const std::string_view text = pair.substr(eq + 1);
            const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
            // Parsing must use up the whole text, so "5x" and an empty value both give -1.
            return ec == std::errc() && end == text.data() + text.size() ? value : -1;
        }
        if (amp == std::string_view::npos) break;
        query.remove_prefix(amp + 1);
    }
    return -1;
}

}  // namespace tevrin::testing
