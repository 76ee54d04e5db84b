// The supply statistics: change marks, the slot arithmetic and the 257-byte stored form.
#include "core/stores/total_supply.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/hex.hpp"

namespace tevrin::core::stores {
namespace {

using sys::Bytes;
using testing::Hex;
using testing::NoSpaces;
using testing::Repeat;

// One slot holding +0.0, as the hex of its eight bytes.
const std::string kZeroSlot = Repeat("00", 8);

TEST(TotalSupply, NeverStoredIsAllZeroAndUnmarked) {
    const TotalSupply s = NewTotalSupplyStoreData();
    for (size_t i = 0; i < TotalSupply::kSlotCount; ++i) {
        EXPECT_EQ(s.Get(i), 0.0);
        EXPECT_FALSE(s.IsMarked(i));
    }
    // The leading 0x20 is the slot count, 32; with 32 slots of 8 bytes that gives 1 + 256 = 257
    // bytes. Slots that were never marked are written too.
    EXPECT_EQ(sys::ToHex(s.Serialize()), "20" + Repeat(kZeroSlot, 32));
}

TEST(TotalSupply, SlotArithmeticAndBytes) {
    TotalSupply s = NewTotalSupplyStoreData();
    s.DoAdd(TotalSupply::kBlockReward, 1.5);
    EXPECT_EQ(s.Get(2), 1.5);
    EXPECT_TRUE(s.IsMarked(2));
    s.DoAdd(TotalSupply::kBlockReward, 0.25);
    s.Set(TotalSupply::kMintedDiamond, 1.0);
    // Subtracting from an untouched slot goes below zero, here to -2.0; there is no floor at 0.
    s.DoSub(TotalSupply::kLocatedInChannel, 2.0);
    s.DoSub(TotalSupply::kChannelOfOpening, 0.0);  // marks the slot though it stays 0
    s.Set(31, -0.0);                               // the sign bit is kept
    // 1.5 + 0.25 is exact in binary, so plain equality is enough here.
    EXPECT_EQ(s.Get(2), 1.75);
    EXPECT_EQ(s.Get(5), -2.0);
    EXPECT_TRUE(s.IsMarked(7));
    EXPECT_FALSE(s.IsMarked(6));

    // Slots are IEEE 754 doubles, high byte first: 1.0 in slot 0, 1.75 in slot 2, -2.0 in slot 5
    // and -0.0 in slot 31. The last differs from zero only in its bytes, since -0.0 == 0.0 holds.
    const std::string want =
        NoSpaces("20 3ff0000000000000" + kZeroSlot + "3ffc000000000000" + Repeat(kZeroSlot, 2) +
                 "c000000000000000" + Repeat(kZeroSlot, 25) + "8000000000000000");
    EXPECT_EQ(sys::ToHex(s.Serialize()), want);
    EXPECT_EQ(s.Serialize().size(), TotalSupply::kSerializedSize);

    // A clone carries the marks over, so slot 6 stays unmarked; the stored form below has no marks
    // to carry.
    const TotalSupply copy = s.Clone();
    EXPECT_TRUE(copy.IsMarked(7));
    EXPECT_FALSE(copy.IsMarked(6));
    EXPECT_EQ(copy.Get(2), 1.75);

    TotalSupply back;
    // The ff byte is skipped by the seek of 1, and the result is the offset after the data: 1 +
    // 257 = 258.
    auto end = back.Parse(Hex("ff" + want), 1);
    ASSERT_TRUE(end.ok()) << end.error().text();
    EXPECT_EQ(*end, 258u);
    EXPECT_EQ(sys::ToHex(back.Serialize()), want);
    for (size_t i = 0; i < TotalSupply::kSlotCount; ++i)
        EXPECT_TRUE(back.IsMarked(i)) << "every stored slot is marked";
}

TEST(TotalSupply, ParseCounts) {
    struct Case {
        std::string name;
        std::string in;  // hex
        uint32_t seek;
        // 0 can stand for an error because a successful read takes at least the count byte and so
        // ends at 1 or later.
        uint32_t want_end;  // 0: an error
        std::string want_error;
        size_t marked;  // slots marked after the read
    };
    // The count byte decides how many slots are read: 02 takes 1 + 2 * 8 = 17 bytes. A count of 3
    // needs 24 bytes of slots, and the 20 given are refused.
    const std::vector<Case> cases = {
        {"two slots leave the rest unmarked", "02 4000000000000000 4008000000000000", 0, 17, "", 2},
        {"no slots", "00", 0, 1, "", 0},
        {"empty buffer", "", 0, 0, "buf too short", 0},
        {"seek at the end", "20", 1, 0, "buf too short", 0},
        {"count above 32", "21" + Repeat(kZeroSlot, 33), 0, 0, "total supply holds 33 slots, more than 32",
         0},
        {"ends inside the slots", "03" + Repeat(kZeroSlot, 2) + "00000000", 0, 0,
         "total supply buf too short for 3 slots", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TotalSupply s = NewTotalSupplyStoreData();
        s.Set(20, 9.0);  // whatever was held before the read goes
        auto end = s.Parse(Hex(NoSpaces(c.in)), c.seek);
        if (c.want_end == 0) {
            ASSERT_FALSE(end.ok());
            EXPECT_EQ(end.error().text(), c.want_error);
        } else {
            ASSERT_TRUE(end.ok()) << end.error().text();
            EXPECT_EQ(*end, c.want_end);
        }
        size_t marked = 0;
        for (size_t i = 0; i < TotalSupply::kSlotCount; ++i) marked += s.IsMarked(i);
        // Slot 20 was marked before the read, so a count of 0 in the error rows shows that a
        // failed read clears the old marks as well.
        EXPECT_EQ(marked, c.marked);
        EXPECT_EQ(s.Get(20), 0.0);
    }
    TotalSupply s;
    ASSERT_TRUE(s.Parse(Hex(NoSpaces("02 4000000000000000 4008000000000000")), 0).ok());
    EXPECT_EQ(s.Get(0), 2.0);
    EXPECT_EQ(s.Get(1), 3.0);
}

}  // namespace
}  // namespace tevrin::core::stores
