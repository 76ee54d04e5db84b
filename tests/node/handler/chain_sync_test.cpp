/*
 * Feeds hand-made messages to nodes with fake chains and peers, then checks what they asked for,
 * inserted and rolled back. The tests follow the path of a sync: a higher peer's status makes an
 * empty node ask for blocks and another node for a list of hashes, the list shows where the chains
 * meet, and the node rolls back if needed and asks for the blocks after that height. Each batch of
 * blocks then leads to the next request, to another peer or to the end of the sync. Deliver has
 * done its work when it returns, so the checks follow it directly, and the clock moves only when a
 * test adds to `now`.
 */
#include <gtest/gtest.h>

#include "core/blocks/block_v1.hpp"
#include "node/handler/handler_fixture.hpp"
#include "node/handler/print_warning.hpp"
#include "support/captured_stdout.hpp"

namespace tevrin::node::handler::testing {
namespace {

using tevrin::testing::ChainAfter;

// The node's chain grown to `height` on branch `salt`.
void Grow(FakeBlockChain& chain, uint64_t height, int salt = 0) {
    // The count is an unsigned difference, so `height` must not be below the chain's present
    // height; an equal height adds nothing. From 97, Grow(chain, 100, 1) adds 98 to 100. Another
    // salt gives other hashes at the same heights, which is how the tests make a fork.
    chain.Put(ChainAfter(chain.Height(), chain.HashAt(chain.Height()), height - chain.Height(), salt));
}

class ChainSyncTest : public ::testing::Test {
  protected:
    NodeUnderTest n;
};

TEST_F(ChainSyncTest, StatusRequestIsAnsweredWithGenesisTupleHeightAndHash) {
    Grow(n.chain, 7);
    auto peer = n.Peer("p");
    n.Deliver(peer, kMsgStatusRequest, {});
    auto sent = peer->SentOfType(kMsgStatus);
    ASSERT_EQ(sent.size(), 1u);
    HandShakeStatusData status;
    ASSERT_TRUE(status.Parse(sent[0].body, 0).ok());
    EXPECT_EQ(sent[0].body.size(), HandShakeStatusData::kSize);
    EXPECT_EQ(status.GenesisBlockHash, core::genesis::GetGenesisBlock()->Hash());
    EXPECT_TRUE(status.BlockVersion == 1 && status.TransactionType == 2 && status.ActionKind == 12 &&
                status.RepairNum == 1);
    EXPECT_EQ(status.LastestBlockHeight, 7u);
    EXPECT_EQ(status.LastestBlockHash, n.chain.HashAt(7));

    n.chain.FailState(true);
    // Without this the answer to the first request would still be in the list. A node that cannot
    // read its state stays silent.
    peer->ClearSent();
    n.Deliver(peer, kMsgStatusRequest, {});
    EXPECT_TRUE(peer->Sent().empty());
}

TEST_F(ChainSyncTest, StatusDropsStrangersAndAsksHigherPeers) {
    struct Case {
        std::string name;
        uint64_t own_height;
        Bytes body;
        bool disconnected;
        std::vector<uint64_t> blocks_asked;
        std::vector<HashListAsked> hash_lists_asked;
        std::string printed;  // the whole output, or a part of it for the warning
    };
    Bytes other_genesis = StatusBody(5, {});
    // Flipping one bit makes the byte differ whatever the genesis hash is.
    other_genesis[0] ^= 1;
    Bytes newer = StatusBody(5, {});
    newer[37] = 2;  // repair number 2 of the own tuple
    Bytes short_body = StatusBody(5, {});
    short_body.pop_back();
    // The last four rows turn on the node's own height. At 0 there is nothing to compare, so
    // blocks are asked from 1 at once. At 10 against a peer at 500 the node first asks for hashes,
    // 4 down from its own top. A peer at the same height or lower is asked for nothing.
    const std::vector<Case> cases = {
        {"77 bytes", 3, short_body, true, {}, {}, ""},
        {"other genesis",
         3,
         other_genesis,
         true,
         {},
         {},
         "Disconnect peer p, Genesis block hash is difference.\n"},
        {"newer protocol", 3, newer, true, {}, {}, std::string(UpgradeWarningText())},
        {"empty node", 0, StatusBody(500, {}), false, {1}, {}, "sync blocks from peer p: 1... "},
        {"lower node", 10, StatusBody(500, {}), false, {}, {{4, 10}}, ""},
        {"same height", 10, StatusBody(10, {}), false, {}, {}, ""},
        {"higher node", 10, StatusBody(3, {}), false, {}, {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A node of its own for each case, so that neither the chain nor the throttle carries over
        // to the next one.
        NodeUnderTest node;
        Grow(node.chain, c.own_height);
        auto peer = node.Peer("p");
        tevrin::testing::StartCapturedStdout();
        node.Deliver(peer, kMsgStatus, c.body);
        const std::string out = tevrin::testing::TakeCapturedStdout();
        EXPECT_EQ(peer->Disconnected(), c.disconnected);
        EXPECT_EQ(BlocksAsked(*peer), c.blocks_asked);
        EXPECT_EQ(HashListsAsked(*peer), c.hash_lists_asked);
        if (c.name == "newer protocol") {
            EXPECT_NE(out.find(c.printed), std::string::npos) << out;
        } else {
            EXPECT_EQ(out, c.printed);
        }
    }
}

TEST_F(ChainSyncTest, HashListRequestsAreThrottledForTheWholeNode) {
    Grow(n.chain, 10);
    auto first = n.Peer("first");
    auto second = n.Peer("second");
    n.Deliver(first, kMsgStatus, StatusBody(50, {}));
    // One second short of the limit: the request to the first peer holds back the one to the
    // second as well.
    n.now += 179s;
    n.Deliver(second, kMsgStatus, StatusBody(50, {}));
    EXPECT_EQ(HashListsAsked(*first).size(), 1u);
    EXPECT_TRUE(HashListsAsked(*second).empty());
    // Now 180 seconds after the request that was sent, but only one second after the one held
    // back. That the request goes out shows that a held-back request does not start the wait
    // again.
    n.now += 1s;
    n.Deliver(second, kMsgStatus, StatusBody(50, {}));
    EXPECT_EQ(HashListsAsked(*second).size(), 1u);
}

TEST_F(ChainSyncTest, HashListAnswersReachAtMostEightyHeightsDown) {
    Grow(n.chain, 100);
    struct Case {
        uint8_t count;
        uint64_t height;
        std::optional<std::pair<uint64_t, uint64_t>> heights;  // top and bottom of the answer
    };
    // The answer runs from the asked height down by `count`, both ends included: 4 from 100 gives
    // 100 to 96, five hashes. A count of 200 is cut to 80, so the bottom is 20. The bottom never
    // goes below 1, as 4 from 3 shows. A height above the node's top gets no answer, while height
    // 0 gets one whose bottom, 1, lies above its top.
    const Case cases[] = {{200, 100, {{100, 20}}}, {4, 3, {{3, 1}}},    {4, 100, {{100, 96}}},
                          {4, 101, std::nullopt},  {0, 50, {{50, 50}}}, {9, 0, {{0, 1}}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << int(c.count) << " from " << c.height);
        auto peer = n.Peer("p");
        n.Deliver(peer, kMsgHashListRequest, HashListRequestBody(c.count, c.height));
        auto sent = peer->SentOfType(kMsgHashList);
        if (!c.heights) {
            EXPECT_TRUE(sent.empty());
            continue;
        }
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].body, HashListBody(n.chain, c.heights->first, c.heights->second));
    }
    auto peer = n.Peer("p");
    // This body is not read as a request and gets no answer, unlike the well-formed request for
    // height 0 above.
    n.Deliver(peer, kMsgHashListRequest, Bytes(8, 0));
    EXPECT_TRUE(peer->Sent().empty());
}

class HashListTest : public ::testing::Test {
  protected:
    // The node at `own_top` and a peer chain that shares heights up to `common` and reaches `peer_top`.
    void SetUpChains(uint64_t common, uint64_t own_top, uint64_t peer_top) {
        // The same blocks go into both chains, so the hashes agree up to `common`; the salts 1 and
        // 2 then part them. With 97, 100 and 130 the chains differ from 98 on. If `common` equals
        // `own_top`, the node has no blocks of its own and is merely behind.
        std::vector<core::interfaces::BlockPtr> shared = ChainAfter(0, n.chain.HashAt(0), common);
        n.chain.Put(shared);
        remote.Put(shared);
        Grow(n.chain, own_top, 1);
        Grow(remote, peer_top, 2);
        peer = n.Peer("p");
    }
    // The node asks (after the peer's status) and gets the peer's answer from the remote chain.
    void Answer(uint64_t top, uint64_t bottom) {
        n.Deliver(peer, kMsgHashList, HashListBody(remote, top, bottom));
    }

    NodeUnderTest n;
    FakeBlockChain remote;
    std::shared_ptr<FakePeer> peer;
};

TEST_F(HashListTest, AListThatWasNotAskedForIsIgnored) {
    SetUpChains(50, 100, 120);
    n.Deliver(peer, kMsgStatus, StatusBody(120, remote.HashAt(120)));  // asks 4 from 100
    Answer(99, 95);                                                    // not the height asked
    Answer(100, 96);
    Answer(100, 96);  // answered already
    auto other = n.Peer("other");
    // The same hashes that were taken from the asked peer are dropped here: a request is open only
    // for the peer it was sent to.
    n.Deliver(other, kMsgHashList, HashListBody(remote, 100, 96));
    EXPECT_TRUE(n.chain.Rollbacks().empty());
    // Only the answer to the request reached the walk: its follow-up is the one request more.
    EXPECT_EQ(HashListsAsked(*peer), (std::vector<HashListAsked>{{4, 100}, {80, 100}}));
    EXPECT_TRUE(HashListsAsked(*other).empty());
}

TEST_F(HashListTest, AMatchingTopAsksForTheFollowingBlocks) {
    SetUpChains(100, 100, 130);
    n.Deliver(peer, kMsgStatus, StatusBody(130, remote.HashAt(130)));
    Answer(100, 96);
    EXPECT_EQ(BlocksAsked(*peer), std::vector<uint64_t>{101});
    EXPECT_TRUE(n.chain.Rollbacks().empty());
}

TEST_F(HashListTest, RollsBackToTheLowestMatchThenAsksForTheBlocksAfterIt) {
    SetUpChains(97, 100, 130);
    n.Deliver(peer, kMsgStatus, StatusBody(130, remote.HashAt(130)));
    // 97, 96 and 95 match, and the node goes back to the lowest of them, not to 97 where the
    // chains part, so 96 and 97 are fetched again. The list reaches one height further down than
    // the 4 asked for and is still accepted.
    Answer(100, 95);
    EXPECT_EQ(n.chain.Rollbacks(), std::vector<uint64_t>{95});
    EXPECT_EQ(n.chain.Height(), 95u);
    EXPECT_EQ(BlocksAsked(*peer), std::vector<uint64_t>{96});
}

TEST_F(HashListTest, NoRollbackTowardsAPeerThatIsNotHigher) {
    SetUpChains(97, 100, 100);
    n.Deliver(peer, kMsgStatus, StatusBody(100, remote.HashAt(100)));  // as high as the node: nothing asked
    // Equal heights make the status ask for nothing, and a list nobody asked for would be ignored.
    // Asking directly gets the list as far as the height check, which is what must stop the
    // rollback.
    ASSERT_TRUE(n.handlers.MsgParseSendRequestBlockHashList(peer, 4, 100));
    Answer(100, 95);
    EXPECT_TRUE(n.chain.Rollbacks().empty());
    EXPECT_EQ(n.chain.Height(), 100u);
}

TEST_F(HashListTest, AfterAFailedRollbackNoOtherIsTried) {
    SetUpChains(97, 100, 130);
    n.chain.FailRollbacks(true);
    n.Deliver(peer, kMsgStatus, StatusBody(130, remote.HashAt(130)));
    tevrin::testing::StartCapturedStdout();
    Answer(100, 95);
    EXPECT_EQ(tevrin::testing::TakeCapturedStdout(), "RollbackToBlockHeight error rollback failed\n");
    EXPECT_TRUE(BlocksAsked(*peer).empty());
    n.chain.FailRollbacks(false);
    // Gets past the throttle, so that the status leads to a new request and the second list is not
    // dropped as unasked. Rollbacks would work again by now, so only the node's memory of the
    // failure holds it back; the single entry is the failed attempt.
    n.now += 180s;
    n.Deliver(peer, kMsgStatus, StatusBody(130, remote.HashAt(130)));
    Answer(100, 95);
    EXPECT_EQ(n.chain.Rollbacks().size(), 1u);
}

TEST_F(HashListTest, NoMatchLooksEightyDeepAtOnceThenWarnsOfTheFork) {
    SetUpChains(10, 100, 130);
    n.Deliver(peer, kMsgStatus, StatusBody(130, remote.HashAt(130)));
    Answer(100, 96);
    // Sent although the throttle's 180 seconds have not passed since the first request.
    EXPECT_EQ(HashListsAsked(*peer), (std::vector<HashListAsked>{{4, 100}, {80, 100}}));
    tevrin::testing::StartCapturedStdout();
    // Down to 20 and still above 10, the last shared height. The deep list is the last try: a
    // warning follows instead of a third request, and the chain stays as it is.
    Answer(100, 20);
    const std::string out = tevrin::testing::TakeCapturedStdout();
    EXPECT_NE(out.find(ForkWarningText()), std::string::npos);
    EXPECT_EQ(HashListsAsked(*peer).size(), 2u);
    EXPECT_TRUE(n.chain.Rollbacks().empty());
}

TEST_F(HashListTest, AListBelowEightyThatStopsAboveHeightOneIsFollowedUpToo) {
    SetUpChains(20, 50, 70);
    n.Deliver(peer, kMsgStatus, StatusBody(70, remote.HashAt(70)));
    Answer(50, 46);
    EXPECT_EQ(HashListsAsked(*peer), (std::vector<HashListAsked>{{4, 50}, {80, 50}}));
    // All of 1 to 20 match, and the lowest match is 1, so nearly the whole chain is dropped and
    // fetched again from 2.
    Answer(50, 1);
    EXPECT_EQ(n.chain.Rollbacks(), std::vector<uint64_t>{1});
    EXPECT_EQ(BlocksAsked(*peer), std::vector<uint64_t>{2});
}

TEST_F(HashListTest, ShortListsReachingHeightOneEndTheWalk) {
    // Only the genesis block is shared, and lists stop at height 1, so there is nothing further
    // down to ask for. The node does not go back to 0 by itself.
    SetUpChains(0, 3, 10);
    n.Deliver(peer, kMsgStatus, StatusBody(10, remote.HashAt(10)));
    Answer(3, 1);
    EXPECT_EQ(HashListsAsked(*peer).size(), 1u);
    EXPECT_TRUE(BlocksAsked(*peer).empty());
    EXPECT_TRUE(n.chain.Rollbacks().empty());
}

TEST(LinkedNodesTest, AForkDeeperThanTheFirstAnswerHeals) {
    LinkedNodes link;
    std::vector<core::interfaces::BlockPtr> shared = ChainAfter(0, link.a.chain.HashAt(0), 60);
    link.a.chain.Put(shared);
    link.b.chain.Put(shared);
    Grow(link.a.chain, 90, 1);   // a went 30 blocks its own way
    Grow(link.b.chain, 150, 2);  // b is ahead on another branch
    link.b.handlers.SendStatusToPeer(link.b.chain, link.b_to_a);
    tevrin::testing::StartCapturedStdout();
    link.Pump();
    tevrin::testing::TakeCapturedStdout();
    EXPECT_EQ(link.a.chain.Height(), 150u);
    EXPECT_EQ(link.a.chain.HashAt(150), link.b.chain.HashAt(150));
    ASSERT_EQ(link.a.chain.Rollbacks().size(), 1u);
    // The first list, 90 to 86, has no match, and the second, 80 down from 90, reaches 10. Any
    // height up to 60 is on the shared part, so the check does not tie the test to the one that is
    // chosen.
    EXPECT_LE(link.a.chain.Rollbacks()[0], 60u);
}

class BlocksAnswerTest : public ::testing::Test {
  protected:
    // A new peer for each question, so the result holds only the answer to this one.
    std::vector<SentMsg> Ask(uint64_t start) {
        auto peer = n.Peer("p");
        n.Deliver(peer, kMsgBlocksRequest, core::fields::VarUint8(start).Serialize());
        return peer->SentOfType(kMsgBlocks);
    }
    NodeUnderTest n;
};

TEST_F(BlocksAnswerTest, AnswersHoldAtMostAThousandBlocksFromTheStart) {
    Grow(n.chain, 1200);
    struct Case {
        uint64_t start, end, blocks;
    };
    // From 101 the limit of 1000 blocks ends the answer at 1100, and from 1190 the chain's top
    // ends it after 11. A start above the top is still answered, with end 0 and no blocks. The
    // body is the sender's height, the start and the end in eight bytes each, then the blocks just
    // as they are stored.
    for (const Case& c : {Case{101, 1100, 1000}, Case{1190, 1200, 11}, Case{1201, 0, 0}}) {
        SCOPED_TRACE(c.start);
        std::vector<SentMsg> sent = Ask(c.start);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(ReadU64(sent[0].body, 0), 1200u);
        EXPECT_EQ(ReadU64(sent[0].body, 8), c.start);
        EXPECT_EQ(ReadU64(sent[0].body, 16), c.end);
        Bytes expected = BlocksBody(1200, c.start, c.end, {});
        for (uint64_t h = c.start; c.blocks > 0 && h <= c.end; ++h) {
            auto stored = n.chain.State()->BlockStore()->ReadBlockBytesByHeight(h, 0);
            ASSERT_TRUE(stored.ok());
            expected.insert(expected.end(), stored->second.begin(), stored->second.end());
        }
        EXPECT_EQ(sent[0].body, expected);
    }
}

TEST_F(BlocksAnswerTest, TheBlockThatPassesTheByteLimitIsTheLastOne) {
    // These bytes are no real blocks, so the answer must be put together without parsing them.
    // Nine make 8,100,000 bytes and ten 9,000,000; the answer ends with the tenth, so the limit is
    // passed between the two.
    for (int i = 0; i < 15; ++i) n.chain.PutRaw(Bytes(900000, static_cast<uint8_t>(i)));
    std::vector<SentMsg> sent = Ask(1);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(ReadU64(sent[0].body, 16), 10u);
    EXPECT_EQ(sent[0].body.size(), 24u + 10 * 900000);
    EXPECT_LT(sent[0].body.size() + 3, 10485760u);
}

class BlocksBatchTest : public ::testing::Test {
  protected:
    void SetUp() override {
        remote_blocks = ChainAfter(0, n.chain.HashAt(0), 40);
        remote.Put(remote_blocks);
        peer = n.Peer("p");
        other = n.Peer("other");
    }
    // Both ends are included, and height h sits at index h - 1: Blocks(6, 15) gives indexes 5 to
    // 14. `from` must be at least 1 and `to` at most 40. The pointers are copied, not the blocks.
    std::vector<core::interfaces::BlockPtr> Blocks(uint64_t from, uint64_t to) {
        return {remote_blocks.begin() + (from - 1), remote_blocks.begin() + to};
    }
    // The sender's height, start and end go in as given and need not fit `blocks`, which lets a
    // test send a false header. `output` holds what the latest batch printed, including the line
    // for the request that follows it.
    void Batch(const std::shared_ptr<FakePeer>& from, uint64_t sender_height, uint64_t start, uint64_t end,
               const std::vector<core::interfaces::BlockPtr>& blocks) {
        tevrin::testing::StartCapturedStdout();
        n.Deliver(from, kMsgBlocks, BlocksBody(sender_height, start, end, blocks));
        output = tevrin::testing::TakeCapturedStdout();
    }
    // The node holds 1 to 5 and syncs from `peer` (showing `peer_height`), which was asked for the blocks
    // from 6; `other` showed `other_height` while the throttle held its hash-list request back.
    void SyncFromPeer(uint64_t peer_height, uint64_t other_height) {
        n.chain.Put(Blocks(1, 5));
        n.Deliver(peer, kMsgStatus, StatusBody(peer_height, {}));
        // Every height in this list matches, yet the node asks for 6 and not for 2: a matching top
        // settles it without going back to the lowest match.
        n.Deliver(peer, kMsgHashList, HashListBody(remote, 5, 1));
        ASSERT_EQ(BlocksAsked(*peer), std::vector<uint64_t>{6});
        // The request is held back, but the height shown is remembered, and that lets the sync
        // move to this peer later.
        n.Deliver(other, kMsgStatus, StatusBody(other_height, {}));
        ASSERT_TRUE(other->Sent().empty());
    }
    NodeUnderTest n;
    FakeBlockChain remote;
    std::vector<core::interfaces::BlockPtr> remote_blocks;
    std::shared_ptr<FakePeer> peer, other;
    std::string output;
};

TEST_F(BlocksBatchTest, InsertsWithTheSyncMarkAndAsksTheBestPeerForTheNextBatch) {
    // The next batch is asked from the peer the communicator names as better, not from the one
    // that delivered the last.
    n.communicator.SetBetterPeer(other);
    n.Deliver(peer, kMsgStatus, StatusBody(30, {}));  // an empty node asks for blocks from 1
    Batch(peer, 30, 1, 10, Blocks(1, 10));
    EXPECT_EQ(output, "got blocks: 1 ~ 10, inserting... OK\nsync blocks from peer other: 11... ");
    EXPECT_EQ(n.chain.Height(), 10u);
    for (const auto& [height, origin] : n.chain.Inserts()) EXPECT_EQ(origin, "sync") << height;
    EXPECT_EQ(n.chain.Batches(), std::vector<size_t>{10}) << "the answer's blocks go in one insert";
    EXPECT_EQ(BlocksAsked(*other), std::vector<uint64_t>{11});
    // The inserted blocks are known to the node, so a late announcement of one is not taken as an old block.
    const auto hash = n.chain.HashAt(10);
    EXPECT_TRUE(n.node.CheckKnowledge("block", hash.ToText()));

    n.node.SetFastSync(true);
    Batch(other, 30, 11, 20, Blocks(11, 20));
    EXPECT_EQ(BlocksAsked(*other), (std::vector<uint64_t>{11, 21}));
    // The batch ends at the sender's height, 30, and no peer has shown more, so the sync ends here
    // without another request.
    Batch(other, 30, 21, 30, Blocks(21, 30));
    EXPECT_EQ(output, "got blocks: 21 ~ 30, inserting... OK\nall block sync successfully.\n");
    EXPECT_EQ(n.chain.Height(), 30u);
}

TEST_F(BlocksBatchTest, BlocksTakenFromAPeerFirstAreReportedForIt) {
    std::vector<std::pair<std::string, uint64_t>> delivered;
    n.handlers.SetDeliveryNotice([&](const core::interfaces::PeerPtr& from, uint64_t blocks) {
        delivered.emplace_back(from->Describe(), blocks);
    });
    n.Deliver(peer, kMsgStatus, StatusBody(30, {}));
    Batch(peer, 30, 1, 10, Blocks(1, 10));
    Batch(other, 30, 8, 12, Blocks(8, 12));  // 8 to 10 are known: the batch breaks off, nothing is new
    ::testing::internal::CaptureStdout();
    // The batch broke off at 8 and left 11 uninserted, so the block is still new here and counts
    // for this peer.
    n.Deliver(other, kMsgNewBlock, *Blocks(11, 11).front()->Serialize());
    n.Deliver(peer, kMsgNewBlock, *Blocks(11, 11).front()->Serialize());  // a copy: not first
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(delivered, (std::vector<std::pair<std::string, uint64_t>>{{"p", 10}, {"other", 1}}));
}

TEST_F(BlocksBatchTest, ABatchNotStartingAtItsStartInsertsNothing) {
    // The header says 1 but the first block has height 2, which is noticed before anything is
    // inserted.
    Batch(peer, 30, 1, 10, Blocks(2, 10));
    EXPECT_EQ(output, "got blocks: 1 ~ 10, inserting... seek == 0 && startHeight != oneblock.GetHeight()\n");
    EXPECT_EQ(n.chain.Height(), 0u);
}

TEST_F(BlocksBatchTest, ARejectedBlockMovesTheSyncOnToAnotherHigherPeer) {
    SyncFromPeer(30, 30);
    auto blocks = Blocks(6, 15);
    // Built separately because `blocks` shares its blocks with `remote_blocks`; changing the one
    // at height 10 in place would change the remote chain's too. It follows the real block 9, so
    // the emptied merkle root is what is wrong with it.
    auto damaged =
        std::dynamic_pointer_cast<core::blocks::Block_v1>(ChainAfter(9, remote.HashAt(9), 1, 7).front());
    damaged->SetMrklRoot({});
    blocks[4] = damaged;  // height 10
    Batch(peer, 30, 6, 15, blocks);
    EXPECT_NE(output.find("[Error] GetBlocksData to InsertBlock: "), std::string::npos);
    EXPECT_EQ(n.chain.Height(), 9u);
    // All ten went into one insert; 6 to 9 stayed and 10 was refused, hence the height of 9.
    EXPECT_EQ(n.chain.Batches(), std::vector<size_t>{10});
    // The other peer is asked where the chains meet, without waiting for the throttle.
    EXPECT_EQ(HashListsAsked(*other), (std::vector<HashListAsked>{{4, 9}}));
}

TEST_F(BlocksBatchTest, ABlockThatDoesNotParseEndsTheBatchAfterTheBlocksBeforeItAreInserted) {
    SyncFromPeer(30, 30);
    core::sys::Bytes body = BlocksBody(30, 6, 15, Blocks(6, 15));
    // Blocks 6 to 14 remain whole and go in as one insert of nine. The output shows the parse
    // error but not the "[Error]" line of a refused block.
    body.resize(body.size() - 10);  // block 15 is cut short
    tevrin::testing::StartCapturedStdout();
    n.Deliver(peer, kMsgBlocks, body);
    output = tevrin::testing::TakeCapturedStdout();
    EXPECT_EQ(n.chain.Height(), 14u);
    EXPECT_EQ(n.chain.Batches(), std::vector<size_t>{9});
    EXPECT_NE(output.find(" blocks.ParseBlock Error"), std::string::npos) << output;
    EXPECT_EQ(output.find("[Error]"), std::string::npos) << output;
}

TEST_F(BlocksBatchTest, ABlockAnotherBatchInsertedMeanwhileIsNoFailure) {
    SyncFromPeer(30, 30);
    // Puts the chain at 8 while the answer from 6 is still on its way. The batch then stops at a
    // block the node already holds, and since that is not the peer's fault, the sync does not move
    // to the other one.
    n.chain.Put(Blocks(6, 8));
    Batch(peer, 30, 6, 15, Blocks(6, 15));
    EXPECT_EQ(n.chain.Height(), 8u);
    EXPECT_TRUE(other->Sent().empty());
}

TEST_F(BlocksBatchTest, AnEmptyAnswerMovesTheSyncOn) {
    SyncFromPeer(30, 30);
    // This is how a peer answers when it has nothing from the start asked. Counting on from end 0
    // would lead back to block 1; instead the other peer is asked for hashes from the node's own
    // top, 5.
    Batch(peer, 30, 6, 0, {});
    EXPECT_EQ(n.chain.Height(), 5u);
    EXPECT_EQ(BlocksAsked(*peer), std::vector<uint64_t>{6});  // not from 1 again
    EXPECT_EQ(HashListsAsked(*other), (std::vector<HashListAsked>{{4, 5}}));
}

TEST_F(BlocksBatchTest, APeerLostMidSyncHandsTheSyncToAnother) {
    SyncFromPeer(30, 30);
    n.handlers.OnPeerGone(n.chain, other);  // nothing was asked of it: no change
    EXPECT_TRUE(other->Sent().empty());
    // Shows its height again after having been reported gone. The clock has not moved since the
    // first request, so the one sent when `peer` goes does not wait for the throttle.
    n.Deliver(other, kMsgStatus, StatusBody(30, {}));
    n.handlers.OnPeerGone(n.chain, peer);
    EXPECT_EQ(HashListsAsked(*other), (std::vector<HashListAsked>{{4, 5}}));
}

TEST_F(BlocksBatchTest, ACompleteBatchStillGoesOnWhileAPeerShowedMore) {
    SyncFromPeer(20, 40);
    // The batch reaches all that this peer has, but the other one showed 40, so the sync goes on
    // there, starting with hashes from the new top, 20.
    Batch(peer, 20, 6, 20, Blocks(6, 20));
    EXPECT_EQ(n.chain.Height(), 20u);
    EXPECT_EQ(HashListsAsked(*other), (std::vector<HashListAsked>{{4, 20}}));

    // The same peer announcing a block beyond the batch keeps the blocks coming from it.
    NodeUnderTest fresh;
    auto from = fresh.Peer("from");
    fresh.Deliver(from, kMsgStatus, StatusBody(20, {}));
    tevrin::testing::StartCapturedStdout();
    // Index 24 is height 25, too far ahead to follow an empty chain, but it shows that the peer
    // has more than the 20 of its status. After the batch the node therefore asks it for 21
    // instead of ending the sync.
    fresh.Deliver(from, kMsgNewBlock, *remote_blocks[24]->Serialize());
    fresh.Deliver(from, kMsgBlocks, BlocksBody(20, 1, 20, Blocks(1, 20)));
    tevrin::testing::TakeCapturedStdout();
    EXPECT_EQ(fresh.chain.Height(), 20u);
    EXPECT_EQ(BlocksAsked(*from), (std::vector<uint64_t>{1, 21}));
}

}  // namespace
}  // namespace tevrin::node::handler::testing
