/*
 * Checks how a node takes in relayed transactions, new blocks and pool batches, how it answers a
 * pool request, and how it limits the lines it prints about a peer. A test builds peers and
 * message bodies, hands them to the handlers, mostly through Deliver, and reads the outcome from
 * the fakes: pool contents, chain inserts, messages recorded on the peer, knowledge marks and
 * captured output. Steps inside a test depend on their order, because the node keeps its state
 * between deliveries. Time moves only where a test adds to n.now, so windows and rates do not
 * depend on how fast the test runs.
 */
#include <gtest/gtest.h>

#include <thread>

#include "core/blocks/block_v1.hpp"
#include "core/fields/amount.hpp"
#include "core/transactions/dispatch.hpp"
#include "node/handler/handler_fixture.hpp"
#include "support/block_builder.hpp"
#include "support/keys.hpp"

namespace tevrin::node::handler::testing {
namespace {

using core::interfaces::TransactionPtr;
using tevrin::testing::ChainAfter;

// A distinct signed transfer for each number.
TransactionPtr Transfer(int number) {
    // Only the timestamp varies with the number; accounts and amounts stay the same, so the
    // timestamp alone tells two transfers apart.
    return tevrin::testing::MakeTransfer(
        tevrin::testing::TestAccount(1), tevrin::testing::TestAddress(2), core::fields::NewAmountByUnit248(1),
        core::fields::NewAmountByUnit248(1), tevrin::testing::kTestTimestamp + number);
}

// A failed serialization is recorded as a test failure and gives an empty body, so the caller goes
// on without reading a missing value.
Bytes Serialized(const TransactionPtr& trs) {
    auto bytes = trs->Serialize();
    EXPECT_TRUE(bytes.ok());
    return bytes.ok() ? *bytes : Bytes();
}

// The number of transactions in each pool batch sent to the peer.
std::vector<size_t> BatchSizes(const FakePeer& peer) {
    std::vector<size_t> out;
    for (const SentMsg& m : peer.SentOfType(kMsgPoolTransactions)) {
        size_t count = 0;
        // Transactions lie back to back with no count in front, so the walk goes from one parse
        // end to the next. A failed parse must leave the loop: seek would stay where it is and the
        // loop would not end. The break also skips ++count, so the broken one is not counted.
        for (uint32_t seek = 0; seek < m.body.size(); ++count) {
            auto parsed = core::transactions::ParseTransaction(m.body, seek);
            EXPECT_TRUE(parsed.ok());
            if (!parsed.ok()) break;
            seek = parsed->second;
        }
        out.push_back(count);
    }
    return out;
}

// GoogleTest builds a new fixture for each test, so no chain, pool or peer state carries over from
// one to the next.
class RelayTest : public ::testing::Test {
  protected:
    NodeUnderTest n;
};

TEST_F(RelayTest, ATransactionTheNodeDoesNotKnowGoesToThePool) {
    auto peer = n.Peer("p");
    TransactionPtr known = Transfer(1), fresh = Transfer(2);
    // The mark uses the hash with fee, the same key the handler looks up; with it set, the first
    // delivery must not reach the pool.
    n.node.AddKnowledge("tx", known->HashWithFee().ToText());
    n.Deliver(peer, kMsgTransaction, Serialized(known));
    n.Deliver(peer, kMsgTransaction, Serialized(fresh));
    // These bytes do not form a transaction; the pool size of 1 below shows that they add nothing.
    n.Deliver(peer, kMsgTransaction, Bytes{2, 0, 1});
    ASSERT_EQ(n.pool.Contents().size(), 1u);
    EXPECT_EQ(n.pool.Contents()[0]->Hash(), fresh->Hash());
    EXPECT_TRUE(peer->CheckKnowledge("tx", fresh->HashWithFee().ToText()));
    // The node's own knowledge waits for the broadcast that follows the pool's acceptance.
    EXPECT_FALSE(n.node.CheckKnowledge("tx", fresh->HashWithFee().ToText()));
    // The pool may be null: the call must return normally, and the node's own pool is not touched.
    n.handlers.GetTransactionSubmit(n.node, nullptr, peer, Serialized(Transfer(3)));
    EXPECT_EQ(n.pool.Contents().size(), 1u);
}

TEST_F(RelayTest, NewBlocksAreInsertedAtTheNextHeightOnly) {
    // blocks[i] has height i + 1. Putting the first five sets the top to 5, so 6 is the next
    // height the node can insert.
    auto blocks = ChainAfter(0, n.chain.HashAt(0), 10);
    n.chain.Put({blocks.begin(), blocks.begin() + 5});
    struct Case {
        uint64_t height;
        std::string printed;  // the start of the output
        bool disconnected;
        uint64_t own_height_after;
    };
    // The cases share one node and must run in this order: the first raises the top to 6, which
    // makes the second a repeat, 5 a height already passed and 9 a gap. An empty `printed`
    // compares an empty prefix, so it checks nothing about the output.
    const Case cases[] = {
        {6, "discover new block height: 6, txs: 0, hash: " + blocks[5]->Hash().ToHex() + ", time: ", false,
         6},
        {6, "", false, 6},  // known now
        {5, "", true, 6},
        {9, "need height 7 but got 9, sync the new blocks ...\n", false, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        // A new peer for each case keeps the disconnect at height 5 from showing up in the case
        // after it.
        auto peer = n.Peer("p");
        ::testing::internal::CaptureStdout();
        n.Deliver(peer, kMsgNewBlock, *blocks[c.height - 1]->Serialize());
        const std::string out = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(out.substr(0, c.printed.size()), c.printed);
        EXPECT_EQ(peer->Disconnected(), c.disconnected);
        EXPECT_EQ(n.chain.Height(), c.own_height_after);
        // The peer's knowledge mark is required only for heights 5 and 9; the second operand lets
        // both cases at 6 pass without it.
        EXPECT_TRUE(peer->CheckKnowledge("block", blocks[c.height - 1]->Hash().ToText()) || c.height == 6);
    }
    EXPECT_EQ(n.chain.Inserts(), (std::vector<std::pair<uint64_t, std::string>>{{6, "discover"}}));
    EXPECT_TRUE(n.node.CheckKnowledge("block", blocks[5]->Hash().ToText()));
    // The node asked the peer of the block at 9 for the hashes below its own top.
    auto peers = n.communicator.GetAllPeers();
    // The last peer added belongs to the case at 9. Its one request has count 8 and height 6, the
    // node's top by then.
    EXPECT_EQ(HashListsAsked(dynamic_cast<FakePeer&>(*peers.back())), (std::vector<HashListAsked>{{8, 6}}));
}

TEST_F(RelayTest, ACopyWithADamagedBodyDoesNotHideTheGoodCopy) {
    auto good =
        std::dynamic_pointer_cast<core::blocks::Block_v1>(ChainAfter(0, n.chain.HashAt(0), 1).front());
    // Same head (so the same hash), another body: the merkle root no longer fits.
    auto damaged = std::make_shared<core::blocks::Block_v1>();
    ASSERT_TRUE(damaged->Parse(*good->Serialize(), 1).ok());
    damaged->SetTransactions({tevrin::testing::MakeCoinbase(tevrin::testing::TestAddress(9))});
    // Equal hashes are the precondition of this test: if the hash covered the body, the two copies
    // would be unrelated blocks and the result would prove nothing.
    ASSERT_EQ(damaged->HashFresh(), good->Hash());
    auto first = n.Peer("first"), second = n.Peer("second");
    ::testing::internal::CaptureStdout();
    n.Deliver(first, kMsgNewBlock, *damaged->Serialize());
    EXPECT_EQ(n.chain.Height(), 0u);
    // This delivery succeeds only if the failed copy did not leave its hash marked as known; a
    // known block is dropped silently, and the height would stay 0.
    n.Deliver(second, kMsgNewBlock, *good->Serialize());
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(n.chain.Height(), 1u);
}

TEST_F(RelayTest, TheSameBlockFromTwoPeersAtOnceIsInsertedOnce) {
    const Bytes body = *ChainAfter(0, n.chain.HashAt(0), 1).front()->Serialize();
    auto first = n.Peer("first"), second = n.Peer("second");
    ::testing::internal::CaptureStdout();
    // Both peers exist and the output capture is on before the threads start, and both threads are
    // joined before the capture ends, so only the handler calls overlap.
    std::thread one([&] { n.Deliver(first, kMsgNewBlock, body); });
    std::thread two([&] { n.Deliver(second, kMsgNewBlock, body); });
    one.join();
    two.join();
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(n.chain.Inserts().size(), 1u);
    // The later copy meets a chain that may already stand at height 1. It must count as a repeat,
    // not as an outdated block, which would cost its sender the connection.
    EXPECT_FALSE(first->Disconnected() || second->Disconnected());
}

TEST_F(RelayTest, PoolAnswersComeInBatchesOfOneThenFifteenOncePerConnection) {
    struct Case {
        int transactions;
        std::vector<size_t> batches;
    };
    // The first batch holds one transaction and later ones up to 15: 20 is sent as 1 + 15 + 4, and
    // 31 as 1 + 15 + 15. An empty pool sends no batch at all.
    for (const Case& c : {Case{0, {}}, Case{1, {1}}, Case{20, {1, 15, 4}}, Case{31, {1, 15, 15}}}) {
        SCOPED_TRACE(c.transactions);
        NodeUnderTest node;
        std::vector<TransactionPtr> txs;
        for (int i = 0; i < c.transactions; ++i) txs.push_back(Transfer(i));
        node.pool.Preload(txs);
        auto peer = node.Peer("p");
        node.Deliver(peer, kMsgPoolRequest, {});
        // The repeated request on the same connection gets no answer: the batches are not doubled
        // and the pool is copied once.
        node.Deliver(peer, kMsgPoolRequest, {});
        EXPECT_EQ(BatchSizes(*peer), c.batches);
        ASSERT_EQ(node.pool.CopyCalls().size(), 1u);
        EXPECT_EQ(node.pool.CopyCalls()[0].height, 5u);
        EXPECT_EQ(node.pool.CopyCalls()[0].count, 0u);
        // 52428800 is 50 * 1024 * 1024, a limit of 50 MiB for the copy.
        EXPECT_EQ(node.pool.CopyCalls()[0].size, 52428800u);
    }
}

TEST(PoolAnswerTest, BatchesAreAlsoCutByBytes) {
    NodeUnderTest n;
    const size_t one = Serialized(Transfer(0)).size();
    // n.handlers already holds its own tuning, so a second set of handlers is built with the
    // changed limit. Its clock still reads n.now, so n has to outlive it.
    HandlerTuning tuning = n.MakeTuning();
    tuning.PoolBatchBytesMax = 3 * one;  // three transactions fit in a batch
    DataHandlers handlers(tuning);
    std::vector<TransactionPtr> txs;
    for (int i = 0; i < 20; ++i) txs.push_back(Transfer(i));
    n.pool.Preload(txs);
    auto peer = n.Peer("p");
    handlers.GetRequestTxDatas(&n.pool, peer);
    // The first batch stays at one; then the byte limit cuts before the limit of 15 does: 1 + 6 *
    // 3 + 1 = 20. A batch of exactly 3 * one bytes is still allowed.
    EXPECT_EQ(BatchSizes(*peer), (std::vector<size_t>{1, 3, 3, 3, 3, 3, 3, 1}));
    for (const SentMsg& m : peer->Sent()) EXPECT_LE(m.body.size(), 3 * one);
}

TEST_F(RelayTest, PoolBatchesAreTakenOnlyFromThePeerAskedWithinTheWindow) {
    auto asked = n.Peer("asked"), stranger = n.Peer("stranger");
    auto batch = [](std::initializer_list<int> numbers) {
        Bytes body;
        for (int i : numbers) {
            Bytes one = Serialized(Transfer(i));
            body.insert(body.end(), one.begin(), one.end());
        }
        return body;
    };
    // No request has gone out yet, so both batches are ignored, whoever sends them.
    n.Deliver(asked, kMsgPoolTransactions, batch({1}));
    n.Deliver(stranger, kMsgPoolTransactions, batch({2}));
    EXPECT_TRUE(n.pool.Contents().empty());

    n.handlers.SendPoolRequest(asked);
    EXPECT_EQ(asked->SentOfType(kMsgPoolRequest).size(), 1u);
    Bytes damaged_third = batch({3, 4});
    // Bytes that do not parse sit between 4 and 5. Parsing cannot find where the next transaction
    // starts, so 5 is lost while 3 and 4 are kept.
    damaged_third.insert(damaged_third.end(), {2, 0, 0, 0});
    Bytes more = batch({5});
    damaged_third.insert(damaged_third.end(), more.begin(), more.end());
    n.Deliver(stranger, kMsgPoolTransactions, batch({2}));
    n.Deliver(asked, kMsgPoolTransactions, damaged_third);
    ASSERT_EQ(n.pool.Contents().size(), 2u);  // the two before the damaged one
    n.now += 119s;
    n.Deliver(asked, kMsgPoolTransactions, batch({6}));  // each batch renews the window
    // This is 238 s after the request but 119 s after the last batch, so 7 is accepted only
    // because batch 6 renewed the window.
    n.now += 119s;
    n.Deliver(asked, kMsgPoolTransactions, batch({7}));
    n.now += 121s;
    n.Deliver(asked, kMsgPoolTransactions, batch({8}));
    // 3, 4, 6 and 7 are in; 8 came 121 s after the last batch and was too late.
    EXPECT_EQ(n.pool.Contents().size(), 4u);
}

TEST_F(RelayTest, TransactionsOfAPoolBatchAreMarkedQuietOthersAreNot) {
    auto channel = std::make_shared<core::sys::Channel<TransactionPtr>>(16);
    n.pool.SubscribeOnAddTxSuccess(channel);
    auto asked = n.Peer("asked"), sender = n.Peer("sender");
    n.handlers.SendPoolRequest(asked);
    TransactionPtr in_batch = Transfer(1), relayed = Transfer(2), refused = Transfer(3);
    // The refused transaction travels in the same batch as the accepted one, to show that the
    // quiet mark follows the pool's verdict and not mere presence in a batch.
    n.pool.SetRefuse([&](const core::interfaces::Transaction& t) { return t.Hash() == refused->Hash(); });
    Bytes body = Serialized(in_batch), tail = Serialized(refused);
    body.insert(body.end(), tail.begin(), tail.end());
    n.Deliver(asked, kMsgPoolTransactions, body);
    n.Deliver(sender, kMsgTransaction, Serialized(relayed));
    // The pool's events were never paused: both accepted transactions were announced.
    EXPECT_EQ(channel->Size(), 2u);
    EXPECT_TRUE(n.handlers.TakeQuietTx(in_batch->HashWithFee()));
    // Taking the mark removes it, so a second call for the same transaction gives false.
    EXPECT_FALSE(n.handlers.TakeQuietTx(in_batch->HashWithFee()));
    EXPECT_FALSE(n.handlers.TakeQuietTx(relayed->HashWithFee()));
    EXPECT_FALSE(n.handlers.TakeQuietTx(refused->HashWithFee()));
}

TEST(PeerLinesTest, APeersMessagesArePrintedAtABoundedRateWithACountOfWhatWasLeftOut) {
    NodeUnderTest n([](HandlerTuning& t) {
        t.PeerLinesBurst = 5;
        t.PeerLinesPerSecond = 1;
        t.PeerLinesDropAfter = 50;
    });
    auto noisy = n.Peer("noisy"), quiet = n.Peer("quiet");
    // Blocks answers nobody asked for, whose blocks do not parse: a line each.
    Bytes junk = BlocksBody(9, 1, 1, {});
    junk.insert(junk.end(), {1, 2, 3});
    auto count = [](const std::string& out, std::string_view what) {
        size_t found = 0;
        for (size_t at = out.find(what); at != std::string::npos; at = out.find(what, at + 1)) ++found;
        return found;
    };

    ::testing::internal::CaptureStdout();
    for (int i = 0; i < 20; ++i) n.Deliver(noisy, kMsgBlocks, junk);
    n.Deliver(quiet, kMsgBlocks, junk);  // another peer has its own budget
    std::string out = ::testing::internal::GetCapturedStdout();
    // The clock stands still, so nothing is refilled: noisy gets its burst of 5 lines and quiet
    // gets 1, which makes 6. The other 15 from noisy are only counted.
    EXPECT_EQ(count(out, "got blocks: 1 ~ 1, inserting... "), 6u) << out;
    EXPECT_EQ(count(out, " blocks.ParseBlock Error\n"), 6u) << out;  // a line is printed whole or not at all
    EXPECT_EQ(count(out, "left out"), 0u);

    n.now += 2s;
    ::testing::internal::CaptureStdout();
    n.Deliver(noisy, kMsgBlocks, junk);
    out = ::testing::internal::GetCapturedStdout();
    // Two seconds refill two lines at one per second. The count of omitted lines is printed first,
    // ahead of the new message's own line.
    EXPECT_EQ(out.substr(0, out.find('\n') + 1), "[Peer] 15 messages about peer \"noisy\" left out.\n")
        << out;
    EXPECT_EQ(count(out, "got blocks"), 1u);
    EXPECT_FALSE(noisy->Disconnected());

    // Flooding on past the bound ends the connection.
    ::testing::internal::CaptureStdout();
    for (int i = 0; i < 60; ++i) n.Deliver(noisy, kMsgBlocks, junk);
    out = ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(noisy->Disconnected());
    EXPECT_FALSE(quiet->Disconnected());
    // The clock has not moved since the last line, so at most one line is left in the budget. The
    // 51st omitted line passes the bound of 50 and ends the connection, well within the 60
    // messages sent.
    EXPECT_LE(count(out, "got blocks"), 1u) << out;
    EXPECT_NE(out.find("[Peer] 51 messages about peer \"noisy\" left out.\n"), std::string::npos) << out;
}

}  // namespace
}  // namespace tevrin::node::handler::testing
