#include "miner/miner/miner.hpp"

#include <ctime>
#include <string>

#include "core/blocks/merkle.hpp"
#include "core/fields/amount.hpp"
#include "core/sys/output.hpp"
#include "core/sys/settings.hpp"
#include "mint/coinbase/coinbase_tx.hpp"
#include "mint/coinbase/reward_schedule.hpp"
#include "mint/difficulty/next_target.hpp"

namespace tevrin::miner::miner {

using core::interfaces::Block;
using core::interfaces::BlockPtr;
using core::sys::Error;

namespace {

constexpr size_t kPrevHashDigits = 32;  // hexadecimal digits of the previous hash in the progress line
constexpr double kBytesPerKilobyte = 1024.0;

// The target of a compact form at a height, as hexadecimal with its trailing "0" digits cut.
std::string TargetText(uint64_t height, uint32_t compact) {
    std::string hex = mint::difficulty::Uint32ToHash(height, compact).ToHex();
    const size_t last = hex.find_last_not_of('0');
    // Cuts behind the last digit that is not zero, so "00ab00" becomes "00ab"; a text of zeros
    // alone has no such digit and becomes empty.
    hex.erase(last == std::string::npos ? 0 : last + 1);
    return hex;
}

// month/day hours:minutes:seconds in local time.
std::string LocalTimeText(uint64_t unix_seconds) {
    const auto seconds = static_cast<std::time_t>(unix_seconds);
    std::tm local{};
    localtime_r(&seconds, &local);
    // tm_mon counts from 0, hence the + 1: January prints as 01.
    return core::sys::Sprintf("%02d/%02d %02d:%02d:%02d", local.tm_mon + 1, local.tm_mday, local.tm_hour,
                              local.tm_min, local.tm_sec);
}

void PrintDifficultyChange(core::interfaces::BlockChain& blockchain, const Block& last, const Block& next) {
    const uint64_t height = next.GetHeight();
    core::sys::Result<uint64_t> period_start = blockchain.ReadPrev288BlockTimestamp(height);
    // A failed read counts as start 0, so the printed span is then the block's whole Unix
    // timestamp; the value goes into this line of output and nowhere else.
    const int64_t start = period_start.ok() ? static_cast<int64_t>(*period_start) : 0;
    const int64_t span = static_cast<int64_t>(next.GetTimestamp()) - start;
    const uint64_t target_span = core::sys::RetargetInterval() * core::sys::TargetBlockTime();
    core::sys::Printf("\n== target difficulty change == %d == -> == (%ds/%ds) == %d -> %d == %s -> %s \n\n",
                      height, span, target_span, last.GetDifficulty(), next.GetDifficulty(),
                      TargetText(last.GetHeight(), last.GetDifficulty()),
                      TargetText(height, next.GetDifficulty()));
}

void PrintProgress(const Block& next, uint32_t total_size) {
    core::sys::Printf(
        "do mining... block height: %d, txs: %d, prev: %s..., difficulty: %s, size: %fkb, time: %s\n",
        next.GetHeight(), next.GetCustomerTransactionCount(),
        next.GetPrevHash().ToHex().substr(0, kPrevHashDigits),
        TargetText(next.GetHeight(), next.GetDifficulty()), total_size / kBytesPerKilobyte,
        LocalTimeText(next.GetTimestamp()));
}

void PrintMined(const Block& block) {
    const uint64_t height = block.GetHeight();
    const std::string reward =
        core::fields::NewAmountByUnit248(mint::coinbase::BlockCoinBaseRewardNumber(height)).ToFinString();
    // The coinbase is the first transaction of the block, so its address is the one that receives
    // the reward.
    const std::string coinbase = block.GetTransactions().front()->GetAddress().ToReadable() + " + " + reward;
    core::sys::Printf(
        "[⬤◆◆] Successfully mined a block height: %d, txs: %d, hash: %s, coinbase: %s, successfully!\n",
        height, block.GetCustomerTransactionCount(), block.Hash().ToHex(), coinbase);
}

}  // namespace

Miner::Miner(MinerConfig config)
    : config_(std::move(config)),
      newBlockOnInsertCh_(std::make_shared<core::sys::Channel<BlockPtr>>(kNewBlockOnInsertCapacity)) {}

Miner::~Miner() {
    newBlockOnInsertCh_->Close();
    if (loop_.joinable()) loop_.join();
    StopMining();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closing_ = true;
    }
    wake_.notify_all();
    if (worker_.joinable()) worker_.join();
}

Error Miner::Start() {
    if (!loop_.joinable()) loop_ = std::thread([this] { Loop(); });
    return Error();
}

bool Miner::IsMining() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return isMiningStatus_;
}

size_t Miner::LiveMiningTasks() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return current_ ? 1 : 0;
}

Error Miner::StartMining() {
    if (powserver_ == nullptr) return Error("[Miner] powserver is not be set.");
    SetMiningStatus();
    return Error();
}

void Miner::SetMiningStatus() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (isMiningStatus_ || closing_) return;
        isMiningStatus_ = true;
        if (!worker_.joinable()) worker_ = std::thread([this] { Work(); });
    }
    wake_.notify_all();
}

void Miner::StopMining() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!isMiningStatus_) return;
    isMiningStatus_ = false;
    if (current_) {
        current_->stop->Stop();
        current_->output->Close();
    }
    powserver_->StopMining();
}

bool Miner::SleepUnlessClosing(std::chrono::milliseconds duration) {
    std::unique_lock<std::mutex> lock(mutex_);
    return !wake_.wait_for(lock, duration, [this] { return closing_; });
}

void Miner::Loop() {
    while (std::optional<BlockPtr> block = newBlockOnInsertCh_->Receive()) {
        if (!*block) continue;
        const std::string origin = (*block)->OriginMark();
        // Blocks with another origin mark do not restart mining.
        if (origin != core::interfaces::kOriginDiscover && origin != core::interfaces::kOriginMining)
            continue;
        StopMining();
        std::this_thread::sleep_for(kRestartPause);
        // Removed before StartMining, so that the new task does not copy transactions the chain
        // already holds.
        txpool_->RemoveTxs((*block)->GetTransactions());
        if (Error err = StartMining(); err) core::sys::PrintLine(err.text());
    }
}

void Miner::Work() {
    for (;;) {
        MiningTaskPtr task;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return closing_ || isMiningStatus_; });
            if (closing_) return;
            task = std::make_shared<MiningTask>();
            task->stop = std::make_shared<core::interfaces::MiningStop>();
            task->output = std::make_shared<core::sys::Channel<BlockPtr>>(1);
            current_ = task;
        }
        DoStartMining(task);
        std::lock_guard<std::mutex> lock(mutex_);
        current_.reset();
    }
}

void Miner::DoStartMining(const MiningTaskPtr& task) {
    if (blockchain_ == nullptr || txpool_ == nullptr)
        core::sys::Fatal("[Miner] blockchain or txpool is not set");

    if (!WaitUntilReadyToInsert(*task)) return;
    core::sys::Result<BlockPtr> last = blockchain_->State()->ReadLastestBlockHeadAndMeta();
    if (!last.ok()) core::sys::Fatal(last.error().text());
    if (!*last) core::sys::Fatal("[Miner] no latest block to mine on");
    if (task->stop->Stopped()) return;

    std::vector<core::interfaces::TransactionPtr> candidates =
        txpool_->CopyTxsOrderByFeePurity((*last)->GetHeight() + 1, kMiningCopyMaxTxs, kMiningCopyMaxSize);
    core::sys::Result<core::interfaces::CreatedBlock> created =
        blockchain_->CreateNextBlockByValidateTxs(candidates);
    if (!created.ok()) core::sys::Fatal(created.error().text());
    txpool_->RemoveTxsOnNextBlockArrive(created->rejected);

    const BlockPtr block = created->block;
    mint::coinbase::UpdateBlockCoinbaseMessage(*block, config_.CoinbaseMessage);
    mint::coinbase::UpdateBlockCoinbaseAddress(*block, config_.Rewards);
    block->SetMrklRoot(core::blocks::CalculateMrklRoot(block->GetTransactions()));
    block->Fresh();

    if (block->GetHeight() % core::sys::RetargetInterval() == 0)
        PrintDifficultyChange(*blockchain_, **last, *block);
    PrintProgress(*block, created->total_size);
    if (core::sys::IsDevelopment()) {
        // Nothing is sent on the output before Excavate, so this waits the whole time unless the task is
        // stopped (its queue closed).
        (void)task->output->ReceiveFor(std::chrono::seconds(core::sys::TargetBlockTime()));
    }
    if (task->stop->Stopped()) return;

    powserver_->Excavate(block, task->output, task->stop);
    std::optional<BlockPtr> mined = task->output->Receive();
    {
        // The status goes back to idle, but the task keeps its place until its block is inserted: a
        // start meanwhile makes the mining thread go on once this task has ended.
        std::lock_guard<std::mutex> lock(mutex_);
        if (!mined || task->stop->Stopped()) return;
        isMiningStatus_ = false;
    }
    if (block->GetHeight() < kFoundBlockWaitBelowHeight && !SleepUnlessClosing(kFoundBlockWait)) return;
    if (*mined) InsertMinedBlock(*mined);
}

bool Miner::WaitUntilReadyToInsert(const MiningTask& task) {
    bool paused = false;
    for (;;) {
        if (task.stop->Stopped()) return false;
        const Error not_ready = blockchain_->ReadyToInsert();
        if (!not_ready) break;
        if (!paused) core::sys::PrintLine("[Miner] Mining paused: " + not_ready.text());
        paused = true;
        // Nothing is sent on the output before Excavate: this waits the whole time unless the task is
        // stopped (its queue closed).
        (void)task.output->ReceiveFor(kInsertReadyPoll);
    }
    if (paused) core::sys::PrintLine("[Miner] Mining goes on: blocks can be inserted again.");
    return true;
}

void Miner::InsertMinedBlock(const BlockPtr& block) {
    if (Error err = blockchain_->InsertBlock(block, core::interfaces::kOriginMining); err) {
        core::sys::PrintLine("[Miner Error] " + err.text());
        // No block event follows a refused insert: unless a block event started the miner meanwhile,
        // the same mining thread goes on with a task on the tip.
        SetMiningStatus();
        return;
    }
    PrintMined(*block);
}

}  // namespace tevrin::miner::miner
