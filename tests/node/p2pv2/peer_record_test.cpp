/*
 * Pins the byte layout of a found-nodes list in both directions and the filter on IPv4 addresses
 * that may be dialled. A record takes 22 bytes: 4 of address, 2 of port with the high byte first,
 * then the 16-byte ID, with nothing between records. The parser is fed the serializer's own
 * output, so its checks build on the layout proven just before.
 */
#include "node/p2pv2/peer_record.hpp"

#include <gtest/gtest.h>

namespace tevrin::node::p2pv2 {
namespace {

using core::sys::Bytes;
using core::sys::net::TcpAddr;

PeerID IdOf(char fill) { return PeerID(kPeerIDSize, fill); }

TEST(PeerRecord, SerializeAndParse) {
    TcpAddr v6;
    v6.ip = {0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    v6.port = 9;
    std::vector<FdNodes> nodes = {
        {TcpAddr::FromIPv4({203, 0, 113, 5}, 3331), IdOf('a')},
        {v6, IdOf('b')},
    };
    Bytes bytes = SerializeFindNodesToBytes(nodes);
    // Port 3331 is 13 * 256 + 3, hence 0x0D, 0x03.
    Bytes want = {203, 0, 113, 5, 0x0D, 0x03};
    want.insert(want.end(), kPeerIDSize, 'a');
    want.insert(want.end(), {0, 0, 0, 0, 0x00, 0x09});  // an IPv6 address is written as 0.0.0.0
    want.insert(want.end(), kPeerIDSize, 'b');
    EXPECT_EQ(bytes, want);

    std::vector<FdNodes> parsed = ParseFindNodesFromBytes(bytes);
    ASSERT_EQ(parsed.size(), 2u);
    EXPECT_EQ(parsed[0].TcpAddr.ToString(), "203.0.113.5:3331");
    EXPECT_EQ(parsed[0].ID, IdOf('a'));
    EXPECT_EQ(parsed[1].TcpAddr.ToString(), "0.0.0.0:9");
    EXPECT_EQ(parsed[1].ID, IdOf('b'));

    // Apart from the empty input, no size here is a multiple of 22. 43 holds one whole record, yet
    // that one is not returned either.
    for (size_t size : {0u, 21u, 23u, 43u}) {
        EXPECT_TRUE(ParseFindNodesFromBytes(Bytes(size, 1)).empty()) << size;
    }
}

TEST(PeerRecord, FoundAddressesThatCannotBeDialled) {
    struct Case {
        std::array<uint8_t, 4> ip;
        bool want;
    } cases[] = {
        {{0, 0, 0, 0}, false},         {{224, 0, 0, 1}, false},   {{239, 255, 255, 255}, false},
        {{255, 255, 255, 255}, false}, {{127, 0, 0, 1}, true},    {{223, 255, 255, 255}, true},
        {{240, 0, 0, 1}, true},        {{198, 51, 100, 7}, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsDialableFoundAddress(TcpAddr::FromIPv4(c.ip, 1)), c.want)
            << TcpAddr::FromIPv4(c.ip, 1).ToString();
    }
}

}  // namespace
}  // namespace tevrin::node::p2pv2
