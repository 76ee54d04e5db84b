// The message handlers of one node over fakes (chain, network, pool) with a clock the test moves, the
// bodies of the data messages, and a pair of such nodes whose messages the test delivers to each other
// step by step. Used on the test's own thread.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/fields/varuint.hpp"
#include "core/genesis/genesis.hpp"
#include "core/sys/bytes.hpp"
#include "node/handler/data_handlers.hpp"
#include "node/handler/handshake_status_data.hpp"
#include "node/handler/message_types.hpp"
#include "support/fake_block_chain.hpp"
#include "support/fake_network.hpp"
#include "support/fake_tx_pool.hpp"

namespace tevrin::node::handler::testing {

using namespace std::chrono_literals;
using core::sys::Bytes;
using tevrin::testing::FakeBlockChain;
using tevrin::testing::FakeCommunicator;
using tevrin::testing::FakeNode;
using tevrin::testing::FakePeer;
using tevrin::testing::FakeTxPool;
using tevrin::testing::SentMsg;

inline uint64_t ReadU64(const Bytes& body, size_t at) {
    core::fields::VarUint8 value;
    EXPECT_TRUE(value.Parse(body, static_cast<uint32_t>(at)).ok());
    return value.value;
}

inline Bytes StatusBody(uint64_t height, const core::fields::Bytes32& hash) {
    HandShakeStatusData status;
    status.GenesisBlockHash = core::genesis::GetGenesisBlock()->Hash();
    status.LastestBlockHeight = height;
    status.LastestBlockHash = hash;
    return status.Serialize();
}

inline Bytes HashListRequestBody(uint8_t count, uint64_t height) {
    Bytes body{count};
    core::fields::VarUint8(height).SerializeTo(body);
    return body;
}

// The hash list of a chain from `top` down to `bottom`.
inline Bytes HashListBody(const FakeBlockChain& chain, uint64_t top, uint64_t bottom) {
    Bytes body = core::fields::VarUint8(top).Serialize();
    for (uint64_t h = top; h >= bottom && h > 0; --h) chain.HashAt(h).SerializeTo(body);
    return body;
}

inline Bytes BlocksBody(uint64_t sender_height, uint64_t start, uint64_t end,
                        const std::vector<core::interfaces::BlockPtr>& blocks) {
    Bytes body;
    core::fields::VarUint8(sender_height).SerializeTo(body);
    core::fields::VarUint8(start).SerializeTo(body);
    core::fields::VarUint8(end).SerializeTo(body);
    for (const auto& block : blocks) {
        auto bytes = block->Serialize();
        EXPECT_TRUE(bytes.ok());
        if (bytes.ok()) body.insert(body.end(), bytes->begin(), bytes->end());
    }
    return body;
}

// Blocks requests (message 5) sent to a peer, as their start heights.
inline std::vector<uint64_t> BlocksAsked(const FakePeer& peer) {
    std::vector<uint64_t> out;
    for (const SentMsg& m : peer.SentOfType(kMsgBlocksRequest)) out.push_back(ReadU64(m.body, 0));
    return out;
}

struct HashListAsked {
    uint8_t count;
    uint64_t height;
    friend bool operator==(const HashListAsked&, const HashListAsked&) = default;
};
inline std::vector<HashListAsked> HashListsAsked(const FakePeer& peer) {
    std::vector<HashListAsked> out;
    for (const SentMsg& m : peer.SentOfType(kMsgHashListRequest)) {
        EXPECT_EQ(m.body.size(), 9u);
        out.push_back({m.body[0], ReadU64(m.body, 1)});
    }
    return out;
}

// One node: its handlers over fakes and a clock that only the test moves.
struct NodeUnderTest {
    explicit NodeUnderTest(const std::function<void(HandlerTuning&)>& tune = {})
        : handlers(MakeTuning(tune)) {}

    HandlerTuning MakeTuning(const std::function<void(HandlerTuning&)>& tune = {}) {
        HandlerTuning tuning;
        tuning.Now = [this] { return now; };
        tuning.PoolBatchPause = 0ms;
        if (tune) tune(tuning);
        return tuning;
    }
    // A connected peer of this node.
    std::shared_ptr<FakePeer> Peer(const std::string& name) {
        auto peer = std::make_shared<FakePeer>(name);
        communicator.Add(peer);
        return peer;
    }
    // Calls the handler of the message, as the backend does.
    void Deliver(const core::interfaces::PeerPtr& from, uint16_t type, const Bytes& body) {
        switch (type) {
            case kMsgStatusRequest:
                handlers.SendStatusToPeer(chain, from);
                break;
            case kMsgStatus:
                handlers.GetStatus(chain, from, body);
                break;
            case kMsgHashListRequest:
                handlers.SendBlockHashList(chain, from, body);
                break;
            case kMsgHashList:
                handlers.GetBlockHashList(chain, from, body);
                break;
            case kMsgBlocksRequest:
                handlers.SendBlocksData(chain, from, body);
                break;
            case kMsgBlocks:
                handlers.GetBlocksData(node, communicator, chain, from, body);
                break;
            case kMsgTransaction:
                handlers.GetTransactionSubmit(node, &pool, from, body);
                break;
            case kMsgNewBlock:
                handlers.GetBlockDiscover(node, chain, from, body);
                break;
            case kMsgPoolRequest:
                handlers.GetRequestTxDatas(&pool, from);
                break;
            case kMsgPoolTransactions:
                handlers.GetTxDatas(&pool, from, body);
                break;
            default:
                break;
        }
    }

    std::chrono::steady_clock::time_point now = std::chrono::steady_clock::time_point() + 1000h;
    FakeBlockChain chain;
    FakeNode node;
    FakeCommunicator communicator;
    FakeTxPool pool;
    DataHandlers handlers;
};

// Two nodes joined by a pair of fake peers; Pump delivers what each sent to the other until both are quiet.
struct LinkedNodes {
    LinkedNodes() : a_to_b(a.Peer("node-b")), b_to_a(b.Peer("node-a")) {}

    // Gives the number of messages delivered.
    size_t Pump(size_t max_messages = 10000) {
        size_t delivered = 0;
        for (bool moved = true; moved && delivered < max_messages;) {
            moved = false;
            for (auto [from, to, node, seen] :
                 {std::tuple{a_to_b, b_to_a, &b, &sent_by_a}, std::tuple{b_to_a, a_to_b, &a, &sent_by_b}}) {
                std::vector<SentMsg> sent = from->Sent();
                while (*seen < sent.size() && delivered < max_messages) {
                    node->Deliver(to, sent[*seen].type, sent[*seen].body);
                    ++*seen;
                    ++delivered;
                    moved = true;
                }
            }
        }
        return delivered;
    }

    NodeUnderTest a, b;
    std::shared_ptr<FakePeer> a_to_b;  // a's peer object for b: what a sends to b
    std::shared_ptr<FakePeer> b_to_a;
    size_t sent_by_a = 0, sent_by_b = 0;
};

}  // namespace tevrin::node::handler::testing
