#include "miner/minerpool/miner_pool.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <string>

#include "core/sys/clock.hpp"
#include "core/sys/output.hpp"
#include "miner/minerpool/worker_protocol.hpp"
#include "mint/difficulty/next_target.hpp"

namespace tevrin::miner::minerpool {

using core::interfaces::BlockPtr;
using core::sys::Bytes;
using core::sys::Error;
using core::sys::Result;
using core::sys::net::ConnPtr;

namespace {

uint64_t ReadBigEndian(core::sys::ByteView bytes) {
    uint64_t value = 0;
    // Each byte moves the earlier ones up by eight bits: 01 02 gives 1 * 256 + 2 = 258.
    for (uint8_t b : bytes) value = value << 8 | b;
    return value;
}

}  // namespace

MinerPool::MinerPool(MinerPoolConfig config, MinerPoolTimings timings, std::unique_ptr<PoolStore> store)
    : config_(std::move(config)),
      timings_(timings),
      store_(std::move(store)),
      successFindBlockCh_(std::make_shared<core::sys::Channel<FindBlockMsg>>(kFoundBlockQueueCapacity)) {}

MinerPool::~MinerPool() { Stop(); }

Error MinerPool::SetBlockChain(core::interfaces::BlockChain* blockchain) {
    if (blockchain_ != nullptr) return Error("p.blockchain already be set.");
    blockchain_ = blockchain;
    return Error();
}

Error MinerPool::Start() {
    if (blockchain_ == nullptr) return Error("p.blockchain not be set yet.");
    if (listener_) return Error();
    if (config_.TcpListenPort < 0 || config_.TcpListenPort > std::numeric_limits<uint16_t>::max())
        return Error::Format("listen port %d out of range", config_.TcpListenPort);
    Result<std::unique_ptr<core::sys::net::Listener>> listener =
        core::sys::net::Listener::Listen(static_cast<uint16_t>(config_.TcpListenPort), timings_.loopbackOnly);
    if (!listener.ok()) return listener.error();
    listener_ = std::move(listener).value();
    listenPort_.store(listener_->Port());
    core::sys::Printf("[Miner Pool] Start server and listen on port %d.\n", listener_->Port());
    listener_->Start([this](ConnPtr conn) { AcceptConn(conn); },
                     [](const Error& err) { core::sys::PrintLine(err.text()); });
    loop_ = std::thread([this] { Loop(); });

    // What a crash left waiting: finds are settled when their 33 seconds are over, payments go back to
    // the transaction pool before the miner takes its first transactions.
    const int64_t now = core::sys::UnixNow();
    for (const UnsettledFind& find : store_->unsettledFinds()) {
        const auto waited = std::chrono::milliseconds(std::max<int64_t>(0, now - find.foundAt) * 1000);
        const auto left = std::max(std::chrono::milliseconds(0), timings_.settlementDelay - waited);
        After(left, [this, find] { SettleUnsettledFind(find); });
    }
    ResubmitUnminedPayments();
    return Error();
}

void MinerPool::Stop() {
    {
        std::lock_guard<std::mutex> lock(stopMutex_);
        stopping_ = true;
    }
    stopCv_.notify_all();
    if (listener_) listener_->Stop();
    successFindBlockCh_->Close();
    if (loop_.joinable()) loop_.join();
    tasks_.Close();
    accounting_.Close();
    {
        std::lock_guard<std::mutex> lock(clientsMutex_);
        for (const ClientPtr& client : liveClients_) client->Close();
    }
    tasks_.Wait();
    accounting_.Wait();
}

PeriodPtr MinerPool::CurrentPeriod() const {
    std::lock_guard<std::mutex> lock(periodsMutex_);
    return currentRealtimePeriod_;
}

PeriodPtr MinerPool::PrevPeriod() const {
    std::lock_guard<std::mutex> lock(periodsMutex_);
    return prevRealtimePeriod_;
}

// "Locked" refers to periodChange_, which the callers hold so that testing for a missing period
// and setting a new one form one step. periodsMutex_ is taken here and must not be held by the
// caller.
void MinerPool::SetCurrentPeriodLocked(PeriodPtr period) {
    std::lock_guard<std::mutex> lock(periodsMutex_);
    currentRealtimePeriod_ = std::move(period);
}

bool MinerPool::SleepUnlessStopped(std::chrono::milliseconds delay) {
    std::unique_lock<std::mutex> lock(stopMutex_);
    // wait_for returns the value of the predicate, so the result is true after the full delay and
    // false once Stop has set the flag. The predicate also keeps a spurious wake-up from ending
    // the delay early.
    return !stopCv_.wait_for(lock, delay, [&] { return stopping_; });
}

void MinerPool::After(std::chrono::milliseconds delay, std::function<void()> task) {
    accounting_.Spawn([this, delay, task = std::move(task)] {
        if (SleepUnlessStopped(delay)) task();
    });
}

// ---- connections

void MinerPool::AcceptConn(const ConnPtr& conn) {
    // The accept thread admits one connection at a time, so the count cannot pass the limit between
    // the check and the increment.
    auto refuse = [&](std::string_view text) {
        (void)conn->WriteAll(core::sys::ByteView(reinterpret_cast<const uint8_t*>(text.data()), text.size()),
                             core::sys::net::DeadlineIn(kRefusalWriteTimeout));
        conn->Shutdown();
    };
    const int32_t connecting = currentTcpConnectingCount_.load();
    if (connecting > 0 && static_cast<uint64_t>(connecting) > config_.TcpConnectMaxSize)
        return refuse(kTooManyConnect);
    const PeriodPtr current = CurrentPeriod();
    // Without a target block there is nothing for a worker to do, as in the time between a found
    // block and the next Excavate.
    if (!current || !current->TargetBlock()) return refuse(kNotReadyYet);

    auto client = std::make_shared<Client>(conn);
    // Count and set are updated before the spawn because ServeClient undoes both when it ends.
    currentTcpConnectingCount_.fetch_add(1);
    {
        std::lock_guard<std::mutex> lock(clientsMutex_);
        liveClients_.insert(client);
    }
    // With no reader running, nobody else would undo the count and the set entry, so it is done
    // here.
    if (!tasks_.Spawn([this, client] { ServeClient(client); })) {
        std::lock_guard<std::mutex> lock(clientsMutex_);
        liveClients_.erase(client);
        currentTcpConnectingCount_.fetch_sub(1);
        conn->Shutdown();
        return;
    }
    // The reader already runs at this point and does the whole clean-up, so waking it by closing
    // the connection is enough.
    if (!tasks_.Spawn([client] { WriteLoop(client); })) client->Close();
}

void MinerPool::WriteLoop(const ClientPtr& client) {
    while (std::optional<Bytes> message = client->Outbox()->Receive()) {
        if (Error err = client->Conn()->WriteAll(*message, core::sys::net::DeadlineIn(kWriteTimeout)); err) {
            // Wakes the reader, which removes the client; this task just ends.
            client->Close();
            return;
        }
    }
}

void MinerPool::ServeClient(const ClientPtr& client) {
    // Fixed once for the connection, so a peer that sends bytes without registering does not gain
    // time. After registration reads have no deadline.
    const core::sys::net::Deadline register_by = core::sys::net::DeadlineIn(timings_.registerDeadline);
    Bytes pending;
    pending.reserve(kMaxPendingBytes);
    std::array<uint8_t, kReadChunkSize> chunk{};
    while (true) {
        const core::sys::net::Deadline deadline =
            client->Registered() ? core::sys::net::kNoDeadline : register_by;
        Result<size_t> n = client->Conn()->ReadSome(chunk, deadline);
        if (!n.ok()) break;
        if (pending.size() + *n > kMaxPendingBytes) break;  // can no longer become a message
        pending.insert(pending.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(*n));
        if (!HandleMessage(client, pending)) break;
    }
    // The account lets go of the client first, so that new work is no longer sent through it.
    // Closing the outbox then ends WriteLoop, and erasing the client from the live set comes last.
    if (AccountPtr account = client->TakeAccount()) account->RemoveClient(client.get());
    currentTcpConnectingCount_.fetch_sub(1);
    client->Outbox()->Close();
    client->Close();
    std::lock_guard<std::mutex> lock(clientsMutex_);
    liveClients_.erase(client);
}

// Recognises a message by the number of bytes collected so far. A length that fits none leaves the
// bytes pending and returns true, so a registration arriving as 10 and then 11 bytes is handled on
// the second call. False makes ServeClient end the connection.
bool MinerPool::HandleMessage(const ClientPtr& client, Bytes& pending) {
    const core::sys::ByteView bytes(pending);
    if (bytes.size() == kPingSize && std::equal(kPing.begin(), kPing.end(), bytes.begin())) {
        const uint64_t height = ReadBigEndian(bytes.subspan(kPing.size(), kPingHeightSize));
        // A worker without an account, or whose period has no work, is not on the current work either.
        std::optional<uint64_t> target;
        if (AccountPtr account = client->BelongAccount())
            if (PeriodPtr period = account->Period()) target = period->TargetHeight();
        // A worker on height 500 while the target is 501 is told to end its current mining; one on
        // 501 gets the pong.
        client->Send(target && *target == height ? kPong : kEndCurrentMining);
        pending.clear();
        return true;
    }
    if (bytes.size() == kRegistrationSize) {
        core::fields::Bytes21 address;
        // The view looks into pending, so the address is copied out before pending is cleared.
        std::copy(bytes.begin(), bytes.end(), address.bytes.begin());
        pending.clear();
        return Register(client, address);
    }
    if (bytes.size() == kResultSize && client->Registered()) {
        message::PowMasterMsg msg;
        Result<uint32_t> parsed = msg.Parse(bytes, 0);
        pending.clear();
        // An unreadable result is dropped and the connection kept.
        if (!parsed.ok()) return true;
        return PostPowResult(client, msg);
    }
    return true;
}

Result<AccountPtr> MinerPool::LoadAccountAndAddPeriodByAddress(const core::fields::Bytes21& address) {
    PeriodPtr current = CurrentPeriod();
    if (!current) {
        current = std::make_shared<RealtimePeriod>();
        SetCurrentPeriodLocked(current);
    }
    if (AccountPtr account = current->FindAccount(address)) return account;
    AccountPtr account;
    if (PeriodPtr prev = PrevPeriod(); prev)
        if (AccountPtr before = prev->FindAccount(address)) account = before->CopyByPeriod(current);
    if (!account) {
        const uint64_t height = current->TargetHeight().value_or(0);
        TEVRIN_ASSIGN_OR_RETURN(SharedAccountStoreDataPtr record,
                                RecordOf(address, static_cast<uint32_t>(height)));
        account = std::make_shared<Account>(current, address, std::move(record));
    }
    current->PutAccount(account);
    return account;
}

Result<SharedAccountStoreDataPtr> MinerPool::RecordOf(const core::fields::Bytes21& address, uint32_t height) {
    std::lock_guard<std::mutex> lock(recordsMutex_);
    if (auto it = records_.find(address); it != records_.end())
        if (SharedAccountStoreDataPtr live = it->second.lock()) return live;
    // Read only while no account of the address exists: a second copy of the totals beside a live one
    // would let the older overwrite the newer.
    TEVRIN_ASSIGN_OR_RETURN(AccountStoreData stored, store_->loadAccountStoreData(height, address));
    auto record = std::make_shared<SharedAccountStoreData>(std::move(stored));
    std::erase_if(records_, [](const auto& entry) { return entry.second.expired(); });
    records_[address] = record;
    return record;
}

bool MinerPool::Register(const ClientPtr& client, const core::fields::Bytes21& address) {
    AccountPtr account;
    {
        std::lock_guard<std::mutex> lock(periodChange_);
        Result<AccountPtr> loaded = LoadAccountAndAddPeriodByAddress(address);
        if (!loaded.ok()) {
            core::sys::PrintLine("[Miner Pool] " + loaded.error().text());
            return false;
        }
        account = *loaded;
    }
    // Added before the work is sent. If Excavate sets new work for this period meanwhile, it
    // either finds the client through the account or has already set the work that SendMiningStuff
    // picks up below.
    account->AddClient(client);
    client->SetRegistration(address, account);
    if (PeriodPtr period = account->Period()) period->SendMiningStuff(*client);
    return true;
}

bool MinerPool::PostPowResult(const ClientPtr& client, const message::PowMasterMsg& msg) {
    const AccountPtr account = client->BelongAccount();
    if (!account || !msg.BlockHeadMeta) return true;
    std::optional<WorkItem> item = client->PopWorkItem(
        msg.BlockHeadMeta->GetHeight(), msg.CoinbaseMsgNum.value, msg.BlockHeadMeta->GetMrklRoot());
    // No item means the work was not sent to this client or was already reported, so the report
    // earns nothing and the connection stays open.
    if (!item) return true;

    // The hash is computed from the head the pool sent, with only the worker's nonce in it: a report
    // cannot choose its own difficulty, merkle root or any other field.
    const uint32_t nonce = static_cast<uint32_t>(ReadBigEndian(msg.NonceBytes.bytes));
    const BlockPtr head = item->sentHead->CopyHeadMetaForMining();
    head->SetNonce(nonce);
    const core::fields::Bytes32 hash = head->HashFresh();
    account->AddPowWorth(hash);

    if (msg.Status.value == message::kPowStatusFound) {
        const core::fields::Bytes32 target =
            mint::difficulty::Uint32ToHash(head->GetHeight(), head->GetDifficulty());
        // A hash equal to the target still counts. A larger one contradicts the worker's claim,
        // and returning false ends its connection.
        if (hash > target) {
            core::sys::PrintLine(
                core::sys::Sprintf("fail mining pool pow worker result check: need %s but got %s",
                                   target.ToHex(), hash.ToHex()));
            return false;
        }
        // The target block changes in place with later work, so the message carries the coinbase
        // number and nonce from which BuildFoundBlock makes the solved block again.
        successFindBlockCh_->Send(
            FindBlockMsg{account, item->miningBlock, item->miningCoinbaseMsgNum, nonce, hash});
    } else if (msg.Status.value == message::kPowStatusRangeDone) {
        // Asks the current period, not the account's own, so a worker whose period has closed
        // moves on to present work.
        if (PeriodPtr current = CurrentPeriod()) current->SendMiningStuff(*client);
    }
    return true;
}

// ---- found blocks and new work

void MinerPool::Loop() {
    while (std::optional<FindBlockMsg> note = successFindBlockCh_->Receive()) SuccessFindNewBlock(*note);
}

void MinerPool::SuccessFindNewBlock(const FindBlockMsg& note) {
    std::lock_guard<std::mutex> lock(periodChange_);
    const PeriodPtr period = CurrentPeriod();
    // A solution of older work (the miner moved on, or the period already closed with another find)
    // would only close the period for a block that cannot enter the chain.
    if (!period || !period->IsLiveTarget(note.miningBlock)) return;
    AccountPtr finder = note.account;
    if (finder->Period() != period) {
        Result<AccountPtr> loaded = LoadAccountAndAddPeriodByAddress(note.account->Address());
        if (!loaded.ok()) {
            core::sys::PrintLine("[Miner Pool] " + loaded.error().text());
            return;
        }
        finder = *loaded;
    }

    const BlockPtr block = period->BuildFoundBlock(note.miningBlock, note.coinbaseMsgNum, note.nonce);
    if (block->Hash() != note.hash) {
        core::sys::PrintLine("[Miner Pool] found block differs from the checked work: " +
                             block->Hash().ToHex());
        return;
    }
    finder->SetMiningSuccessBlock(block);
    period->SetMiningSuccessBlock(block);

    // The closed period is kept in the store before the block can enter the chain, so that a crash
    // before the settlement still credits it after the restart.
    UnsettledFind unsettled{static_cast<uint32_t>(block->GetHeight()),
                            block->Hash(),
                            core::sys::UnixNow(),
                            finder->Address(),
                            {}};
    for (const AccountPtr& account : period->GetAccounts()) {
        unsettled.accounts.push_back(
            {account->Address(),
             account->StoreData()->Read([](const AccountStoreData& d) { return d.prevTransferBlockHeight; }),
             account->GetRealtimePowWorth()});
    }
    if (Error err = store_->saveUnsettledFind(unsettled); err) core::sys::PrintLine(err.text());
    if (BlockOutput output = period->Output()) (void)output->TrySend(block);

    // Close the period: it waits for its settlement while a new one begins.
    {
        std::lock_guard<std::mutex> periods(periodsMutex_);
        prevRealtimePeriod_ = period;
        currentRealtimePeriod_ = std::make_shared<RealtimePeriod>();
    }
    const uint64_t height = block->GetHeight();
    const core::fields::Bytes32 hash = block->Hash();
    After(timings_.settlementDelay,
          [this, period, height, hash] { SettleOneSuccessPeriod(period, height, hash); });
}

void MinerPool::Excavate(const BlockPtr& block, std::shared_ptr<core::sys::Channel<BlockPtr>> result,
                         const core::interfaces::MiningStopPtr& stop) {
    if (!block || (stop && stop->Stopped())) return;
    std::lock_guard<std::mutex> lock(periodChange_);
    PeriodPtr current = CurrentPeriod();
    if (!current) {
        current = std::make_shared<RealtimePeriod>();
        SetCurrentPeriodLocked(current);
    }
    current->SetWork(block, std::move(result), stop);
    for (const AccountPtr& account : current->GetAccounts())
        for (const ClientPtr& client : account->Clients()) current->SendMiningStuff(*client);
    if (!store_->unminedPayments().empty()) (void)tasks_.Spawn([this] { ResubmitUnminedPayments(); });

    const PeriodPtr prev = PrevPeriod();
    if (!prev) return;
    for (const AccountPtr& account : prev->GetAccounts())
        for (const ClientPtr& client : account->Clients()) client->Send(kEndCurrentMining);
    const uint64_t height = block->GetHeight();
    After(timings_.confirmDelay, [this, height, prev] {
        ConfirmRewards(height, prev);
        if (SleepUnlessStopped(timings_.transferDelay)) StartDoTransfer(height, prev);
    });
}

}  // namespace tevrin::miner::minerpool

namespace tevrin::miner::minerpool {

Result<std::unique_ptr<MinerPool>> NewMinerPool(MinerPoolConfig config, MinerPoolTimings timings) {
    // Opened before the pool is built and before config is moved from; if the store cannot be
    // opened, its error is returned and no pool exists.
    TEVRIN_ASSIGN_OR_RETURN(std::unique_ptr<PoolStore> store, OpenMinerPoolStore(config.Datadir));
    return std::make_unique<MinerPool>(std::move(config), timings, std::move(store));
}

}  // namespace tevrin::miner::minerpool
