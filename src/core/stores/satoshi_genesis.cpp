/*
 * Converts lists of bitcoin-move entries to and from two forms: fixed-width binary pages and
 * comma-separated text lines. The binary side leans on the record's own SerializeTo and Parse,
 * with each parse returning the position where the next begins. The text side checks a line
 * completely before it builds an entry. The two readers treat bad input differently: the binary
 * one keeps what it has read so far, the text one gives up the whole list.
 */
#include "core/stores/satoshi_genesis.hpp"

#include <algorithm>
#include <optional>
#include <string_view>

#include "core/account/address.hpp"
#include "core/sys/decimal.hpp"
#include "core/sys/sprintf.hpp"

namespace tevrin::core::stores {

namespace {

constexpr size_t kShowParts = 8;  // comma-separated parts of one shown line

std::optional<SatoshiGenesis> ParseShownLine(std::string line) {
    // Every space goes, even inside a number, so "1 2" reads as 12. This must happen before the
    // split, because the parts are views into this string.
    line.erase(std::remove(line.begin(), line.end(), ' '), line.end());
    std::vector<std::string_view> parts;
    std::string_view rest = line;
    while (true) {
        const size_t comma = rest.find(',');
        // Without a comma, substr(0, npos) takes all that is left, so the last part is stored
        // before the loop ends. A trailing comma adds an empty ninth part, and the line is
        // refused.
        parts.push_back(rest.substr(0, comma));
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    if (parts.size() != kShowParts) return std::nullopt;
    int64_t numbers[6];
    for (size_t i = 0; i < 6; ++i) {
        const auto n = sys::ParseDecimalWithPlus<int64_t>(parts[i]);
        if (!n) return std::nullopt;
        numbers[i] = *n;
    }
    auto address = account::CheckReadableAddress(parts[6]);
    if (!address.ok()) return std::nullopt;
    sys::Bytes hash;
    // The length check comes before the Bytes32 is built, so only a hash of exactly 32 bytes, or
    // 64 hex digits, gets through.
    if (!sys::FromHex(parts[7], hash) || hash.size() != fields::Bytes32::kSize) return std::nullopt;

    // Each number keeps the low bytes its field holds.
    SatoshiGenesis g;
    g.TransferNo = static_cast<uint32_t>(numbers[0]);
    g.BitcoinBlockHeight = static_cast<uint32_t>(numbers[1]);
    // The mask keeps 40 bits for the five-byte field, where the casts around it keep 32:
    // 4294967297 would become 1 in TransferNo but stays whole here.
    g.BitcoinBlockTimestamp = static_cast<uint64_t>(numbers[2]) & 0xFFFFFFFFFFull;
    g.BitcoinEffectiveGenesis = static_cast<uint32_t>(numbers[3]);
    g.BitcoinQuantity = static_cast<uint32_t>(numbers[4]);
    g.AdditionalTotalTvrAmount = static_cast<uint32_t>(numbers[5]);
    g.OriginAddress = *address;
    g.BitcoinTransferHash = fields::Bytes32(hash);
    return g;
}

}  // namespace

sys::Bytes SatoshiGenesisPageSerialize(const std::vector<SatoshiGenesis>& entries) {
    sys::Bytes out;
    out.reserve(entries.size() * kSatoshiGenesisSize);
    for (const auto& e : entries) (void)e.SerializeTo(out);  // fixed-width fields: never fails
    return out;
}

std::vector<SatoshiGenesis> SatoshiGenesisPageParse(sys::ByteView buf, uint32_t seek) {
    std::vector<SatoshiGenesis> entries;
    // Also protects the unsigned subtraction below, which would wrap to a huge reservation if seek
    // lay beyond the buffer.
    if (seek >= buf.size()) return entries;
    entries.reserve((buf.size() - seek) / kSatoshiGenesisSize);
    while (true) {
        SatoshiGenesis g;
        auto next = g.Parse(buf, seek);
        // A failed parse is the normal way out, since the page carries no count. With 160 bytes
        // left, two entries are read and the last 4 bytes are ignored.
        if (!next.ok()) break;
        entries.push_back(g);
        seek = *next;
    }
    return entries;
}

std::vector<std::string> SatoshiGenesisPageSerializeForShow(const std::vector<SatoshiGenesis>& entries) {
    std::vector<std::string> lines;
    lines.reserve(entries.size());
    for (const auto& e : entries) {
        lines.push_back(sys::Sprintf(
            "%d,%d,%d,%d,%d,%d,%s,%s", e.TransferNo.value, e.BitcoinBlockHeight.value,
            e.BitcoinBlockTimestamp.value, e.BitcoinEffectiveGenesis.value, e.BitcoinQuantity.value,
            e.AdditionalTotalTvrAmount.value, e.OriginAddress.ToReadable(), e.BitcoinTransferHash.ToHex()));
    }
    return lines;
}

std::vector<SatoshiGenesis> SatoshiGenesisPageParseForShow(const std::vector<std::string>& lines) {
    std::vector<SatoshiGenesis> entries;
    entries.reserve(lines.size());
    for (const auto& line : lines) {
        auto g = ParseShownLine(line);
        if (!g) return {};
        entries.push_back(*g);
    }
    return entries;
}

}  // namespace tevrin::core::stores
