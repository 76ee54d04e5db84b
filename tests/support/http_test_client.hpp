// A small HTTP/1.1 client for tests of the node's HTTP interfaces on 127.0.0.1: sends one request as
// raw bytes (so tests can also send broken ones) and reads one reply, every step bounded by a time-out.
// Used on the test's own threads; each call has its own connection.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "core/sys/error.hpp"

namespace tevrin::testing {

inline constexpr std::chrono::seconds kHttpTestTimeout{10};

struct HttpReply {
    int status = 0;
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;

    std::string Header(const std::string& lower_name) const {
        auto it = headers.find(lower_name);
        return it == headers.end() ? std::string() : it->second;
    }
};

// Sends `raw` and reads one reply (its Content-Length, or up to the close). Fails when the connection
// cannot be made, or closes or times out before a whole reply arrived.
[[nodiscard]] core::sys::Result<HttpReply> HttpExchange(uint16_t port, std::string_view raw,
                                                        std::chrono::milliseconds timeout = kHttpTestTimeout);

// Sends `raw` and gives every byte received until the server closes the connection.
[[nodiscard]] core::sys::Result<std::string> HttpReadAll(
    uint16_t port, std::string_view raw, std::chrono::milliseconds timeout = kHttpTestTimeout);

// A GET of the target, or a POST of the body with the content type; the connection is closed after.
[[nodiscard]] core::sys::Result<HttpReply> HttpGet(uint16_t port, std::string_view target);
[[nodiscard]] core::sys::Result<HttpReply> HttpPost(uint16_t port, std::string_view target,
                                                    std::string_view body, std::string_view content_type);

}  // namespace tevrin::testing
