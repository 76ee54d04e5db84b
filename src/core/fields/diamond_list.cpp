/*
 * Moves a list of 6-byte names between its binary form, its comma-separated text and memory. Both
 * readers set the count together with the names, while the binary writer compares the two before
 * it emits anything. Code that edits the names directly must therefore update the count too, or
 * writing fails.
 */
#include "core/fields/diamond_list.hpp"

#include <algorithm>

#include "vexlo/diamond.hpp"

namespace tevrin::core::fields {

sys::Error DiamondListMaxLen200::SerializeTo(sys::Bytes& out) const {
    // Both checks run before the first append, so a refused list leaves `out` untouched.
    if (Count.value != Diamonds.size()) return sys::Error("diamond list number quantity count error");
    if (Diamonds.size() > kDiamondListMax) return sys::Error("diamonds quantity cannot over 200");
    Count.SerializeTo(out);
    for (const Bytes6& name : Diamonds) name.SerializeTo(out);
    return sys::Error();
}

sys::Result<sys::Bytes> DiamondListMaxLen200::Serialize() const {
    sys::Bytes out;
    out.reserve(Size());
    TEVRIN_TRY(SerializeTo(out));
    return out;
}

sys::Result<uint32_t> DiamondListMaxLen200::Parse(sys::ByteView buf, uint32_t seek) {
    if (seek >= buf.size()) return sys::Error("[DiamondListMaxLen200.Parse] seek out of buf len.");
    TEVRIN_ASSIGN_OR_RETURN(seek, Count.Parse(buf, seek));
    // Cleared only once the count is read, so a failed count read keeps the old names. A name that
    // fails later leaves Count above the names held, which SerializeTo then refuses.
    Diamonds.clear();
    // Reserve no more than the buffer can hold.
    Diamonds.reserve(std::min<size_t>(Count.value, (buf.size() - seek) / Bytes6::kSize));
    for (unsigned i = 0; i < Count.value; ++i) {
        Bytes6 name;
        TEVRIN_ASSIGN_OR_RETURN(seek, name.Parse(buf, seek));
        Diamonds.push_back(name);
    }
    return seek;
}

std::string DiamondListMaxLen200::SerializeTVRDlistToCommaSplitString() const {
    std::string text;
    text.reserve(Diamonds.size() * (Bytes6::kSize + 1));
    for (size_t i = 0; i < Diamonds.size(); ++i) {
        if (i > 0) text.push_back(',');
        text.append(reinterpret_cast<const char*>(Diamonds[i].bytes.data()), Bytes6::kSize);
    }
    return text;
}

sys::Error DiamondListMaxLen200::ParseTVRDlistBySplitCommaFromString(std::string_view text) {
    std::string cleaned;
    cleaned.reserve(text.size());
    for (char c : text) {
        if (c != ' ' && c != '\n') cleaned.push_back(c);
    }
    // These views point into `cleaned`, which must stay unmodified until the names are copied out
    // below.
    std::vector<std::string_view> items;
    for (size_t start = 0;;) {
        const size_t comma = cleaned.find(',', start);
        const size_t end = comma == std::string::npos ? cleaned.size() : comma;
        // Empty pieces are kept: "A,,B" gives three items, and empty text gives one empty item.
        items.push_back(std::string_view(cleaned).substr(start, end - start));
        if (items.size() > kDiamondListMax) return sys::Error("diamonds quantity cannot over 200");
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    std::vector<Bytes6> names;
    names.reserve(items.size());
    for (std::string_view item : items) {
        if (!vexlo::IsDiamondValueString(item))
            return sys::Error::Format("<%s> not a valid diamond name", item);
        names.emplace_back(sys::AsBytes(item));
    }
    // The cap of 200 items keeps this cast lossless. Assigning only after the last name has passed
    // keeps the old list intact on failure.
    Count = VarUint1(static_cast<uint8_t>(names.size()));
    Diamonds = std::move(names);
    return sys::Error();
}

}  // namespace tevrin::core::fields
