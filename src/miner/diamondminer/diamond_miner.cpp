/*
 * Moves each find from the worker threads through a channel to the event loop, which hands it to a
 * task that signs it and offers it to the pool. A second channel brings the chain's new diamonds,
 * and each one replaces the mining run in progress. A run is called off through its shared stop
 * mark, which workers check between searches and pass into each search. changeLock_ orders the
 * runs, while bidLock_ keeps submissions and bids from interleaving around the current
 * transaction. Both setters must come before Start, which refuses to run without them.
 */
#include "miner/diamondminer/diamond_miner.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include "core/genesis/genesis.hpp"
#include "core/sys/clock.hpp"
#include "core/sys/output.hpp"
#include "core/sys/random.hpp"
#include "core/transactions/diamond_create_checkout.hpp"
#include "core/transactions/transaction_2_simple.hpp"
#include "miner/diamondminer/auto_bid.hpp"

namespace tevrin::miner::diamondminer {

using core::actions::Action_4_DiamondCreate;
using core::interfaces::TransactionPtr;
using core::sys::Error;

namespace {

// The first byte is the most significant: zeros followed by 1 and 2 give 258. Used for the printed
// nonce; the action carries the raw bytes.
uint64_t BigEndian64(const std::array<uint8_t, vexlo::kDiamondNonceSize>& bytes) {
    uint64_t value = 0;
    for (uint8_t b : bytes) value = value << 8 | b;
    return value;
}

bool IsZero(std::span<const uint8_t> bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0; });
}

}  // namespace

// feeKeys_ reads config_, not the parameter, which has been moved from by then; this relies on
// config_ being declared before feeKeys_.
DiamondMiner::DiamondMiner(DiamondMinerConfig config, DiamondMinerOptions options)
    : config_(std::move(config)),
      options_(std::move(options)),
      feeKeys_{{config_.FeeAccount.Address, config_.FeeAccount.PrivateKey}},
      newDiamondBeFoundCh_(
          std::make_shared<core::sys::Channel<core::stores::DiamondSmelt>>(kNewDiamondBeFoundCapacity)),
      successMiningDiamondCh_(
          std::make_shared<core::sys::Channel<Action_4_DiamondCreate>>(kSuccessMiningDiamondCapacity)) {}

DiamondMiner::~DiamondMiner() {
    {
        // Set under the mutex of FirstRun's wait, so that the change cannot fall between its check
        // of closing_ and its sleep and be missed.
        std::lock_guard<std::mutex> lock(lifeMutex_);
        closing_ = true;
    }
    lifeChanged_.notify_all();
    // Closing the channels ends the waits of both loops and makes a worker's Send return false.
    // The loops are joined before the tasks are waited for, because they start tasks themselves.
    newDiamondBeFoundCh_->Close();
    successMiningDiamondCh_->Close();
    if (eventLoop_.joinable()) eventLoop_.join();
    if (newDiamondLoop_.joinable()) newDiamondLoop_.join();
    // No run can start workers after Close, and every run registered before it is stopped here.
    tasks_.Close();
    StopAll();
    tasks_.Wait();
}

void DiamondMiner::SetTxPool(core::interfaces::TxPool* txpool) { txpool_.store(txpool); }

void DiamondMiner::SetBlockChain(core::interfaces::BlockChain* blockchain) {
    core::interfaces::BlockChain* none = nullptr;
    // Succeeds only while the pointer is still null, so of two callers at once just one can set
    // it.
    if (!blockchain_.compare_exchange_strong(none, blockchain))
        core::sys::Fatal("d.blockchain already be set.");
}

Error DiamondMiner::Start() {
    if (blockchain_.load() == nullptr) return Error("d.blockchain not be set yet.");
    if (txpool_.load() == nullptr) return Error("d.txpool not be set yet.");
    std::lock_guard<std::mutex> lock(lifeMutex_);
    if (started_ || closing_) return Error();
    started_ = true;
    eventLoop_ = std::thread([this] { EventLoop(); });
    newDiamondLoop_ = std::thread([this] { NewDiamondLoop(); });
    (void)tasks_.Spawn([this] { FirstRun(); });
    return Error();
}

void DiamondMiner::StopAll() {
    std::lock_guard<std::mutex> lock(stopMarksLocker_);
    // Each run holds its own reference to its mark, so clearing the set does not free a mark that
    // a search is still reading.
    for (const StopMark& mark : stopMarks_) mark->store(1);
    stopMarks_.clear();
}

size_t DiamondMiner::RegisteredStopMarks() const {
    std::lock_guard<std::mutex> lock(stopMarksLocker_);
    return stopMarks_.size();
}

TransactionPtr DiamondMiner::CurrentSuccessMiningDiamondTx() const {
    std::lock_guard<std::mutex> lock(bidLock_);
    return currentSuccessMiningDiamondTx_;
}

uint64_t DiamondMiner::Now() const {
    return options_.now ? options_.now() : static_cast<uint64_t>(core::sys::UnixNow());
}

void DiamondMiner::FirstRun() {
    {
        std::unique_lock<std::mutex> lock(lifeMutex_);
        // The wait returns the value of closing_: true ends the task early, while an elapsed delay
        // gives false and the run goes ahead.
        if (lifeChanged_.wait_for(lock, options_.first_run_delay, [this] { return closing_; })) return;
    }
    core::sys::Result<std::optional<core::stores::DiamondSmelt>> latest =
        blockchain_.load()->State()->ReadLastestDiamond();
    if (!latest.ok()) {
        core::sys::PrintLine("[Diamond Miner Error] miner cannot start: " + latest.error().text());
        return;
    }
    core::stores::DiamondSmelt prev;
    if (latest->has_value()) {
        prev = **latest;
    } else {
        // With no diamond recorded yet, number 0 and the genesis block's hash make StartRun mine
        // number 1 on top of the genesis block.
        prev.Number = 0;
        prev.ContainBlockHash = core::genesis::GetGenesisBlock()->Hash();
    }
    StartRun(prev, true);
}

void DiamondMiner::DoDiamondMining(const core::stores::DiamondSmelt& prev) { StartRun(prev, false); }

void DiamondMiner::StartRun(const core::stores::DiamondSmelt& prev, bool first) {
    // Held to the end, so that stopping the old run and starting the new one is a single step for
    // other callers.
    std::lock_guard<std::mutex> lock(changeLock_);
    // A diamond reported by the chain meanwhile is newer than what the first run read.
    if (first && runStarted_) return;
    runStarted_ = true;
    // Must come before the new mark is registered, or the new run would be stopped along with the
    // old ones.
    StopAll();
    auto run = std::make_shared<Run>();
    run->number = static_cast<uint32_t>(prev.Number.value) + 1;
    run->prevHash = prev.ContainBlockHash;
    run->stop = std::make_shared<std::atomic<uint8_t>>(0);
    core::sys::Printf("do diamond mining... number: %d, supervene: %d, start worker:", run->number,
                      config_.Supervene);
    {
        // Registered before any worker starts: a StopAll that arrives in between sets the mark,
        // and the workers then end at their first check.
        std::lock_guard<std::mutex> marks(stopMarksLocker_);
        stopMarks_.insert(run->stop);
    }
    for (int64_t i = 0; i < config_.Supervene; ++i) {
        // Counted before the thread exists; counting afterwards would let a quick worker subtract
        // first and wrap the unsigned count. A refused Spawn takes its count back and ends the
        // loop.
        liveWorkers_.fetch_add(1);
        if (!tasks_.Spawn([this, run] {
                Worker(run);
                liveWorkers_.fetch_sub(1);
            })) {
            liveWorkers_.fetch_sub(1);
            break;
        }
    }
}

vexlo::DiamondSearchResult DiamondMiner::Search(uint32_t first, uint32_t end, const Run& run,
                                                std::span<const uint8_t> message) const {
    if (options_.search) {
        return options_.search(first, end, run.number, *run.stop, run.prevHash.bytes, config_.Rewards.bytes,
                               message);
    }
    return vexlo::MinerTevrinDiamond(first, end, run.number, *run.stop, run.prevHash.bytes,
                                     config_.Rewards.bytes, message);
}

void DiamondMiner::Worker(const std::shared_ptr<Run>& run) {
    std::array<uint8_t, vexlo::kDiamondMessageSize> message{};
    while (run->stop->load() != 1) {
        uint32_t counter = 0;
        {
            std::lock_guard<std::mutex> lock(run->counterMutex);
            // Shared by the run's workers, so each search call gets its own value, starting at 1.
            // Without a random message it is also the outer range: counter 7 searches from 7 up to
            // but not including 8.
            counter = ++run->counter;
        }
        uint32_t first = counter;
        uint32_t end = counter + 1;
        message.fill(0);
        if (run->number > core::actions::kCustomMessageAboveNumber) {
            // A fresh random message gives each call a different search, so the workers may all
            // cover the same outer range without repeating one another. A failure here ends this
            // worker only.
            if (Error err = core::sys::SecureRandom(message); err) {
                core::sys::PrintLine("[Diamond Miner Error] " + err.text());
                return;
            }
            first = 0;
            end = kRandomMessageOuterEnd;
        }
        core::sys::Printf(" #%d", counter);
        const vexlo::DiamondSearchResult found = Search(first, end, *run, message);
        // An all-zero nonce means that nothing was found; the loop condition then decides between
        // another search and the end.
        if (IsZero(found.nonce)) continue;

        const std::string result(found.result.begin(), found.result.end());
        core::sys::Printf(
            "\n❂❂❂❂❂❂ [Diamond Miner] Success find a diamond: <%s>, number: %d, nonce: %d, extmsg: %s.\n\n",
            result, run->number, BigEndian64(found.nonce), core::sys::ToHex(message));
        Action_4_DiamondCreate action;
        // The name is the tail of the result string; the characters before it are not kept.
        action.Diamond = core::fields::Bytes6(core::sys::AsBytes(result).last(vexlo::kDiamondNameSize));
        action.Number = run->number;
        action.PrevHash = run->prevHash;
        action.Nonce.bytes = found.nonce;
        action.Address = config_.Rewards;
        // Must be the very message the search ran with, since the nonce was found for it; it is
        // all zeros when no random one was drawn.
        action.CustomMessage.bytes = message;
        if (!successMiningDiamondCh_->Send(std::move(action))) return;  // the miner is closing
        // Without `continued` one find ends the run for its other workers too; with it, this
        // worker goes on searching the same number.
        if (!config_.Continued) {
            run->stop->store(1);
            return;
        }
    }
}

void DiamondMiner::EventLoop() {
    auto next_tick = std::chrono::steady_clock::now() + options_.auto_bid_period;
    for (;;) {
        const auto now = std::chrono::steady_clock::now();
        // One timed receive serves both finds and the bid ticker. An overdue tick gives a zero
        // wait instead of a negative one.
        const auto wait = next_tick > now ? next_tick - now : std::chrono::steady_clock::duration::zero();
        std::optional<Action_4_DiamondCreate> found = successMiningDiamondCh_->ReceiveFor(wait);
        // Run as a task, so that a submission waiting for bidLock_ or the pool does not hold up
        // this loop.
        if (found) {
            (void)tasks_.Spawn([this, action = std::move(*found)] { SubmitDiamondCreate(action); });
            continue;
        }
        if (successMiningDiamondCh_->Closed()) return;
        if (std::chrono::steady_clock::now() < next_tick) continue;
        // Added to the planned time, not the current one, so delays do not add up: with a 10 s
        // period, a tick handled at 10.3 s is still followed by one due at 20 s.
        next_tick += options_.auto_bid_period;
        if (config_.AutoBid) (void)tasks_.Spawn([this] { DoAutoBidForMyDiamond(); });
    }
}

void DiamondMiner::NewDiamondLoop() {
    // Receive yields nothing once the channel is closed, which ends the thread.
    while (std::optional<core::stores::DiamondSmelt> diamond = newDiamondBeFoundCh_->Receive()) {
        DoDiamondMining(*diamond);
    }
}

void DiamondMiner::SubmitDiamondCreate(const Action_4_DiamondCreate& found) {
    core::interfaces::TxPool* pool = txpool_.load();
    if (pool == nullptr) return;
    auto made = core::transactions::NewEmptyTransaction_2_Simple(config_.FeeAccount.Address.View(), Now());
    if (!made.ok()) return;
    std::shared_ptr<core::transactions::Transaction_2_Simple> trs = *made;
    trs->SetFee(config_.FeeAmount.Copy());
    if (trs->AppendAction(std::make_unique<Action_4_DiamondCreate>(found))) return;
    // Signing comes last because the fee and the action have to be in place before the signature
    // is made.
    if (trs->FillNeedSigns(feeKeys_, {})) return;

    // Covers both AddTx and the assignment, so that a bid cannot find the new transaction in the
    // pool while the current one is still the old.
    std::lock_guard<std::mutex> lock(bidLock_);
    if (Error err = pool->AddTx(trs); err) {
        core::sys::PrintLine("[Diamond Miner Error] AddTx error " + err.text());
        return;
    }
    currentSuccessMiningDiamondTx_ = trs;
    core::sys::Printf("[Diamond Miner] Diamond %d <%s> add to txpool, hx %s.\n", found.Number.value,
                      found.Diamond.ToText(), trs->Hash().ToHex());
}

void DiamondMiner::DoAutoBidForMyDiamond() {
    core::interfaces::TxPool* pool = txpool_.load();
    if (pool == nullptr) return;
    std::lock_guard<std::mutex> lock(bidLock_);
    const std::vector<TransactionPtr> first = pool->GetDiamondCreateTxs(1);
    const TransactionPtr leading = first.empty() ? nullptr : first.front();
    const AutoBidPlan plan = PlanAutoBid(config_, leading.get(), currentSuccessMiningDiamondTx_.get());
    switch (plan.step) {
        case AutoBidPlan::Step::kNothing:
            return;
        case AutoBidPlan::Step::kStopRun:
            StopAll();
            return;
        case AutoBidPlan::Step::kForgetCurrent:
            currentSuccessMiningDiamondTx_.reset();
            return;
        case AutoBidPlan::Step::kFailed:
            core::sys::PrintLine("doAutoBidForMyDiamond Error: " + plan.error);
            return;
        // PlanAutoBid chooses this step only when both the leader and the current transaction
        // exist, so neither is checked for null below.
        case AutoBidPlan::Step::kBid:
            break;
    }
    // The pooled transaction is never changed in place: the bid signs a copy.
    const TransactionPtr raised = currentSuccessMiningDiamondTx_->Copy();
    if (!raised) return;
    raised->SetFee(plan.fee);
    // The copy has a new fee, so a hash carried over from the original must not be reused.
    raised->ClearHash();
    if (raised->FillNeedSigns(feeKeys_, {})) return;
    if (Error err = pool->AddTx(raised); err) {
        core::sys::PrintLine("doAutoBidForMyDiamond Add to Tx Pool, Error: " + err.text());
        return;
    }
    // Replaced only after the pool has accepted the bid; after a refusal the next tick starts
    // again from the previous transaction.
    currentSuccessMiningDiamondTx_ = raised;
    const auto* own = core::transactions::CheckoutAction_4_DiamondCreateFromTx(*raised);
    core::sys::Printf("diamond auto bid name: <%s>, tx: <%s>, fee: %s => %s \n",
                      own != nullptr ? own->Diamond.ToText() : std::string(), raised->Hash().ToHex(),
                      leading->GetFee().ToFinString(), plan.fee.ToFinString());
}

}  // namespace tevrin::miner::diamondminer
