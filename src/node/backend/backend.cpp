/*
 * Ties the block chain, the peer network and the message handlers into one node. Peer messages
 * enter through OnMsgData and go to the handlers; new transactions and blocks come back over two
 * channels, each drained by its own thread, which spawns a broadcast task per item. The broadcasts
 * share the communicator stored at the first connection and one lock. NewBackend builds and wires
 * the parts, Start runs them, and Stop ends them in an order that leaves no thread or task using a
 * closed part.
 */
#include "node/backend/backend.hpp"

#include <string_view>

#include "core/sys/output.hpp"
#include "node/handler/message_cost.hpp"
#include "node/handler/message_types.hpp"

namespace tevrin::node::backend {

using core::interfaces::BlockPtr;
using core::interfaces::PeerPtr;
using core::interfaces::TransactionPtr;
using core::sys::Error;

namespace {

// The view points into `hash` without copying, so the hash must outlive its use; the broadcasts
// keep it in a local variable for that reason.
std::string_view KeyOf(const core::fields::Bytes32& hash) {
    return std::string_view(reinterpret_cast<const char*>(hash.bytes.data()), hash.bytes.size());
}

}  // namespace

Backend::Backend(BackendConfig config)
    : config_(std::move(config)),
      addTxToPoolSuccessCh_(std::make_shared<core::sys::Channel<TransactionPtr>>(kFeedQueueCapacity)),
      discoverNewBlockSuccessCh_(std::make_shared<core::sys::Channel<BlockPtr>>(kFeedQueueCapacity)),
      handlers_(config_.Handlers) {}

core::sys::Result<std::unique_ptr<Backend>> NewBackend(BackendConfig config) {
    // The network configuration below keeps this object's plain address, which stays valid when
    // the unique_ptr is returned, since only the pointer moves.
    std::unique_ptr<Backend> backend(new Backend(std::move(config)));

    p2pv2::P2PConfig p2p_config = p2pv2::NewP2PConfig(backend->config_.cnffile);
    // Runs before the handler and the cost function are set, so tuning cannot replace either of
    // them.
    if (backend->config_.TuneP2P) backend->config_.TuneP2P(p2p_config);
    // The node's and its self peer's data handler.
    p2p_config.MsgHandler = backend.get();
    // The network paces each peer's frames by what its messages make this node do.
    p2p_config.DataMessageCost = handler::DataMessageCost;
    backend->p2p_ = p2pv2::NewP2P(std::move(p2p_config));
    // Peers that deliver blocks first keep their place when a newcomer needs room.
    backend->handlers_.SetDeliveryNotice([p2p = backend->p2p_.get()](const PeerPtr& peer, uint64_t blocks) {
        p2p->NoteBlocksDelivered(peer, blocks);
    });

    mint::blockchain::BlockChainConfig chain_config =
        mint::blockchain::NewBlockChainConfig(backend->config_.cnffile);
    if (backend->config_.TuneChain) backend->config_.TuneChain(chain_config);
    // On failure the return destroys the half-built backend, whose destructor calls Stop; that is
    // why Stop tests blockchain_ for null and the threads for joinable.
    auto chain = mint::blockchain::NewBlockChain(std::move(chain_config));
    if (!chain.ok()) {
        core::sys::PrintLine("blockchain.NewBlockChain Error " + chain.error().text());
        return chain.error();
    }
    backend->blockchain_ = std::move(chain).value();
    // Subscribed before Start, so that blocks the engine reports once it is started already have a
    // channel to go to.
    backend->blockchain_->SubscribeValidatedBlockOnInsert(backend->discoverNewBlockSuccessCh_);
    return backend;
}

Backend::~Backend() { Stop(); }

// The network starts last, so the chain is started and both loops are launched before it brings in
// peers. A chain that fails to start returns before any thread exists; if the network fails, the
// loops run until Stop.
Error Backend::Start() {
    if (!blockchain_) return Error("[Backend] blockchain is nil.");
    TEVRIN_TRY(blockchain_->Start());
    tx_loop_ = std::thread([this] { TxLoop(); });
    block_loop_ = std::thread([this] { BlockLoop(); });
    return p2p_->Start();
}

void Backend::Stop() {
    {
        // The flag is set under the mutex that SleepUnlessStopping waits on, so a sleeper cannot
        // miss the wake-up between its test and its wait. A repeated call, such as the
        // destructor's after an explicit Stop, returns here.
        std::lock_guard lock(stop_mutex_);
        if (stopping_) return;
        stopping_ = true;
    }
    stop_wake_.notify_all();
    if (p2p_) p2p_->Stop();
    // Closing the channels lets Receive give none, which ends the loops; without it the joins
    // below would wait on idle feeds.
    addTxToPoolSuccessCh_->Close();
    discoverNewBlockSuccessCh_->Close();
    if (tx_loop_.joinable()) tx_loop_.join();
    if (block_loop_.joinable()) block_loop_.join();
    // Closed only after the loops are joined, because they are what spawns the broadcast tasks.
    // The chain is closed last, when the tasks have finished.
    tasks_.Close();
    tasks_.Wait();
    if (blockchain_) blockchain_->Close();
}

bool Backend::SleepUnlessStopping(std::chrono::milliseconds duration) {
    std::unique_lock lock(stop_mutex_);
    // The result is true when the full time passed and false when the node is stopping. The
    // predicate also covers a stop set before the wait and wake-ups without cause.
    return !stop_wake_.wait_for(lock, duration, [this] { return stopping_; });
}

void Backend::TxLoop() {
    while (std::optional<TransactionPtr> trs = addTxToPoolSuccessCh_->Receive()) {
        // A task per item, so that the pool's feed never waits for a broadcast.
        tasks_.Spawn([this, trs = std::move(*trs)] { BroadcastNewTxSubmit(trs); });
    }
}

void Backend::BlockLoop() {
    while (std::optional<BlockPtr> block = discoverNewBlockSuccessCh_->Receive()) {
        const std::string mark = (*block)->OriginMark();
        // Blocks with any other origin mark are taken off the channel and not announced.
        if (mark != core::interfaces::kOriginDiscover && mark != core::interfaces::kOriginMining) continue;
        // The engine sends while it holds its insert lock: hand the block on at once.
        tasks_.Spawn([this, block = std::move(*block)] { BroadcastNewBlockDiscover(block); });
    }
}

void Backend::BroadcastNewTxSubmit(const TransactionPtr& trs) {
    // Shared with BroadcastNewBlockDiscover, so one broadcast runs at a time although each has its
    // own task.
    std::lock_guard lock(msgFlowLock_);
    const core::fields::Bytes32 hash = trs->HashWithFee();
    // Asked before either return below, so the handlers are consulted for each transaction even
    // while no peer has connected.
    const bool quiet = handlers_.TakeQuietTx(hash);
    core::interfaces::P2PMsgCommunicator* communicator = msghandler_.load();
    if (communicator == nullptr) return;
    // The node's own knowledge of the hash is recorded before sending, and also for a quiet
    // transaction that goes no further.
    p2p_->AddKnowledge(core::interfaces::kKnowledgeTx, KeyOf(hash));
    // A transaction of a pool batch is not sent on: every peer may ask for the pool itself.
    if (quiet) return;
    core::sys::Result<core::sys::Bytes> body = trs->Serialize();
    if (!body.ok()) return;
    communicator->BroadcastDataMessageToUnawarePeers(handler::kMsgTransaction, *body,
                                                     core::interfaces::kKnowledgeTx, KeyOf(hash));
}

// Follows the same steps as the transaction broadcast, without a quiet case: each block that
// BlockLoop lets through is offered to the peers not yet aware of it.
void Backend::BroadcastNewBlockDiscover(const BlockPtr& block) {
    std::lock_guard lock(msgFlowLock_);
    core::interfaces::P2PMsgCommunicator* communicator = msghandler_.load();
    if (communicator == nullptr) return;
    const core::fields::Bytes32 hash = block->Hash();
    p2p_->AddKnowledge(core::interfaces::kKnowledgeBlock, KeyOf(hash));
    core::sys::Result<core::sys::Bytes> body = block->Serialize();
    if (!body.ok()) return;
    communicator->BroadcastDataMessageToUnawarePeers(handler::kMsgNewBlock, *body,
                                                     core::interfaces::kKnowledgeBlock, KeyOf(hash));
}

// Each new peer is asked for its status; the answer arrives later as a message in OnMsgData. The
// first connection also stores the communicator, which the broadcasts and AllPeersDescribe need
// before they can do anything.
void Backend::OnConnected(core::interfaces::P2PMsgCommunicator& msghandler, const PeerPtr& peer) {
    core::interfaces::P2PMsgCommunicator* none = nullptr;
    // The exchange succeeds only while the pointer is null, so of several peers connecting at once
    // exactly one gets the pool request.
    if (msghandler_.compare_exchange_strong(none, &msghandler)) {
        // Only the first peer since start is asked for its pool.
        tasks_.Spawn([this, peer] {
            // The delay runs in a task, so this callback returns without waiting, and a stop cuts
            // it short, so that Stop does not wait out the whole delay.
            if (SleepUnlessStopping(kPoolRequestDelay)) handlers_.SendPoolRequest(peer);
        });
    }
    (void)peer->SendDataMsg(handler::kMsgStatusRequest, {});
}

void Backend::OnDisconnected(const PeerPtr& peer) { handlers_.OnPeerGone(*blockchain_, peer); }

void Backend::OnMsgData(core::interfaces::P2PMsgCommunicator& msghandler, const PeerPtr& peer, uint16_t type,
                        core::sys::ByteView body) {
    core::interfaces::BlockChain& chain = *blockchain_;
    // Loaded once, so one message is handled with one pool even if the pointer is changed
    // meanwhile.
    core::interfaces::TxPool* pool = txpool_.load();
    switch (type) {
        case handler::kMsgStatusRequest:
            handlers_.SendStatusToPeer(chain, peer);
            break;
        case handler::kMsgStatus:
            handlers_.GetStatus(chain, peer, body);
            break;
        case handler::kMsgHashListRequest:
            handlers_.SendBlockHashList(chain, peer, body);
            break;
        case handler::kMsgHashList:
            handlers_.GetBlockHashList(chain, peer, body);
            break;
        case handler::kMsgBlocksRequest:
            handlers_.SendBlocksData(chain, peer, body);
            break;
        case handler::kMsgBlocks:
            handlers_.GetBlocksData(*p2p_, msghandler, chain, peer, body);
            break;
        case handler::kMsgTransaction:
            handlers_.GetTransactionSubmit(*p2p_, pool, peer, body);
            break;
        case handler::kMsgNewBlock:
            handlers_.GetBlockDiscover(*p2p_, chain, peer, body);
            break;
        case handler::kMsgPoolRequest:
            handlers_.GetRequestTxDatas(pool, peer);
            break;
        case handler::kMsgPoolTransactions:
            handlers_.GetTxDatas(pool, peer, body);
            break;
        // A message of an unknown type is ignored and the peer gets no answer.
        default:
            break;
    }
}

std::string Backend::AllPeersDescribe() {
    core::interfaces::P2PMsgCommunicator* communicator = msghandler_.load();
    if (communicator == nullptr) return "p2p connected: 0";
    std::string joined;
    for (const PeerPtr& peer : communicator->GetAllPeers()) joined += peer->Describe() + ", ";
    // Strips the separator left after the last peer: "a, b, " becomes "a, b". With no peers
    // nothing is found, and the list is empty.
    const size_t first = joined.find_first_not_of(", ");
    joined = first == std::string::npos ? std::string()
                                        : joined.substr(first, joined.find_last_not_of(", ") - first + 1);
    return core::sys::Sprintf("p2p connected: %d, peers: %s", communicator->PeerLen(), joined);
}

}  // namespace tevrin::node::backend
