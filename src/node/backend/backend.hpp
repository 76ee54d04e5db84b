// The node backend: builds the peer-to-peer node and the block chain engine, routes every data message
// to its handler, greets new peers (status request; the very first peer also gets a pool request), and
// broadcasts the blocks this node mined or discovered and the transactions its pool accepted to the
// peers that do not know them yet. Offers the peer summary and the engine to the HTTP services.
// Built once by start-up (NewBackend), which then sets the pool, subscribes the transaction queue to
// the pool's feed and calls Start. Called from the network's reader and frame tasks, the engine's and
// the pool's feed senders (through its two queues) and the services, all concurrently.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "core/interfaces/block.hpp"
#include "core/interfaces/block_chain.hpp"
#include "core/interfaces/p2p.hpp"
#include "core/interfaces/transaction.hpp"
#include "core/interfaces/tx_pool.hpp"
#include "core/sys/channel.hpp"
#include "core/sys/config.hpp"
#include "core/sys/error.hpp"
#include "core/sys/task_group.hpp"
#include "mint/blockchain/block_chain.hpp"
#include "mint/blockchain/block_chain_config.hpp"
#include "node/handler/data_handlers.hpp"
#include "node/p2pv2/p2p.hpp"
#include "node/p2pv2/p2p_config.hpp"

namespace tevrin::node::backend {

inline constexpr size_t kFeedQueueCapacity = 5;  // items of each of the two queues
inline constexpr std::chrono::milliseconds kPoolRequestDelay =
    std::chrono::seconds(1);  // after the first peer

struct BackendConfig {
    core::sys::Inicnf cnffile;  // the loaded configuration
    std::string Datadir;        // not used; start-up leaves it empty

    // Not from the INI file: tests shorten the network's timers, fix the engine's clock and the
    // handlers' pacing.
    std::function<void(p2pv2::P2PConfig&)> TuneP2P;
    std::function<void(mint::blockchain::BlockChainConfig&)> TuneChain;
    handler::HandlerTuning Handlers;
};

class Backend final : public core::interfaces::Backend, public core::interfaces::P2PMsgDataHandler {
  public:
    ~Backend() override;
    Backend(const Backend&) = delete;
    Backend& operator=(const Backend&) = delete;

    // Starts the engine (which may roll back and end the process), the backend loop and the network;
    // gives the first start error.
    [[nodiscard]] core::sys::Error Start();

    // ---- core::interfaces::Backend
    // "p2p connected: 0" before the first peer, else the count and the peers' descriptions.
    std::string AllPeersDescribe() override;
    core::interfaces::BlockChain& BlockChain() override { return *blockchain_; }

    // ---- core::interfaces::P2PMsgDataHandler
    void OnConnected(core::interfaces::P2PMsgCommunicator& msghandler,
                     const core::interfaces::PeerPtr& peer) override;
    void OnDisconnected(const core::interfaces::PeerPtr& peer) override;
    void OnMsgData(core::interfaces::P2PMsgCommunicator& msghandler, const core::interfaces::PeerPtr& peer,
                   uint16_t type, core::sys::ByteView body) override;

    // The pool, set by start-up before Start; not owned.
    void SetTxPool(core::interfaces::TxPool* pool) { txpool_.store(pool); }
    // The queue that start-up subscribes to the pool's transaction-added feed.
    std::shared_ptr<core::sys::Channel<core::interfaces::TransactionPtr>> AddTxToPoolSuccessCh() const {
        return addTxToPoolSuccessCh_;
    }
    mint::blockchain::BlockChain& Engine() { return *blockchain_; }
    p2pv2::P2P& P2P() { return *p2p_; }

    // Stops the network, the loop and the broadcasts, then closes the engine. Nothing in the node calls
    // it (the process ends without closing); tests and the destructor do. Safe to call twice.
    void Stop();

  private:
    friend core::sys::Result<std::unique_ptr<Backend>> NewBackend(BackendConfig config);
    explicit Backend(BackendConfig config);

    void TxLoop();
    void BlockLoop();
    void BroadcastNewTxSubmit(const core::interfaces::TransactionPtr& trs);
    void BroadcastNewBlockDiscover(const core::interfaces::BlockPtr& block);
    // Sleeps unless Stop comes first; false when it did.
    bool SleepUnlessStopping(std::chrono::milliseconds duration);

    BackendConfig config_;
    std::unique_ptr<p2pv2::P2P> p2p_;
    std::unique_ptr<mint::blockchain::BlockChain> blockchain_;
    // Written once by the first OnConnected, read by the broadcasts and the summary.
    std::atomic<core::interfaces::P2PMsgCommunicator*> msghandler_{nullptr};
    std::atomic<core::interfaces::TxPool*> txpool_{nullptr};
    const std::shared_ptr<core::sys::Channel<core::interfaces::TransactionPtr>> addTxToPoolSuccessCh_;
    const std::shared_ptr<core::sys::Channel<core::interfaces::BlockPtr>> discoverNewBlockSuccessCh_;
    handler::DataHandlers handlers_;

    std::mutex msgFlowLock_;  // held while one broadcast is prepared and sent

    std::mutex stop_mutex_;  // guards stopping_
    std::condition_variable stop_wake_;
    bool stopping_ = false;
    // The backend loop, one task per queue since a queue cannot be waited on together with another.
    std::thread tx_loop_;
    std::thread block_loop_;
    core::sys::TaskGroup tasks_;  // broadcasts and the delayed pool request
};

// Builds the network from section `p2p` and the engine from the root keys, with this backend as the
// network's data handler. On an engine error prints "blockchain.NewBlockChain Error" and the error,
// and gives it back.
[[nodiscard]] core::sys::Result<std::unique_ptr<Backend>> NewBackend(BackendConfig config);

}  // namespace tevrin::node::backend
