#include "miner/minerpool/unsettled_find.hpp"

#include <limits>

#include "core/fields/amount.hpp"
#include "core/fields/parse_room.hpp"
#include "core/fields/varuint.hpp"

namespace tevrin::miner::minerpool {

using core::fields::VarUint2;
using core::fields::VarUint4;
using core::fields::VarUint8;
using core::sys::Bytes;
using core::sys::ByteView;
using core::sys::Error;
using core::sys::Result;

namespace {

constexpr size_t kMaxWorthBytes = std::numeric_limits<uint16_t>::max();

}  // namespace

Error UnsettledFind::SerializeTo(Bytes& out) const {
    VarUint4(height).SerializeTo(out);
    hash.SerializeTo(out);
    VarUint8(static_cast<uint64_t>(foundAt)).SerializeTo(out);
    finder.SerializeTo(out);
    VarUint4(static_cast<uint32_t>(accounts.size())).SerializeTo(out);
    for (const UnsettledWorth& account : accounts) {
        const Bytes worth = core::fields::MagnitudeBytes(account.worth);
        if (worth.size() > kMaxWorthBytes) return Error("unsettled find: worth too large to store");
        account.address.SerializeTo(out);
        VarUint4(account.prevTransferBlockHeight).SerializeTo(out);
        VarUint2(static_cast<uint16_t>(worth.size())).SerializeTo(out);
        out.insert(out.end(), worth.begin(), worth.end());
    }
    return Error();
}

Result<uint32_t> UnsettledFind::Parse(ByteView buf, uint32_t seek) {
    const Error short_record("unsettled find: record ends early");
    if (!core::fields::HasRoom(buf, seek, kHeadSize)) return short_record;
    UnsettledFind read;
    VarUint4 number;
    VarUint8 when;
    uint32_t at = *number.Parse(buf, seek);
    read.height = number.value;
    at = *read.hash.Parse(buf, at);
    at = *when.Parse(buf, at);
    read.foundAt = static_cast<int64_t>(when.value);
    at = *read.finder.Parse(buf, at);
    at = *number.Parse(buf, at);
    const uint32_t count = number.value;
    // Every address takes at least its head, so the count is checked before anything is reserved.
    if (!core::fields::HasRoom(buf, at, static_cast<uint64_t>(count) * kWorthHead)) return short_record;
    read.accounts.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        if (!core::fields::HasRoom(buf, at, kWorthHead)) return short_record;
        UnsettledWorth account;
        VarUint2 length;
        at = *account.address.Parse(buf, at);
        at = *number.Parse(buf, at);
        account.prevTransferBlockHeight = number.value;
        at = *length.Parse(buf, at);
        if (!core::fields::HasRoom(buf, at, length.value)) return short_record;
        account.worth = core::fields::MagnitudeFromBytes(buf.subspan(at, length.value));
        at += length.value;
        read.accounts.push_back(std::move(account));
    }
    *this = std::move(read);
    return at;
}

Result<Bytes> SerializeUnsettledFinds(const std::vector<UnsettledFind>& finds) {
    Bytes out;
    VarUint4(static_cast<uint32_t>(finds.size())).SerializeTo(out);
    for (const UnsettledFind& find : finds) TEVRIN_TRY(find.SerializeTo(out));
    return out;
}

Result<std::vector<UnsettledFind>> ParseUnsettledFinds(ByteView buf) {
    VarUint4 count;
    Result<uint32_t> at = count.Parse(buf, 0);
    if (!at.ok()) return Error("unsettled finds: list ends early");
    // Every find takes at least its head.
    if (!core::fields::HasRoom(buf, *at, static_cast<uint64_t>(count.value) * UnsettledFind::kHeadSize))
        return Error("unsettled finds: list ends early");
    std::vector<UnsettledFind> finds(count.value);
    for (UnsettledFind& find : finds) {
        at = find.Parse(buf, *at);
        if (!at.ok()) return at.error();
    }
    if (*at != buf.size()) return Error("unsettled finds: bytes behind the list");
    return finds;
}

}  // namespace tevrin::miner::minerpool
