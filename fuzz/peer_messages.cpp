// Peer data messages on arbitrary bytes, delivered in turn to one node's message handlers over an
// in-memory chain of a few blocks. Each message is a type byte, a 2-byte big-endian length and that
// many body bytes (cut short at the end of the input). Whatever a peer sends, the handlers answer or
// drop it without a crash, a hang or a sanitizer report; the fake chain refuses any insert that does not
// follow its top.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/genesis/genesis.hpp"
#include "node/handler/data_handlers.hpp"
#include "node/handler/message_types.hpp"
#include "support/fake_block_chain.hpp"
#include "support/fake_network.hpp"
#include "support/fake_tx_pool.hpp"

using namespace tevrin;
using namespace tevrin::node::handler;
using core::sys::ByteView;

namespace {

constexpr size_t kChainBlocks = 6;

void Deliver(DataHandlers& handlers, testing::FakeBlockChain& chain, testing::FakeNode& node,
             testing::FakeCommunicator& communicator, testing::FakeTxPool& pool,
             const core::interfaces::PeerPtr& from, uint8_t type, ByteView body) {
    switch (type % 11) {
        case kMsgStatusRequest: return handlers.SendStatusToPeer(chain, from);
        case kMsgStatus: return handlers.GetStatus(chain, from, body);
        case kMsgHashListRequest: return handlers.SendBlockHashList(chain, from, body);
        case kMsgHashList: return handlers.GetBlockHashList(chain, from, body);
        case kMsgBlocksRequest: return handlers.SendBlocksData(chain, from, body);
        case kMsgBlocks: return handlers.GetBlocksData(node, communicator, chain, from, body);
        case kMsgTransaction: return handlers.GetTransactionSubmit(node, &pool, from, body);
        case kMsgNewBlock: return handlers.GetBlockDiscover(node, chain, from, body);
        case kMsgPoolRequest: return handlers.GetRequestTxDatas(&pool, from);
        case kMsgPoolTransactions: return handlers.GetTxDatas(&pool, from, body);
        default: return handlers.OnPeerGone(chain, from);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const ByteView input(data, size);
    const auto now = std::chrono::steady_clock::time_point() + std::chrono::hours(1000);
    HandlerTuning tuning;
    tuning.Now = [now] { return now; };
    tuning.PoolBatchPause = std::chrono::milliseconds(0);

    testing::FakeBlockChain chain;
    chain.Put(testing::ChainAfter(0, core::genesis::GetGenesisBlock()->Hash(), kChainBlocks));
    testing::FakeNode node;
    testing::FakeCommunicator communicator;
    testing::FakeTxPool pool;
    auto peer = std::make_shared<testing::FakePeer>("fuzz");
    communicator.Add(peer);
    DataHandlers handlers(tuning);

    for (size_t at = 0; at + 3 <= input.size();) {
        const uint8_t type = input[at];
        const size_t length = (size_t{input[at + 1]} << 8) | input[at + 2];
        at += 3;
        const size_t taken = std::min(length, input.size() - at);
        Deliver(handlers, chain, node, communicator, pool, peer, type, input.subspan(at, taken));
        at += taken;
    }
    return 0;
}
