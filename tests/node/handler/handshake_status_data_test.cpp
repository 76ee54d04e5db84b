/*
 * Checks the byte layout of the status message and the rule that decides which protocol versions a
 * node accepts.
 */
#include "node/handler/handshake_status_data.hpp"

#include <gtest/gtest.h>

#include "core/sys/bytes.hpp"

namespace tevrin::node::handler {
namespace {

TEST(HandShakeStatusData, WritesTheSeventyEightBytesInOrderAndReadsThemBack) {
    HandShakeStatusData status;
    status.GenesisBlockHash.bytes.fill(0x11);
    status.LastestBlockHeight = 0x0102030405060708;
    status.LastestBlockHash.bytes.fill(0x22);
    const core::sys::Bytes bytes = status.Serialize();
    ASSERT_EQ(bytes.size(), HandShakeStatusData::kSize);
    // These 14 bytes follow the 32-byte genesis hash: version 01, type 02, kind 000c, repair 0001,
    // then the height, all high byte first. The test leaves the first four at their defaults.
    EXPECT_EQ(core::sys::ToHex(core::sys::ByteView(bytes).subspan(32, 14)), "0102000c00010102030405060708");

    HandShakeStatusData read;
    auto seek = read.Parse(bytes, 0);
    ASSERT_TRUE(seek.ok()) << seek.error().text();
    EXPECT_EQ(*seek, HandShakeStatusData::kSize);
    EXPECT_EQ(read.Serialize(), bytes);
    EXPECT_FALSE(read.Parse(core::sys::ByteView(bytes).first(77), 0).ok());
}

TEST(HandShakeStatusData, CompatibleTuples) {
    struct Case {
        uint8_t version, type;
        uint16_t kind, repair;
        bool compatible;
    };
    // The tuple is compared from left to right with the node's own 1, 2, 12, 1, and an equal or
    // lower one is compatible. 1, 2, 11, 5 passes because the lower kind decides before the repair
    // number is looked at.
    const Case cases[] = {
        {1, 2, 12, 1, true}, {1, 2, 11, 5, true}, {0, 0, 0, 0, true},   {1, 2, 12, 2, false},
        {2, 0, 0, 0, false}, {1, 3, 0, 0, false}, {1, 2, 13, 0, false},
    };
    for (const Case& c : cases) {
        HandShakeStatusData status;
        status.BlockVersion = c.version;
        status.TransactionType = c.type;
        status.ActionKind = c.kind;
        status.RepairNum = c.repair;
        EXPECT_EQ(status.IsCompatible(), c.compatible)
            << int(c.version) << "," << int(c.type) << "," << c.kind << "," << c.repair;
    }
}

}  // namespace
}  // namespace tevrin::node::handler
