// A TCP endpoint (IPv4 or IPv6 address and a port) and the resolver of "host:port" texts.
// A plain value built by the resolver, by sockets and by record readers; safe to copy between threads.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/sys/error.hpp"

namespace tevrin::core::sys::net {

struct TcpAddr {
    std::array<uint8_t, 16> ip{};  // an IPv4 address is held IPv4-mapped (::ffff:a.b.c.d)
    uint16_t port = 0;

    static TcpAddr FromIPv4(const std::array<uint8_t, 4>& v4, uint16_t port);
    // Reads an AF_INET or AF_INET6 socket address; false for any other family.
    static bool FromSockaddr(const sockaddr* sa, TcpAddr& out);

    bool IsIPv4() const;
    // The four bytes of an IPv4 address; zeros for an IPv6 one.
    std::array<uint8_t, 4> IPv4() const;
    // "1.2.3.4" or "::1".
    std::string IPString() const;
    // "1.2.3.4:3331" or "[::1]:3331".
    std::string ToString() const;
    // The socket address to connect to; gives its length.
    socklen_t ToSockaddr(sockaddr_storage& out) const;

    friend bool operator==(const TcpAddr&, const TcpAddr&) = default;
};

// Resolves "host:port" (host may be a name, an IPv4 address or a bracketed IPv6 address; an empty host
// is the local machine). Prefers an IPv4 address when a name has both. Fails with the reason.
[[nodiscard]] Result<TcpAddr> ResolveTcpAddr(std::string_view hostport);

}  // namespace tevrin::core::sys::net
