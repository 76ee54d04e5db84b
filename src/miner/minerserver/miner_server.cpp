#include "miner/minerserver/miner_server.hpp"

#include <limits>
#include <utility>

#include "core/sys/output.hpp"
#include "core/sys/random.hpp"
#include "miner/message/frame.hpp"
#include "miner/minerserver/solution_check.hpp"

namespace tevrin::miner::minerserver {

using core::interfaces::BlockPtr;
using core::sys::Error;
using core::sys::Result;
using core::sys::net::ConnPtr;
using core::sys::net::DeadlineIn;

namespace {

constexpr int64_t kMaxPort = 65535;

}  // namespace

MinerServer::MinerServer(MinerServerConfig config, MinerServerOptions options)
    : config_(config), options_(options) {}

MinerServer::~MinerServer() {
    if (listener_) listener_->Stop();
    tasks_.Close();
    {
        std::lock_guard<std::mutex> lock(changelock_);
        closing_ = true;
        for (const ConnPtr& conn : held_) conn->Shutdown();
    }
    tasks_.Wait();
}

Error MinerServer::startListen() {
    if (listener_) return Error("minerserver already listening");
    if (config_.TcpListenPort < 0 || config_.TcpListenPort > kMaxPort)
        return Error::Format("listen tcp :%d: invalid port", config_.TcpListenPort);
    TEVRIN_ASSIGN_OR_RETURN(listener_,
                            core::sys::net::Listener::Listen(static_cast<uint16_t>(config_.TcpListenPort),
                                                             options_.LoopbackOnly));
    port_.store(listener_->Port());
    core::sys::Printf("[Miner Server] Start server and listen on port %d.\n", listener_->Port());
    listener_->Start([this](ConnPtr conn) { OnAccepted(conn); },
                     [](const Error& err) { core::sys::PrintLine(err.text()); });
    return Error();
}

size_t MinerServer::RegisteredWorkers() const {
    std::lock_guard<std::mutex> lock(changelock_);
    return allconns_.size();
}

size_t MinerServer::HeldConnections() const {
    std::lock_guard<std::mutex> lock(changelock_);
    return held_.size();
}

void MinerServer::OnAccepted(const ConnPtr& conn) {
    bool refuse = false;
    {
        std::lock_guard<std::mutex> lock(changelock_);
        // Connections still registering count as well: a peer that opens many and stays silent must
        // not get past the limit, nor hold more tasks than it allows.
        refuse = closing_ || static_cast<int64_t>(held_.size()) > config_.MaxWorkerConnect;
        if (!refuse) held_.insert(conn);
    }
    if (!refuse && tasks_.Spawn([this, conn] { RunConnection(conn); })) return;
    if (!refuse) {
        std::lock_guard<std::mutex> lock(changelock_);
        held_.erase(conn);
    }
    Refuse(conn);
}

void MinerServer::Refuse(const ConnPtr& conn) {
    message::MsgServerResponse response;
    response.RetCode = message::kResponseTooManyWorkers;
    response.RetValue = 0;
    // On the accept thread: bounded, and a failure only means the peer learns nothing.
    (void)message::MsgSendToTcpConn(conn, message::kMsgTypeServerResponse, response.Serialize(),
                                    DeadlineIn(kRefuseWriteTimeout));
    conn->Shutdown();
}

void MinerServer::RunConnection(const ConnPtr& conn) {
    uint64_t id = 0;
    (void)ServeConnection(conn, id);
    Release(conn, id);
}

Error MinerServer::ServeConnection(const ConnPtr& conn, uint64_t& id) {
    TEVRIN_TRY(message::HandleConnectToClient(conn, 0, options_.RegistrationTimeout).error());
    Result<uint64_t> entered = RegisterWorker(conn);
    if (!entered.ok()) {
        message::SendServerResponse(conn, message::kResponseError, 0);
        return entered.error();
    }
    id = *entered;

    while (true) {
        TEVRIN_ASSIGN_OR_RETURN(message::Frame frame, message::MsgReadFromTcpConn(*conn, 0));
        if (frame.type != message::kMsgTypeReportMiningResult) return Error("Not supported msg type");
        message::MsgReportMiningResult result;
        TEVRIN_TRY(result.Parse(frame.body, 0).error());
        // The flag's byte itself: only a 1 claims a solution.
        if (frame.body[0] != 1) continue;
        HandleResult(result);
    }
}

Result<uint64_t> MinerServer::RegisterWorker(const ConnPtr& conn) {
    std::lock_guard<std::mutex> lock(changelock_);
    if (current_) {
        TEVRIN_TRY(message::MsgSendToTcpConn(conn, message::kMsgTypePendingMiningBlockStuff, current_->wire,
                                             DeadlineIn(options_.WorkWriteTimeout)));
    }
    uint64_t id = 0;
    do {
        id = core::sys::PseudoRandom(std::numeric_limits<uint64_t>::max());
    } while (allconns_.contains(id));
    allconns_[id] = MinerServerClinet{id, conn};
    return id;
}

void MinerServer::Release(const ConnPtr& conn, uint64_t id) {
    conn->Shutdown();
    std::lock_guard<std::mutex> lock(changelock_);
    auto it = allconns_.find(id);
    if (it != allconns_.end() && it->second.conn == conn) allconns_.erase(it);
    held_.erase(conn);
}

void MinerServer::HandleResult(const message::MsgReportMiningResult& result) {
    std::shared_ptr<CurrentWork> current;
    {
        std::lock_guard<std::mutex> lock(changelock_);
        current = current_;
    }
    // A result while there is no work has nothing to be checked against.
    if (!current) return;
    BlockPtr block = CheckMiningResult(*current->work, result);
    if (!block) return;
    std::lock_guard<std::mutex> lock(changelock_);
    // Delivered once, and only while the work is still current and its task still waits for it.
    if (current_ != current || current->delivered) return;
    if (current->stop && current->stop->Stopped()) return;
    current->delivered = true;
    // Never blocks: the queue belongs to one task and holds its one block.
    if (current->output) (void)current->output->TrySend(block);
}

void MinerServer::Excavate(const BlockPtr& block,
                           std::shared_ptr<core::sys::Channel<core::interfaces::BlockPtr>> result,
                           const core::interfaces::MiningStopPtr& stop) {
    if (!block) core::sys::Fatal("MinerServer Excavate without a block");
    std::lock_guard<std::mutex> lock(changelock_);
    // Checked under the lock: a task stopped before a newer one began finds its stop set here, since
    // the newer task's Excavate took the lock after that stop.
    if (stop && stop->Stopped()) return;
    Result<message::MsgPendingMiningBlockStuff> made = message::CreatePendingMiningBlockStuffByBlock(*block);
    Result<core::sys::Bytes> wire = made.ok() ? made->Serialize() : Result<core::sys::Bytes>(made.error());
    if (!wire.ok()) {
        current_.reset();
        core::sys::PrintLine("MinerServer Excavate Error: " + wire.error().text());
        return;
    }
    auto next = std::make_shared<CurrentWork>();
    next->work = std::make_shared<const message::MsgPendingMiningBlockStuff>(std::move(made).value());
    next->wire = std::move(wire).value();
    next->output = std::move(result);
    next->stop = stop;
    current_ = next;

    // One deadline for the whole round: a worker with room in its socket takes its work at once, the
    // ones that do not read cost the round this long at most, and are dropped since a cut frame would
    // garble their stream.
    const core::sys::net::Deadline deadline = DeadlineIn(options_.WorkWriteTimeout);
    for (const auto& [id, client] : allconns_) {
        if (message::MsgSendToTcpConn(client.conn, message::kMsgTypePendingMiningBlockStuff, next->wire,
                                      deadline))
            client.conn->Shutdown();
    }
}

}  // namespace tevrin::miner::minerserver
