// A small HTTP client over libcurl: one GET per call with a time-out, a cap on the reply's size, no
// redirects and no scheme but http and https. Used by the bitcoin-move log (lookups on the threads that
// apply transactions, the download on its own task). Any thread; every call uses its own handle.
#pragma once

#include <chrono>
#include <cstddef>
#include <stop_token>
#include <string>

#include "core/sys/error.hpp"

namespace tevrin::core::sys {

inline constexpr size_t kHttpDefaultMaxReply = 1 << 20;                  // bytes (1 MiB) of body
inline constexpr std::chrono::milliseconds kHttpDefaultTimeout{10'000};  // whole request

struct HttpGetOptions {
    std::chrono::milliseconds timeout = kHttpDefaultTimeout;  // connect and transfer together
    size_t max_reply = kHttpDefaultMaxReply;                  // bytes of body
    std::stop_token stop;                                     // a stop request aborts the transfer
};

struct HttpReply {
    long status = 0;   // the reply's status code
    std::string body;  // the whole body
};

// Sends a GET of `url` and reads the reply's body whole. Fails with "url is not http or https: <url>",
// "http redirect refused (status <code>)" for any 3xx reply, "http reply larger than <n> bytes",
// "http request stopped" after a stop request, or "http get <url>: <curl's reason>" (time-out,
// refused connection, ...). Other status codes are not failures.
[[nodiscard]] Result<HttpReply> HttpGet(const std::string& url, const HttpGetOptions& options = {});

}  // namespace tevrin::core::sys
