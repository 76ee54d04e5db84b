/*
 * Converts TCP endpoints between TcpAddr, socket address structures and text, and resolves
 * "host:port" through getaddrinfo. An IPv4 address sits behind a fixed 12-byte prefix in the
 * 16-byte field, and the conversions branch on that prefix through IsIPv4. Ports are in host byte
 * order inside TcpAddr and are swapped only at the sockaddr boundary. ResolveTcpAddr checks the
 * text first and turns the chosen lookup result into a value with FromSockaddr.
 */
#include "core/sys/net/tcp_addr.hpp"

#include <arpa/inet.h>
#include <netdb.h>

#include <cstring>
#include <memory>

namespace tevrin::core::sys::net {

namespace {
constexpr std::array<uint8_t, 12> kMappedPrefix = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
}  // namespace

TcpAddr TcpAddr::FromIPv4(const std::array<uint8_t, 4>& v4, uint16_t port) {
    TcpAddr addr;
    std::memcpy(addr.ip.data(), kMappedPrefix.data(), kMappedPrefix.size());
    std::memcpy(addr.ip.data() + 12, v4.data(), 4);
    addr.port = port;
    return addr;
}

bool TcpAddr::FromSockaddr(const sockaddr* sa, TcpAddr& out) {
    if (sa == nullptr) return false;
    if (sa->sa_family == AF_INET) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(sa);
        std::array<uint8_t, 4> v4{};
        // s_addr is already in network order, so its bytes are copied unswapped; only the port
        // needs ntohs.
        std::memcpy(v4.data(), &in->sin_addr.s_addr, 4);
        out = FromIPv4(v4, ntohs(in->sin_port));
        return true;
    }
    if (sa->sa_family == AF_INET6) {
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(sa);
        std::memcpy(out.ip.data(), in6->sin6_addr.s6_addr, 16);
        out.port = ntohs(in6->sin6_port);
        return true;
    }
    return false;
}

bool TcpAddr::IsIPv4() const {
    return std::memcmp(ip.data(), kMappedPrefix.data(), kMappedPrefix.size()) == 0;
}

std::array<uint8_t, 4> TcpAddr::IPv4() const {
    std::array<uint8_t, 4> v4{};
    if (IsIPv4()) std::memcpy(v4.data(), ip.data() + 12, 4);
    return v4;
}

std::string TcpAddr::IPString() const {
    char text[INET6_ADDRSTRLEN] = {};
    if (IsIPv4()) {
        ::inet_ntop(AF_INET, ip.data() + 12, text, sizeof(text));
    } else {
        ::inet_ntop(AF_INET6, ip.data(), text, sizeof(text));
    }
    return text;
}

std::string TcpAddr::ToString() const {
    if (IsIPv4()) return IPString() + ":" + std::to_string(port);
    return "[" + IPString() + "]:" + std::to_string(port);
}

socklen_t TcpAddr::ToSockaddr(sockaddr_storage& out) const {
    // Clears the whole storage, so fields not set below, such as the IPv6 flow label and scope,
    // are zero.
    std::memset(&out, 0, sizeof(out));
    if (IsIPv4()) {
        auto* in = reinterpret_cast<sockaddr_in*>(&out);
        in->sin_family = AF_INET;
        in->sin_port = htons(port);
        std::memcpy(&in->sin_addr.s_addr, ip.data() + 12, 4);
        return sizeof(sockaddr_in);
    }
    auto* in6 = reinterpret_cast<sockaddr_in6*>(&out);
    in6->sin6_family = AF_INET6;
    in6->sin6_port = htons(port);
    std::memcpy(in6->sin6_addr.s6_addr, ip.data(), 16);
    return sizeof(sockaddr_in6);
}

Result<TcpAddr> ResolveTcpAddr(std::string_view hostport) {
    // The last colon splits the text: "[::1]:3331" gives host "[::1]" and service "3331".
    size_t colon = hostport.rfind(':');
    if (colon == std::string_view::npos) {
        return Error::Format("address %s: missing port in address", std::string(hostport));
    }
    std::string host(hostport.substr(0, colon));
    std::string service(hostport.substr(colon + 1));
    if (!host.empty() && host.front() == '[') {
        // The size test refuses a lone "[", which would make the length size() - 2 below wrap
        // around.
        if (host.size() < 2 || host.back() != ']') {
            return Error::Format("address %s: missing ']' in address", std::string(hostport));
        }
        host = host.substr(1, host.size() - 2);
    } else if (host.find(':') != std::string::npos) {
        // Without brackets the port cannot be told from the address: "::1:80" leaves host "::1"
        // and is refused.
        return Error::Format("address %s: too many colons in address", std::string(hostport));
    }
    // Must come before the digit test, which an empty text would pass, making std::stoul throw.
    if (service.empty()) return Error::Format("address %s: missing port in address", std::string(hostport));
    // Only all-digit services are range-checked; a name such as "http" goes on to getaddrinfo. The
    // length test runs first, so std::stoul sees at most five digits and cannot overflow: "65535"
    // passes, "65536" fails.
    if (service.find_first_not_of("0123456789") == std::string::npos &&
        (service.size() > 5 || std::stoul(service) > 65535)) {
        return Error::Format("address %s: invalid port", std::string(hostport));
    }

    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    // A null host without AI_PASSIVE yields the loopback address.
    int rc = ::getaddrinfo(host.empty() ? nullptr : host.c_str(), service.c_str(), &hints, &found);
    if (rc != 0) {
        return Error::Format("lookup %s: %s", std::string(hostport), ::gai_strerror(rc));
    }
    // Frees the list on every return below; FromSockaddr copies the bytes out, so the result does
    // not depend on it.
    std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> owner(found, &::freeaddrinfo);
    const addrinfo* pick = nullptr;
    // The first IPv4 entry ends the search; the first IPv6 entry is kept only as a fallback.
    for (const addrinfo* ai = found; ai != nullptr; ai = ai->ai_next) {
        if (ai->ai_family == AF_INET) {
            pick = ai;
            break;
        }
        if (pick == nullptr && ai->ai_family == AF_INET6) pick = ai;
    }
    TcpAddr addr;
    if (pick == nullptr || !TcpAddr::FromSockaddr(pick->ai_addr, addr)) {
        return Error::Format("lookup %s: no suitable address", std::string(hostport));
    }
    return addr;
}

}  // namespace tevrin::core::sys::net
