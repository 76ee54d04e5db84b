/*
 * Keeps the supply statistics as an array of doubles beside an array of marks, and moves them to
 * and from a counted big-endian form. Every access by slot passes the same range check first. The
 * marks are not stored: Serialize writes all slots, so a parsed copy of its output has each slot
 * marked, even those never changed.
 */
#include "core/stores/total_supply.hpp"

#include <bit>

#include "core/fields/parse_room.hpp"
#include "core/sys/output.hpp"

namespace tevrin::core::stores {

namespace {

constexpr uint32_t kSlotBytes = 8;  // bytes of one stored double

void CheckSlot(size_t slot) {
    if (slot >= TotalSupply::kSlotCount) core::sys::Fatal("total supply slot out of range");
}

}  // namespace

double TotalSupply::Get(size_t slot) const {
    CheckSlot(slot);
    return marks_[slot] ? slots_[slot] : 0.0;
}

void TotalSupply::Set(size_t slot, double value) {
    CheckSlot(slot);
    marks_[slot] = true;
    slots_[slot] = value;
}

void TotalSupply::DoAdd(size_t slot, double value) {
    CheckSlot(slot);
    marks_[slot] = true;
    slots_[slot] = slots_[slot] + value;
}

void TotalSupply::DoSub(size_t slot, double value) {
    CheckSlot(slot);
    marks_[slot] = true;
    slots_[slot] = slots_[slot] - value;
}

bool TotalSupply::IsMarked(size_t slot) const {
    CheckSlot(slot);
    return marks_[slot];
}

sys::Bytes TotalSupply::Serialize() const {
    sys::Bytes out;
    out.reserve(kSerializedSize);
    out.push_back(static_cast<uint8_t>(kSlotCount));
    for (double v : slots_) {
        const uint64_t bits = std::bit_cast<uint64_t>(v);
        // Counts i from 7 down to 0 without the unsigned index wrapping, highest byte first: 1.0
        // has the bits 0x3FF0000000000000 and is written as 3F, F0 and six zero bytes.
        for (uint32_t i = kSlotBytes; i-- > 0;) out.push_back(static_cast<uint8_t>(bits >> (8 * i)));
    }
    return out;
}

sys::Result<uint32_t> TotalSupply::Parse(sys::ByteView buf, uint32_t seek) {
    // Clearing comes before any check, so a failed parse leaves the object empty instead of
    // holding old values. With a count below 32, the slots after it stay 0.0 and unmarked.
    slots_.fill(0.0);
    marks_.fill(false);
    if (seek >= buf.size()) return sys::Error("buf too short");
    const uint32_t count = buf[seek];
    if (count > kSlotCount) {
        return sys::Error::Format("total supply holds %d slots, more than %d", count, kSlotCount);
    }
    ++seek;
    if (!fields::HasRoom(buf, seek, uint64_t{kSlotBytes} * count)) {
        return sys::Error::Format("total supply buf too short for %d slots", count);
    }
    for (uint32_t s = 0; s < count; ++s) {
        uint64_t bits = 0;
        for (uint32_t i = 0; i < kSlotBytes; ++i) bits = bits << 8 | buf[seek + i];
        slots_[s] = std::bit_cast<double>(bits);
        marks_[s] = true;
        seek += kSlotBytes;
    }
    return seek;
}

TotalSupply NewTotalSupplyStoreData() { return TotalSupply{}; }

}  // namespace tevrin::core::stores
