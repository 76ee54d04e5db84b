// Every field parser over the input, at the start and one byte in; what parsed is written back and must
// give Size() bytes, equal to the bytes read wherever the form is canonical.
#include <cstdint>
#include <cstring>
#include <optional>

#include "core/fields/bool_field.hpp"
#include "core/fields/bytes_n.hpp"
#include "core/fields/diamond_list.hpp"
#include "core/fields/multisign.hpp"
#include "core/fields/optional_address.hpp"
#include "core/fields/satoshi_variation.hpp"
#include "core/fields/sign.hpp"
#include "core/fields/trim_string.hpp"
#include "core/fields/varuint.hpp"
#include "round_trip.hpp"

namespace {

using namespace tevrin::core;
using tevrin::fuzz::Require;

// The written form; none for a list that was read but is too long to write.
std::optional<sys::Bytes> Written(const fields::DiamondListMaxLen200& v) {
    auto out = v.Serialize();
    if (v.Diamonds.size() > fields::kDiamondListMax) {
        Require(!out.ok() && out.error().text() == "diamonds quantity cannot over 200");
        return std::nullopt;
    }
    Require(out.ok());
    return *out;
}
template <typename T>
std::optional<sys::Bytes> Written(const T& v) {
    return v.Serialize();
}

// Parses a T at `seek`; when it parses, checks its written form. `canonical` tells whether the
// written bytes must equal those read; when not, only the leading flag byte differs.
template <typename T, typename Canonical>
void Check(sys::ByteView buf, uint32_t seek, Canonical canonical) {
    T v;
    const auto bytes_read = tevrin::fuzz::BytesRead(buf, seek, v.Parse(buf, seek));
    if (!bytes_read) return;
    const sys::ByteView read = *bytes_read;
    const std::optional<sys::Bytes> written = Written(v);
    if (!written) return;
    const sys::Bytes& out = *written;
    Require(out.size() == v.Size() && out.size() == read.size());
    if (canonical(v)) {
        Require(std::memcmp(out.data(), read.data(), out.size()) == 0);
    } else {
        Require(std::memcmp(out.data() + 1, read.data() + 1, out.size() - 1) == 0);
        Require(out[0] == 1 && read[0] > 1);
    }
    T again;
    auto reread = again.Parse(out, 0);
    Require(reread.ok() && *reread == out.size() && Written(again) == out);
}

template <typename T>
void CheckCanonical(sys::ByteView buf, uint32_t seek) {
    Check<T>(buf, seek, [](const T&) { return true; });
}

// Flag-led fields write any set flag as 1.
template <typename T>
void CheckFlagged(sys::ByteView buf, uint32_t seek) {
    Check<T>(buf, seek, [&](const T&) { return buf[seek] <= 1; });
}

void CheckAll(sys::ByteView buf, uint32_t seek) {
    using namespace fields;
    CheckCanonical<VarUint1>(buf, seek);
    CheckCanonical<VarUint2>(buf, seek);
    CheckCanonical<VarUint3>(buf, seek);
    CheckCanonical<VarUint4>(buf, seek);
    CheckCanonical<VarUint5>(buf, seek);
    CheckCanonical<VarUint6>(buf, seek);
    CheckCanonical<VarUint7>(buf, seek);
    CheckCanonical<VarUint8>(buf, seek);
    CheckFlagged<Bool>(buf, seek);
    CheckCanonical<Bytes2>(buf, seek);
    CheckCanonical<Bytes6>(buf, seek);
    CheckCanonical<Bytes21>(buf, seek);
    CheckCanonical<Bytes33>(buf, seek);
    CheckCanonical<Bytes64>(buf, seek);
    CheckCanonical<TrimString16>(buf, seek);
    CheckCanonical<TrimString34>(buf, seek);
    CheckFlagged<OptionalAddress>(buf, seek);
    CheckFlagged<SatoshiVariation>(buf, seek);
    CheckCanonical<DiamondListMaxLen200>(buf, seek);
    CheckCanonical<Sign>(buf, seek);
    CheckCanonical<Multisign>(buf, seek);

    TrimString16 text;
    if (text.Parse(buf, seek).ok()) (void)text.ValueShow();
    DiamondListMaxLen200 list;
    const std::string_view as_text(reinterpret_cast<const char*>(buf.data()), buf.size());
    if (!list.ParseTVRDlistBySplitCommaFromString(as_text)) {
        Require(list.Count.value == list.Diamonds.size() && list.Diamonds.size() <= kDiamondListMax);
        Require(Written(list)->size() == list.Size());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return tevrin::fuzz::AtStartAndOneIn(data, size, CheckAll);
}
