/*
 * Runs HttpGet against a server on the loopback interface and checks what counts as a reply, what
 * becomes an error and how soon each call returns. The server keeps the targets it was asked for,
 * so a test can also show that a request was sent exactly once or not at all. Delayed replies are
 * made longer than the time bounds, which separates an aborted wait from one that simply finished.
 */
#include "core/sys/http_client.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "support/loopback_http_server.hpp"
#include "support/scratch_dir.hpp"

namespace tevrin::core::sys {
namespace {

using namespace std::chrono_literals;
using testing::LoopbackHttpServer;
using Clock = std::chrono::steady_clock;

constexpr size_t kSmallCap = 64;  // bytes

TEST(HttpGet, RepliesAndRefusals) {
    struct Case {
        const char* name;
        LoopbackHttpServer::Reply reply;
        std::chrono::milliseconds timeout;
        std::string want_error;  // empty: the reply is given back
        long want_status;
    };
    // The two cases over the cap send the same 65 bytes. With a declared length the excess is
    // known from the headers; a streamed body shows it only as the bytes are counted.
    const std::vector<Case> cases = {
        {"plain", {200, "hello", {}, true, 0ms}, 5s, "", 200},
        {"an error status is still a reply", {404, "missing", {}, true, 0ms}, 5s, "", 404},
        {"body exactly at the cap", {200, std::string(kSmallCap, 'a'), {}, true, 0ms}, 5s, "", 200},
        {"redirect",
         {302, "moved", {"Location: /elsewhere"}, true, 0ms},
         5s,
         "http redirect refused (status 302)",
         0},
        {"declared body over the cap",
         {200, std::string(kSmallCap + 1, 'a'), {}, true, 0ms},
         5s,
         "http reply larger than 64 bytes",
         0},
        {"streamed body over the cap",
         {200, std::string(kSmallCap + 1, 'a'), {}, false, 0ms},
         5s,
         "http reply larger than 64 bytes",
         0},
        {"slow reply", {200, "late", {}, true, 3s}, 200ms, "http get ", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackHttpServer server([&](const std::string&) { return c.reply; });
        HttpGetOptions options;
        options.timeout = c.timeout;
        options.max_reply = kSmallCap;
        const auto start = Clock::now();
        auto got = HttpGet(server.Url("/path?x=1"), options);
        // For the slow reply the bound is 200 ms plus 1 s, well under the 3 s delay, so the
        // time-out must have ended the wait.
        EXPECT_LT(Clock::now() - start, c.timeout + 1s);
        EXPECT_EQ(server.Targets(), std::vector<std::string>{"/path?x=1"});  // asked once, nothing followed
        if (c.want_error.empty()) {
            ASSERT_TRUE(got.ok()) << got.error().text();
            EXPECT_EQ(got->status, c.want_status);
            EXPECT_EQ(got->body, c.reply.body);
        } else {
            ASSERT_FALSE(got.ok());
            // rfind from position 0 can match only at the start, so this is a prefix test and the
            // rest of the message may vary.
            EXPECT_EQ(got.error().text().rfind(c.want_error, 0), 0u) << got.error().text();
        }
    }
}

TEST(HttpGet, OnlyHttpAndHttps) {
    LoopbackHttpServer server([](const std::string&) { return LoopbackHttpServer::Reply{200, "served"}; });
    testing::ScratchDir dir;
    const std::string file = dir / "reply";
    std::ofstream(file) << "local file";
    const std::string host = "127.0.0.1:" + std::to_string(server.Port());
    const std::vector<std::string> urls = {"file://" + file, host + "/", "ftp://" + host + "/",
                                           "gopher://" + host + "/"};
    for (const auto& url : urls) {
        auto got = HttpGet(url);
        ASSERT_FALSE(got.ok()) << url << " gave " << got->body;
        EXPECT_EQ(got.error().text(), "url is not http or https: " + url);
    }
    // The server answers any request, so an empty list shows that the ftp, gopher and scheme-less
    // URLs were refused before anything was sent.
    EXPECT_TRUE(server.Targets().empty());
    auto upper = HttpGet("HTTP://" + host + "/");
    ASSERT_TRUE(upper.ok()) << upper.error().text();
    EXPECT_EQ(upper->body, "served");
}

TEST(HttpGet, StopAbortsARequestInFlight) {
    LoopbackHttpServer server([](const std::string&) {
        return LoopbackHttpServer::Reply{200, "late", {}, true, 5s};
    });
    std::stop_source source;
    HttpGetOptions options;
    options.stop = source.get_token();
    std::jthread stopper([&] {
        // Waiting for the request to arrive makes the stop hit a transfer in flight, not one that
        // has yet to begin.
        ASSERT_TRUE(server.WaitForRequests(1, 5s));
        source.request_stop();
    });
    const auto start = Clock::now();
    auto got = HttpGet(server.Url(), options);
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(got.error().text(), "http request stopped");
    // The server holds its reply for 5 s, so returning within 3 s means the stop ended the call.
    EXPECT_LT(Clock::now() - start, 3s);

    // Already stopped: nothing is sent.
    EXPECT_EQ(HttpGet(server.Url(), options).error().text(), "http request stopped");
    EXPECT_EQ(server.Targets().size(), 1u);
}

TEST(HttpGet, RefusedConnectionIsAnError) {
    uint16_t port;
    {
        LoopbackHttpServer gone([](const std::string&) { return LoopbackHttpServer::Reply{}; });
        // The port was in use a moment ago and its server is gone after this block, so a
        // connection to it should be refused.
        port = gone.Port();
    }
    auto got = HttpGet("http://127.0.0.1:" + std::to_string(port) + "/");
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(got.error().text().rfind("http get ", 0), 0u) << got.error().text();
}

}  // namespace
}  // namespace tevrin::core::sys
