// One HTTP request as a handler sees it (method, target split into decoded path and raw query, the
// content type, the whole body) and the reply it writes (status, headers, body). The server core builds
// both on a connection's thread and hands them to exactly one handler call; neither is shared.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/sys/bytes.hpp"
#include "service/server/form_values.hpp"

namespace tevrin::service::server {

inline constexpr int kStatusOk = 200;

struct Request {
    std::string method;        // as sent, e.g. "GET"
    std::string target;        // the request target as sent
    std::string path;          // the target's path, percent-decoded
    std::string raw_query;     // the target's text after "?", still encoded
    std::string content_type;  // the Content-Type header, empty when absent
    std::string origin;        // the Origin header, empty when absent
    core::sys::Bytes body;     // the whole body, possibly empty

    // True when the body is a URL-encoded form that a form parser reads (POST, PUT or PATCH with the
    // content type application/x-www-form-urlencoded).
    bool HasFormBody() const;
    // The form values: the body's pairs first when `with_body` and HasFormBody, then the query's.
    FormValues Form(bool with_body) const;
};

class Response {
  public:
    // Replaces every header of that name (names compare without regard to case).
    void SetHeader(std::string_view name, std::string_view value);
    std::optional<std::string> Header(std::string_view name) const;
    bool HasHeader(std::string_view name) const { return Header(name).has_value(); }
    const std::vector<std::pair<std::string, std::string>>& Headers() const { return headers_; }

    void SetStatus(int status) { status_ = status; }
    int Status() const { return status_; }

    void Write(std::string_view bytes) { body_.append(bytes); }
    const std::string& Body() const { return body_; }
    // The body, moved out; the response is left with none.
    std::string TakeBody() { return std::move(body_); }

    // Asks the server to close the connection after this reply.
    void SetClose() { close_ = true; }
    bool Close() const { return close_; }

  private:
    int status_ = kStatusOk;
    std::vector<std::pair<std::string, std::string>> headers_;
    std::string body_;
    bool close_ = false;
};

}  // namespace tevrin::service::server
