// Fixed-width texts of the ledger's binary formats (e.g. a coinbase message): exactly N bytes, the text
// cut at N or padded with spaces; reading drops the trailing spaces. Plain values, any thread.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/fields/parse_room.hpp"
#include "core/fields/serialized.hpp"
#include "core/sys/bytes.hpp"
#include "core/sys/error.hpp"

namespace tevrin::core::fields {

template <uint32_t N>
struct TrimString {
    static constexpr uint32_t kSize = N;  // bytes
    static constexpr char kPad = ' ';

    std::string value;

    TrimString() = default;
    explicit TrimString(std::string_view text) : value(text) {}

    void SerializeTo(sys::Bytes& out) const {
        const size_t n = std::min<size_t>(value.size(), N);
        out.insert(out.end(), value.begin(), value.begin() + n);
        out.insert(out.end(), N - n, static_cast<uint8_t>(kPad));
    }
    sys::Bytes Serialize() const { return SerializedBytes(*this); }
    // The position behind the N bytes, or "[trimStringParse] seek out of buf len.".
    [[nodiscard]] sys::Result<uint32_t> Parse(sys::ByteView buf, uint32_t seek) {
        if (!HasRoom(buf, seek, N)) return sys::Error("[trimStringParse] seek out of buf len.");
        const uint8_t* begin = buf.data() + seek;
        size_t n = N;
        while (n > 0 && begin[n - 1] == kPad) --n;
        value.assign(reinterpret_cast<const char*>(begin), n);
        return seek + N;
    }
    uint32_t Size() const { return N; }

    // Display form: trailing spaces dropped, then the printable ASCII prefix, each '"' shown as '\''.
    std::string ValueShow() const {
        size_t end = value.size();
        while (end > 0 && value[end - 1] == kPad) --end;
        std::string shown;
        for (size_t i = 0; i < end; ++i) {
            const auto c = static_cast<unsigned char>(value[i]);
            if (c < 0x20 || c > 0x7E) break;
            shown.push_back(c == '"' ? '\'' : static_cast<char>(c));
        }
        return shown;
    }

    friend bool operator==(const TrimString&, const TrimString&) = default;
};

using TrimString16 = TrimString<16>;
using TrimString34 = TrimString<34>;
using TrimString64 = TrimString<64>;

}  // namespace tevrin::core::fields
