/*
 * Covers how a peer's self-chosen name is made printable and how much a peer remembers per kind.
 * The name is checked on the function alone, then through a real handshake up to the recorded
 * event; the memory is checked on a peer built directly on a node that is not started.
 */
#include "node/p2pv2/peer.hpp"

#include <gtest/gtest.h>

#include "node/p2pv2/p2p_fixture.hpp"

namespace tevrin::node::p2pv2::testing {
namespace {

TEST(Peer, NamesArePrintedWithControlBytesEscaped) {
    // Bytes c2 9b are valid UTF-8 for U+009B, a control character, so both are escaped; U+00A0,
    // the first code point past that control range, stays.
    struct Case {
        std::string name, want;
    } cases[] = {
        {"node7", "node7"},
        {"a\nb", "a\\x0ab"},
        {"\x1b[31mred", "\\x1b[31mred"},
        {std::string("nul\0x", 5), "nul\\x00x"},
        {"del\x7f", "del\\x7f"},
        {"csi\xc2\x9b"
         "2J",
         "csi\\xc2\\x9b2J"},
        {"caf\xc3\xa9 \xe5\x8c\xba", "caf\xc3\xa9 \xe5\x8c\xba"},  // printable UTF-8 stays
        {"\xc2\xa0nbsp", "\xc2\xa0nbsp"},
    };
    for (const auto& c : cases) EXPECT_EQ(PrintableName(c.name), c.want) << c.want;

    // What a peer calls itself reaches the handler escaped, with its proven address when there is one.
    Recorder rec;
    // Declared after the recorder it reports to, so the node is destroyed first.
    auto node = NewP2P(TestConfig(RandomId(), &rec));
    ASSERT_FALSE(node->Start());
    RawPeer peer(node->ListenPort());
    ASSERT_FALSE(peer.Hello(RandomId(), 1, "x\r\n[Peer] fake"));
    ASSERT_TRUE(Eventually([&] { return rec.Count("connect") == 1; }));
    EXPECT_EQ(rec.Events()[0], "connect x\\x0d\\x0a[Peer] fake");
}

TEST(Peer, KnowledgePerKindIsBounded) {
    Recorder rec;
    auto node = NewP2P(TestConfig(RandomId(), &rec));
    Peer peer(node.get(), &rec);
    for (int i = 0; i < 121; ++i) EXPECT_TRUE(peer.AddKnowledge("tx", "key" + std::to_string(i)));
    // Counts hits, so the test does not fix which of the 121 keys gave way; only the newest must
    // remain.
    int known = 0;
    for (int i = 0; i < 121; ++i) known += peer.CheckKnowledge("tx", "key" + std::to_string(i)) ? 1 : 0;
    EXPECT_EQ(known, 120);
    EXPECT_TRUE(peer.CheckKnowledge("tx", "key120"));
    EXPECT_FALSE(peer.CheckKnowledge("block", "key120"));  // kinds are apart
    EXPECT_TRUE(peer.AddKnowledge("block", "key120"));
    EXPECT_EQ(peer.SendDataMsg(1, {}).text(), "conn is nil");  // no connection yet
}

}  // namespace
}  // namespace tevrin::node::p2pv2::testing
