#include "support/http_test_client.hpp"

#include <cctype>
#include <cstdlib>
#include <optional>

#include "core/sys/bytes.hpp"
#include "core/sys/net/conn.hpp"
#include "core/sys/net/tcp_addr.hpp"

namespace tevrin::testing {

using core::sys::Error;
using core::sys::Result;
namespace net = core::sys::net;

namespace {

std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

}  // namespace

Result<HttpReply> HttpExchange(uint16_t port, std::string_view raw, std::chrono::milliseconds timeout) {
    const net::Deadline deadline = net::DeadlineIn(timeout);
    const net::TcpAddr addr = net::TcpAddr::FromIPv4({127, 0, 0, 1}, port);
    TEVRIN_ASSIGN_OR_RETURN(net::ConnPtr conn, net::Conn::Dial(addr, timeout));
    // A server may answer and close before it read everything (a refused body); the reply still counts.
    const Error written = conn->WriteAll(core::sys::AsBytes(raw), deadline);

    std::string data;
    uint8_t chunk[16384];
    HttpReply reply;
    // Stays npos until a complete head has been parsed; the loop uses it to tell head from body.
    size_t body_start = std::string::npos;
    std::optional<size_t> length;
    for (;;) {
        if (body_start == std::string::npos) {
            const size_t end = data.find("\r\n\r\n");
            if (end != std::string::npos) {
                body_start = end + 4;
                // This views data's own buffer, so whatever is kept from it is copied into reply
                // before data is erased or appended to.
                std::string_view head(data.data(), end);
                const size_t line_end = head.find("\r\n");
                const std::string_view status_line = head.substr(0, line_end);
                const size_t sp = status_line.find(' ');
                if (sp == std::string_view::npos)
                    return Error("bad status line: " + std::string(status_line));
                // In "HTTP/1.1 200 OK" the first space is at 8, so the three characters from 9
                // give 200; text that is no number gives 0.
                reply.status = std::atoi(std::string(status_line.substr(sp + 1, 3)).c_str());
                std::string_view rest = line_end == std::string_view::npos ? "" : head.substr(line_end + 2);
                while (!rest.empty()) {
                    const size_t nl = rest.find("\r\n");
                    const std::string_view line = rest.substr(0, nl);
                    rest = nl == std::string_view::npos ? "" : rest.substr(nl + 2);
                    const size_t colon = line.find(':');
                    if (colon == std::string_view::npos) continue;
                    // A name sent twice keeps its last value, and lower case lets content-length
                    // be found however the server wrote it.
                    reply.headers[Lower(line.substr(0, colon))] = std::string(Trim(line.substr(colon + 1)));
                }
                if (reply.status == 100) {  // an interim reply: the real one follows
                    // The final reply may already sit behind the interim one in data, so only the
                    // interim head is removed and the loop looks again before reading more.
                    data.erase(0, body_start);
                    body_start = std::string::npos;
                    reply = HttpReply();
                    continue;
                }
                if (auto it = reply.headers.find("content-length"); it != reply.headers.end())
                    length = std::strtoull(it->second.c_str(), nullptr, 10);
            }
        }
        // With a length of 5 and 8 bytes after the head, the body is the first 5 and the rest is
        // dropped; a length of 0 returns at once without waiting for the close.
        if (body_start != std::string::npos && length && data.size() - body_start >= *length) {
            reply.body = data.substr(body_start, *length);
            return reply;
        }
        Result<size_t> got = conn->ReadSome(chunk, deadline);
        if (!got.ok()) {
            // Without a length the close marks the body's end; with one, a close this early means
            // the body was cut short, which is an error.
            if (body_start != std::string::npos && !length && got.error().text() == net::kErrEOF) {
                reply.body = data.substr(body_start);
                return reply;
            }
            if (written) return written;
            return Error("reply incomplete: " + got.error().text() + " after " + std::to_string(data.size()) +
                         " bytes");
        }
        data.append(reinterpret_cast<const char*>(chunk), *got);
    }
}

Result<std::string> HttpReadAll(uint16_t port, std::string_view raw, std::chrono::milliseconds timeout) {
    const net::Deadline deadline = net::DeadlineIn(timeout);
    TEVRIN_ASSIGN_OR_RETURN(net::ConnPtr conn,
                            net::Conn::Dial(net::TcpAddr::FromIPv4({127, 0, 0, 1}, port), timeout));
    TEVRIN_TRY(conn->WriteAll(core::sys::AsBytes(raw), deadline));
    std::string data;
    uint8_t chunk[16384];
    for (;;) {
        Result<size_t> got = conn->ReadSome(chunk, deadline);
        if (!got.ok()) {
            // Only a close by the server counts as success; on a time-out the bytes gathered so
            // far are lost.
            if (got.error().text() == net::kErrEOF) return data;
            return got.error();
        }
        data.append(reinterpret_cast<const char*>(chunk), *got);
    }
}

Result<HttpReply> HttpGet(uint16_t port, std::string_view target) {
    return HttpExchange(
        port, "GET " + std::string(target) + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
}

Result<HttpReply> HttpPost(uint16_t port, std::string_view target, std::string_view body,
                           std::string_view content_type) {
    std::string raw = "POST " + std::string(target) + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
    if (!content_type.empty()) raw += "Content-Type: " + std::string(content_type) + "\r\n";
    // The size counts bytes, and an empty body still sends a length of 0.
    raw += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    raw += body;
    return HttpExchange(port, raw);
}

}  // namespace tevrin::testing
