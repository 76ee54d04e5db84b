// Fixed-width byte strings of the ledger's binary formats (addresses, hashes, keys, signatures,
// identifiers, diamond names): exactly N bytes. Plain values, any thread; they key hashed containers.
#pragma once

#include <algorithm>
#include <array>
#include <compare>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "core/account/base58.hpp"
#include "core/fields/parse_room.hpp"
#include "core/sys/bytes.hpp"
#include "core/sys/error.hpp"

namespace tevrin::core::fields {

template <uint32_t N>
struct BytesN {
    static constexpr uint32_t kSize = N;  // bytes

    std::array<uint8_t, N> bytes{};

    constexpr BytesN() = default;
    constexpr explicit BytesN(const std::array<uint8_t, N>& b) : bytes(b) {}
    // Takes the first N bytes of `view`, or all of them followed by zeros up to N.
    explicit BytesN(sys::ByteView view) { *this = view; }

    BytesN& operator=(sys::ByteView view) {
        const size_t n = std::min<size_t>(view.size(), N);
        std::copy_n(view.begin(), n, bytes.begin());
        std::fill(bytes.begin() + n, bytes.end(), 0);
        return *this;
    }

    void SerializeTo(sys::Bytes& out) const { out.insert(out.end(), bytes.begin(), bytes.end()); }
    sys::Bytes Serialize() const { return sys::Bytes(bytes.begin(), bytes.end()); }
    // The position behind the N bytes, or "[bytesParse] seek out of buf len.".
    [[nodiscard]] sys::Result<uint32_t> Parse(sys::ByteView buf, uint32_t seek) {
        if (!HasRoom(buf, seek, N)) return sys::Error("[bytesParse] seek out of buf len.");
        std::copy_n(buf.begin() + seek, N, bytes.begin());
        return seek + N;
    }
    uint32_t Size() const { return N; }

    sys::ByteView View() const { return bytes; }
    std::string ToHex() const { return sys::ToHex(bytes); }
    // The bytes as characters: a diamond name as shown, a hash as a key of known items.
    std::string ToText() const { return std::string(bytes.begin(), bytes.end()); }

    // An address's Base58Check text.
    std::string ToReadable() const requires(N == 21) { return account::Base58CheckEncode(bytes); }

    // The first 16 bytes of a hash.
    BytesN<16> GetHalfChecker() const requires(N == 32) { return BytesN<16>(sys::ByteView(bytes).first(16)); }

    friend constexpr bool operator==(const BytesN&, const BytesN&) = default;
    friend constexpr auto operator<=>(const BytesN&, const BytesN&) = default;
};

using Bytes2 = BytesN<2>;
using Bytes3 = BytesN<3>;
using Bytes4 = BytesN<4>;
using Bytes5 = BytesN<5>;
using Bytes6 = BytesN<6>;
using Bytes8 = BytesN<8>;
using Bytes10 = BytesN<10>;
using Bytes12 = BytesN<12>;
using Bytes14 = BytesN<14>;
using Bytes15 = BytesN<15>;
using Bytes16 = BytesN<16>;
using Bytes17 = BytesN<17>;
using Bytes18 = BytesN<18>;
using Bytes21 = BytesN<21>;
using Bytes24 = BytesN<24>;
using Bytes32 = BytesN<32>;
using Bytes33 = BytesN<33>;
using Bytes64 = BytesN<64>;

}  // namespace tevrin::core::fields

template <uint32_t N>
struct std::hash<tevrin::core::fields::BytesN<N>> {
    size_t operator()(const tevrin::core::fields::BytesN<N>& b) const noexcept {
        return std::hash<std::string_view>{}(
            std::string_view(reinterpret_cast<const char*>(b.bytes.data()), b.bytes.size()));
    }
};
