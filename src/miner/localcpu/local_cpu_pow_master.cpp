/*
 * Starts each search pass on a thread of its own, which splits the nonces among worker threads,
 * joins them and sends one status message. Every pass has its own stop mark, kept in a set under
 * one mutex while the pass runs. Stopping therefore means setting marks, without waiting for the
 * workers to end.
 */
#include "miner/localcpu/local_cpu_pow_master.hpp"

#include <thread>
#include <utility>
#include <vector>

#include "core/sys/output.hpp"

namespace tevrin::miner::localcpu {

using core::sys::Channel;
using message::PowMasterMsg;

namespace {

PowMasterMsg StatusMsg(uint8_t status, uint32_t coinbase_msg_num, const core::interfaces::BlockPtr& block) {
    PowMasterMsg msg;
    msg.Status = status;
    msg.CoinbaseMsgNum = coinbase_msg_num;
    msg.BlockHeadMeta = block;
    return msg;
}

}  // namespace

LocalCPUPowMaster::LocalCPUPowMaster(LocalCPUPowMasterConfig config, NonceSearchFn search)
    : config_(config), search_(std::move(search)) {
    if (config_.Concurrent == 0) core::sys::Fatal("local miner needs at least one worker");
}

LocalCPUPowMaster::~LocalCPUPowMaster() {
    // Closing comes first so that no pass can start after the marks are set; such a pass would
    // miss the stop, and Wait would last for its whole search.
    passes_.Close();
    StopMining();
    passes_.Wait();
}

void LocalCPUPowMaster::StopAllLocked() {
    for (const StopMark& mark : stopMarks_) mark->store(1);
}

void LocalCPUPowMaster::StopMining() {
    std::lock_guard<std::mutex> lock(stepLock_);
    StopAllLocked();
}

size_t LocalCPUPowMaster::RunningPasses() const {
    std::lock_guard<std::mutex> lock(stepLock_);
    return stopMarks_.size();
}

void LocalCPUPowMaster::Excavate(const core::interfaces::BlockPtr& block, uint32_t coinbase_msg_num,
                                 const core::interfaces::MiningStopPtr& stop,
                                 std::shared_ptr<Channel<PowMasterMsg>> out) {
    std::lock_guard<std::mutex> lock(stepLock_);
    // A task stopped before its pass begins must not start one: it would stop a newer task's pass.
    if (stop && stop->Stopped()) {
        out->TrySend(StatusMsg(message::kPowStatusStopped, coinbase_msg_num, block));
        return;
    }
    // Older passes are told to stop but not awaited, so they can overlap the new one for a while.
    // This must precede the insert, or the new pass would be stopped as well.
    StopAllLocked();
    auto mark = std::make_shared<std::atomic<uint8_t>>(0);
    stopMarks_.insert(mark);
    const bool started = passes_.Spawn(
        [this, block, coinbase_msg_num, mark, out] { RunPass(block, coinbase_msg_num, mark, out); });
    if (!started) {
        // No RunPass will erase this mark, so it goes here; otherwise RunningPasses would keep
        // counting it.
        stopMarks_.erase(mark);
        out->TrySend(StatusMsg(message::kPowStatusStopped, coinbase_msg_num, block));
    }
}

void LocalCPUPowMaster::RunPass(const core::interfaces::BlockPtr& block, uint32_t coinbase_msg_num,
                                const StopMark& mark, const std::shared_ptr<Channel<PowMasterMsg>>& out) {
    const uint32_t workers = config_.Concurrent;
    // With 4 workers a portion is 1073741823, so worker 1 searches from 1073741823 up to, but not
    // including, 2147483646.
    const uint64_t portion = kNonceSpaceEnd / workers;
    std::atomic<uint32_t> success_mark{0};
    std::atomic<bool> found{false};
    Channel<MiningBlockReturn> results(1);
    {
        std::vector<std::jthread> threads;
        threads.reserve(workers);
        for (uint32_t i = 0; i < workers; ++i) {
            const auto start = static_cast<uint32_t>(portion * i);
            const auto end = static_cast<uint32_t>(portion * (i + 1));
            threads.emplace_back([&, start, end] {
                CPUWorker worker(*mark, coinbase_msg_num, success_mark, results, search_,
                                 config_.ReturnPowerHash);
                if (worker.RunMining(block, start, end)) found.store(true);
            });
        }
    }  // joins every worker

    PowMasterMsg msg = StatusMsg(message::kPowStatusExhausted, coinbase_msg_num, block);
    // Tested before the stop mark because the winning worker sets that mark too; the other order
    // would report a find as stopped.
    if (found.load()) {
        std::optional<MiningBlockReturn> result = results.TryReceive();
        if (!result) core::sys::Fatal("a successful worker left no result");
        msg.Status = message::kPowStatusFound;
        msg.CoinbaseMsgNum = result->coinbaseMsgNum;
        msg.NonceBytes = core::fields::Bytes4(result->nonceBytes);
    } else if (mark->load() != 0) {
        msg.Status = message::kPowStatusStopped;
    }
    {
        // Erased before the send, so that whoever receives the message no longer finds this pass
        // among those running.
        std::lock_guard<std::mutex> lock(stepLock_);
        stopMarks_.erase(mark);
    }
    out->Send(std::move(msg));
}

}  // namespace tevrin::miner::localcpu
