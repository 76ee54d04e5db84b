/*
 * Checks the byte layout of data frames in both directions: what EncodeDataFrame writes must equal
 * a hand-built EncodeFrame, and DataMessageType must find the type again once the four length
 * bytes are cut off.
 */
#include "node/p2pv2/frame.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

namespace tevrin::node::p2pv2::testing {
namespace {

TEST(Frame, ADataFrameIsTheFrameOfTheTypeAndTheBody) {
    struct Case {
        uint16_t type;
        sys::Bytes body;
    } cases[] = {
        {0x0102, {}},
        {0xFFFE, {9, 8, 7}},
        {5, sys::Bytes(70000, 0xAB)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // The message type goes first, high byte before low: 0x0102 becomes 1, 2.
        sys::Bytes payload(2 + c.body.size());
        payload[0] = static_cast<uint8_t>(c.type >> 8);
        payload[1] = static_cast<uint8_t>(c.type);
        std::copy(c.body.begin(), c.body.end(), payload.begin() + 2);
        const sys::Bytes frame = EncodeDataFrame(c.type, c.body);
        EXPECT_EQ(frame, EncodeFrame(kFrameData, payload));
        // The length counts the frame type byte but not itself: a 3-byte body makes a 5-byte
        // payload and a length of 6.
        EXPECT_EQ(ReadUint32(frame.data()), 1 + payload.size());

        // What the reader takes: the frame without its length.
        const sys::Bytes read(frame.begin() + 4, frame.end());
        EXPECT_EQ(DataMessageType(read), std::optional<uint16_t>(c.type));
        EXPECT_EQ(sys::Bytes(read.begin() + kDataFrameHead, read.end()), c.body);
    }
}

TEST(Frame, OnlyADataFrameLongEnoughHasAMessageType) {
    struct Case {
        sys::Bytes frame;
        std::optional<uint16_t> type;
    } cases[] = {
        {{kFrameData, 0, 7}, 7},
        {{kFrameData, 1, 0, 42}, 256},
        {{kFrameData, 0}, std::nullopt},
        {{kFrameData}, std::nullopt},
        {{kFramePing, 0, 7}, std::nullopt},
        {{kFrameHello, 0, 7, 1}, std::nullopt},
    };
    // Two type bytes must follow kFrameData; 1, 0 reads as 256, and the 42 after it is body.
    for (const Case& c : cases) EXPECT_EQ(DataMessageType(c.frame), c.type) << sys::ToHex(c.frame);
}

}  // namespace
}  // namespace tevrin::node::p2pv2::testing
