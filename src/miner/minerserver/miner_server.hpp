// MinerServer: the block miner's proof-of-work back end that hands the search to remote workers over
// TCP. Workers connect, register, receive the work for the current block and report solutions; each
// claimed solution is checked and a valid block goes, once, to the miner's queue for that work.
//
// Built by start-up when `miner` and `minerserver` are both on, which calls startListen and gives it to
// the miner. Threads: the listener's accept thread, one owned task per held connection; Excavate comes
// from the miner's mining tasks, StopMining from its loop. startListen is called once, on start-up's
// thread, before the server is shared; every other public method is thread-safe.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "core/interfaces/pow_server.hpp"
#include "core/sys/bytes.hpp"
#include "core/sys/channel.hpp"
#include "core/sys/error.hpp"
#include "core/sys/net/conn.hpp"
#include "core/sys/net/listener.hpp"
#include "core/sys/task_group.hpp"
#include "miner/message/pending_mining_block.hpp"
#include "miner/message/worker_messages.hpp"
#include "miner/minerserver/miner_server_config.hpp"

namespace tevrin::miner::minerserver {

// The longest a write of work to one worker may take; a worker that does not read its socket is
// dropped then instead of holding up the others and the miner.
inline constexpr auto kWorkWriteTimeout = std::chrono::seconds(5);
// The longest the answer to a refused connection may take, on the accept thread.
inline constexpr auto kRefuseWriteTimeout = std::chrono::seconds(1);

// What the node never changes but tests do.
struct MinerServerOptions {
    bool LoopbackOnly = false;  // listen on 127.0.0.1 instead of every interface
    core::sys::net::Clock::duration RegistrationTimeout = message::kRegistrationTimeout;
    core::sys::net::Clock::duration WorkWriteTimeout = kWorkWriteTimeout;
};

// One registered worker. Its reward address is not used: blocks pay the miner's address.
struct MinerServerClinet {
    uint64_t id = 0;  // random, unique among the registered workers
    core::sys::net::ConnPtr conn;
};

class MinerServer final : public core::interfaces::PowServer {
  public:
    explicit MinerServer(MinerServerConfig config, MinerServerOptions options = {});
    // Stops listening, closes every connection and waits for their tasks.
    ~MinerServer() override;
    MinerServer(const MinerServer&) = delete;
    MinerServer& operator=(const MinerServer&) = delete;

    // Listens on `TcpListenPort` and starts accepting. Fails with the listen error, with
    // "listen tcp :<port>: invalid port" for a port outside 0 to 65535 (0 takes a free port), or when
    // already listening.
    [[nodiscard]] core::sys::Error startListen();
    [[nodiscard]] core::sys::Error Start() { return startListen(); }

    // Makes the block the current work and sends it to every registered worker; returns at once. A
    // solution for it is sent on `result`. Does nothing once `stop` is set, so a task that was already
    // stopped never replaces a newer task's work. A block that cannot be made work leaves none.
    void Excavate(const core::interfaces::BlockPtr& block,
                  std::shared_ptr<core::sys::Channel<core::interfaces::BlockPtr>> result,
                  const core::interfaces::MiningStopPtr& stop) override;
    // The work stays published until the next Excavate; solutions for a stopped task are dropped.
    void StopMining() override {}

    // The port listened on; 0 before startListen.
    uint16_t Port() const { return port_.load(); }
    // Workers registered now.
    size_t RegisteredWorkers() const;
    // Connections held now, registered or still registering.
    size_t HeldConnections() const;

  private:
    // The current work with what it was given and whether its block went out.
    struct CurrentWork {
        std::shared_ptr<const message::MsgPendingMiningBlockStuff> work;
        core::sys::Bytes wire;  // its type-3 body
        std::shared_ptr<core::sys::Channel<core::interfaces::BlockPtr>> output;
        core::interfaces::MiningStopPtr stop;
        bool delivered = false;
    };

    void OnAccepted(const core::sys::net::ConnPtr& conn);
    void Refuse(const core::sys::net::ConnPtr& conn);
    // The task of one held connection: serves it, then closes it and lets it go.
    void RunConnection(const core::sys::net::ConnPtr& conn);
    // Serves one connection to its end, setting `id` once it is registered; gives why it ended.
    core::sys::Error ServeConnection(const core::sys::net::ConnPtr& conn, uint64_t& id);
    // Sends the current work (if any) and enters the worker into the registry, as one step, so that no
    // Excavate can fall between them. Fails when the work cannot be sent.
    core::sys::Result<uint64_t> RegisterWorker(const core::sys::net::ConnPtr& conn);
    void HandleResult(const message::MsgReportMiningResult& result);
    // Closes the connection and removes it from the registry (when `id` is its entry) and the held set.
    void Release(const core::sys::net::ConnPtr& conn, uint64_t id);

    const MinerServerConfig config_;
    const MinerServerOptions options_;
    std::unique_ptr<core::sys::net::Listener> listener_;  // set once by startListen
    std::atomic<uint16_t> port_{0};

    // Guards allconns_, held_, current_ and closing_. A connection task takes it only between reads,
    // and never while it hashes.
    mutable std::mutex changelock_;
    std::map<uint64_t, MinerServerClinet> allconns_;
    std::set<core::sys::net::ConnPtr> held_;  // every connection being served, registered or not
    std::shared_ptr<CurrentWork> current_;    // none before the first Excavate or after a failed one
    bool closing_ = false;

    core::sys::TaskGroup tasks_;  // one per held connection
};

}  // namespace tevrin::miner::minerserver
