// The mining pool's accounting end to end: blocks found by a raw worker are shared out, confirmed once
// buried, and paid by a transaction that the node's real transaction pool takes and a block carries, on
// a real engine in a temporary folder.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "core/fields/amount.hpp"
#include "core/interfaces/block_store.hpp"
#include "core/interfaces/pow_server.hpp"
#include "core/stores/balance.hpp"
#include "core/sys/clock.hpp"
#include "miner/memtxpool/mem_tx_pool.hpp"
#include "miner/minerpool/miner_pool.hpp"
#include "miner/minerpool/raw_worker.hpp"
#include "miner/minerpool/reward_split.hpp"
#include "mint/difficulty/next_target.hpp"
#include "support/block_mining.hpp"
#include "support/captured_stdout.hpp"
#include "support/engine_chain.hpp"
#include "support/eventually.hpp"
#include "support/keys.hpp"
#include "support/ledger_test.hpp"
#include "support/scratch_dir.hpp"

namespace tevrin::miner::minerpool {
namespace {

using namespace std::chrono_literals;
using core::interfaces::BlockPtr;
using testing::RawWorker;
using tevrin::testing::TestAccount;
using tevrin::testing::TestAddress;

constexpr int kRewardAccount = 0;  // receives the fixture chain's coinbases, so it can pay
constexpr int kWorker = 9;
constexpr uint64_t kFirstFind = 41;
constexpr int64_t kLoneFinderCredit = 99999999;  // fee 0, one coin: 2T + T with T = 33,333,333

// Settlement, confirmation and payment run on the pool's own tickers: a longer wait.
template <typename F>
bool Eventually(F done) {
    return tevrin::testing::Eventually(done, 10s);
}

class PoolRewardsTest : public ::testing::Test {
  protected:
    PoolRewardsTest() { tevrin::testing::ResetSettings(); }

    void SetUp() override {
        // Reward transactions are dated by the system clock; the fixture chain lives in early 2019.
        core::sys::SetUnixNowForTests(static_cast<int64_t>(tevrin::testing::kTestTimestamp));
        ASSERT_FALSE(chain.Open());
        auto built = chain.Build(kFirstFind - 1);
        ASSERT_TRUE(built.ok()) << built.error().text();
        txpool.SetBlockChain(&chain.engine());
        txpool.Start();

        MinerPoolConfig config;
        config.Datadir = dir / "pool";
        config.TcpListenPort = 0;
        config.FeePercentage = 0;
        config.RewardAccount = TestAccount(kRewardAccount);
        MinerPoolTimings timings;
        timings.settlementDelay = 300ms;  // time for the test to insert the found block
        timings.confirmDelay = 0ms;
        timings.transferDelay = 0ms;
        timings.loopbackOnly = true;
        auto made = NewMinerPool(config, timings);
        ASSERT_TRUE(made.ok()) << made.error().text();
        pool = std::move(made).value();
        ASSERT_FALSE(pool->SetBlockChain(&chain.engine()));
        pool->SetTxPool(&txpool);
        tevrin::testing::StartCapturedStdout();
        const bool started = !pool->Start();
        (void)tevrin::testing::TakeCapturedStdout();
        ASSERT_TRUE(started);
    }
    void TearDown() override {
        if (pool) pool->Stop();
        chain.Close();
        core::sys::ClearUnixNowForTests();
    }

    // The next template, handed to the pool as the miner would.
    BlockPtr Excavate() {
        auto created = chain.Next({}, TestAddress(kRewardAccount));
        EXPECT_TRUE(created.ok()) << created.error().text();
        out = std::make_shared<core::sys::Channel<BlockPtr>>(1);
        pool->Excavate(created->block, out, std::make_shared<core::interfaces::MiningStop>());
        return created->block;
    }

    // A worker of `account` registers, solves its work and reports it; gives the block the pool delivers.
    BlockPtr WorkerFinds(int account) {
        RawWorker worker(pool->ListenPort());
        EXPECT_FALSE(worker.Register(TestAddress(account)));
        auto work = worker.ReadWork();
        EXPECT_TRUE(work.ok()) << work.error().text();
        if (!work.ok()) return nullptr;
        const BlockPtr& head = work->BlockHeadMeta;
        EXPECT_TRUE(tevrin::testing::MineBlock(
            *head, mint::difficulty::Uint32ToHash(head->GetHeight(), head->GetDifficulty())));
        EXPECT_FALSE(worker.Send(RawWorker::Report(message::kPowStatusFound, *work, head->GetNonce())));
        std::optional<BlockPtr> found = out->ReceiveFor(5s);
        EXPECT_TRUE(found.has_value());
        return found ? *found : nullptr;
    }

    AccountStoreData Stored(int account) {
        auto data = pool->Store().loadAccountStoreData(0, TestAddress(account));
        EXPECT_TRUE(data.ok()) << data.error().text();
        return data.ok() ? *data : AccountStoreData{};
    }

    core::fields::Amount BalanceOf(int account) {
        auto balance = chain.engine().State()->Balance(TestAddress(account));
        EXPECT_TRUE(balance.ok());
        return balance.ok() && balance->has_value() ? (*balance)->Tevrin : core::fields::Amount{};
    }

    tevrin::testing::ScratchDir dir;
    tevrin::testing::EngineChain chain{dir.path()};
    memtxpool::MemTxPool txpool;
    std::unique_ptr<MinerPool> pool;
    std::shared_ptr<core::sys::Channel<BlockPtr>> out;
};

TEST_F(PoolRewardsTest, FindsAreCreditedConfirmedAndPaidIntoTheChain) {
    // Three finds in a row, each its own period, each inserted by the miner's hand.
    for (int find = 1; find <= 3; ++find) {
        Excavate();
        const BlockPtr block = WorkerFinds(kWorker);
        ASSERT_TRUE(block);
        ASSERT_FALSE(chain.engine().InsertBlock(block, core::interfaces::kOriginMining));
        ASSERT_TRUE(Eventually([&] {
            return Stored(kWorker).unconfirmedRewards == uint64_t(find * kLoneFinderCredit);
        })) << find;
        EXPECT_EQ(pool->Store().readFoundBlockHash(static_cast<uint32_t>(block->GetHeight())), block->Hash());
    }
    AccountStoreData data = Stored(kWorker);
    EXPECT_EQ(data.findBlocks, 3u);
    EXPECT_EQ(data.findCoins, 3u);
    EXPECT_EQ(data.prevTransferBlockHeight, kFirstFind);  // the height when the address first registered
    ASSERT_EQ(data.unconfirmedRewardList.size(), 3u);
    EXPECT_EQ(data.unconfirmedRewardList[2], (UnconfirmedReward{kFirstFind + 2, kLoneFinderCredit}));

    // New blocks: the entries are confirmed one per block from 24 blocks after their own height on, and
    // paid at the next multiple of 11 once the total passes 2 coins.
    const core::fields::Amount reward_before = BalanceOf(kRewardAccount);
    for (uint64_t h = kFirstFind + 3; h <= 77; ++h) {
        const BlockPtr block = Excavate();
        ASSERT_EQ(block->GetHeight(), h);
        if (h >= 65 && h <= 67) {
            const uint64_t confirmed = (h - 64) * kLoneFinderCredit;
            ASSERT_TRUE(Eventually([&] { return Stored(kWorker).deservedRewards == confirmed; })) << h;
            EXPECT_EQ(Stored(kWorker).unconfirmedRewards, 3 * kLoneFinderCredit - confirmed);
        }
        if (h == 77) {
            ASSERT_TRUE(
                Eventually([&] { return pool->Store().status().TransferHashTableLastestNumber == 1; }));
        }
        ASSERT_FALSE(chain.engine().InsertBlock(block, core::interfaces::kOriginMining)) << h;
    }
    data = Stored(kWorker);
    EXPECT_EQ(data.completeRewards, 3u * kLoneFinderCredit);
    EXPECT_EQ(data.deservedRewards, 0u);
    EXPECT_EQ(data.unconfirmedRewards, 0u);
    EXPECT_TRUE(data.unconfirmedRewardList.empty());
    EXPECT_EQ(data.prevTransferBlockHeight, 77u);
    // Only one payment: 66 was too early for 1.99999998 coins.
    EXPECT_EQ(pool->Store().status().TransferHashTableLastestNumber, 1u);

    // The stored payment is in the pool and the next block carries it to the worker's address.
    const std::optional<core::sys::Bytes> stored = pool->Store().readTransferTx(1);
    ASSERT_TRUE(stored && stored->size() > 32);
    core::fields::Bytes32 hash;
    std::copy_n(stored->begin(), 32, hash.bytes.begin());
    const core::interfaces::TransactionPtr payment = txpool.CheckTxExistByHash(hash);
    ASSERT_TRUE(payment);
    EXPECT_EQ(payment->GetAddress(), TestAddress(kRewardAccount));
    EXPECT_EQ(payment->GetFee().ToFinString(), "ㄜ1:244");  // 0.00005 coin for the address and once more
    auto carried = chain.Append(txpool.CopyTxsOrderByFeePurity(78, 2000, 2000000), TestAddress(1));
    ASSERT_TRUE(carried.ok()) << carried.error().text();
    ASSERT_EQ((*carried)->GetCustomerTransactionCount(), 1u);
    EXPECT_EQ(BalanceOf(kWorker).GetValue(),
              core::fields::NewAmountByBigIntWithUnit(3 * kLoneFinderCredit, 240)->GetValue());
    // The reward account took the coinbases of blocks 44 to 77 and paid the worker and the fee.
    const mpz_class coin = core::fields::NewAmountByUnit248(1).GetValue();
    EXPECT_EQ(
        BalanceOf(kRewardAccount).GetValue(),
        reward_before.GetValue() + 34 * coin - BalanceOf(kWorker).GetValue() - payment->GetFee().GetValue());
}

TEST_F(PoolRewardsTest, TwoAddressesShareByWorthAndTheFinderGetsAThirdOnTop) {
    Excavate();
    const PeriodPtr period = pool->CurrentPeriod();
    RawWorker helper(pool->ListenPort());
    ASSERT_FALSE(helper.Register(TestAddress(10)));
    auto work = helper.ReadWork();
    ASSERT_TRUE(work.ok()) << work.error().text();
    ASSERT_FALSE(helper.Send(RawWorker::Report(message::kPowStatusExhausted, *work, 12345)));
    ASSERT_TRUE(Eventually([&] { return period->FindAccount(TestAddress(10))->GetRealtimePowWorth() > 0; }));

    const BlockPtr block = WorkerFinds(kWorker);
    ASSERT_TRUE(block);
    ASSERT_FALSE(chain.engine().InsertBlock(block, core::interfaces::kOriginMining));
    const mpz_class helper_worth = period->FindAccount(TestAddress(10))->GetRealtimePowWorth();
    const mpz_class finder_worth = period->FindAccount(TestAddress(kWorker))->GetRealtimePowWorth();
    const int64_t third = NetRewardThird(1, 0);
    const auto finder_credit =
        static_cast<uint64_t>(WorkShare(finder_worth, helper_worth + finder_worth, third) + third);
    const auto helper_credit =
        static_cast<uint64_t>(WorkShare(helper_worth, helper_worth + finder_worth, third));
    ASSERT_GT(helper_credit, 0u);
    ASSERT_TRUE(Eventually([&] { return Stored(kWorker).unconfirmedRewards == finder_credit; }));
    EXPECT_EQ(Stored(10).unconfirmedRewards, helper_credit);
    EXPECT_EQ(Stored(10).findBlocks, 0u);
    EXPECT_EQ(Stored(kWorker).findBlocks, 1u);
    EXPECT_LE(finder_credit + helper_credit, 3u * third);
    EXPECT_GE(finder_credit + helper_credit, 3u * third - 1);
    // The settlement closed the period's connections.
    EXPECT_TRUE(helper.ClosedWithin(2s));
}

TEST_F(PoolRewardsTest, AFinderInAPeriodWithoutWorthStillGetsItsThird) {
    auto in_chain = chain.Append({}, TestAddress(kRewardAccount));
    ASSERT_TRUE(in_chain.ok()) << in_chain.error().text();
    auto period = std::make_shared<RealtimePeriod>();
    for (int account : {kWorker, 10}) {
        auto data = pool->Store().loadAccountStoreData(0, TestAddress(account));
        ASSERT_TRUE(data.ok());
        period->PutAccount(std::make_shared<Account>(period, TestAddress(account),
                                                     std::make_shared<SharedAccountStoreData>(*data)));
    }
    period->FindAccount(TestAddress(kWorker))->SetMiningSuccessBlock(*in_chain);
    pool->SettleOneSuccessPeriod(period, (*in_chain)->GetHeight(), (*in_chain)->Hash());
    EXPECT_EQ(Stored(kWorker).unconfirmedRewards, uint64_t(NetRewardThird(1, 0)));
    EXPECT_EQ(Stored(kWorker).findBlocks, 1u);
    EXPECT_EQ(Stored(10).unconfirmedRewards, 0u);
}

TEST_F(PoolRewardsTest, AFindThatLeftTheChainCreditsNobody) {
    Excavate();
    const BlockPtr found = WorkerFinds(kWorker);
    ASSERT_TRUE(found);
    // Another block takes the height.
    auto other = chain.Append({}, TestAddress(2));
    ASSERT_TRUE(other.ok()) << other.error().text();
    ASSERT_EQ((*other)->GetHeight(), found->GetHeight());
    std::this_thread::sleep_for(700ms);  // past the settlement
    EXPECT_EQ(Stored(kWorker).unconfirmedRewards, 0u);
    EXPECT_FALSE(pool->Store().readFoundBlockHash(static_cast<uint32_t>(found->GetHeight())));
    EXPECT_EQ(pool->Store().status().FindBlockHashHeightTableLastestNumber, 0u);
}

// A period of addresses with the given confirmed totals, for the transfer alone.
PeriodPtr PeriodOwing(std::initializer_list<std::pair<int, uint64_t>> owed) {
    auto period = std::make_shared<RealtimePeriod>();
    for (const auto& [account, deserved] : owed) {
        AccountStoreData data;
        data.deservedRewards = deserved;
        data.prevTransferBlockHeight = 20;
        period->PutAccount(std::make_shared<Account>(period, TestAddress(account),
                                                     std::make_shared<SharedAccountStoreData>(data)));
    }
    return period;
}

TEST_F(PoolRewardsTest, PaymentsOnlyAtMultiplesOf11AndOnlyFromAFundedAccount) {
    // Too little, too early, due, due.
    PeriodPtr period = PeriodOwing({{4, 2000000}, {8, 30000000}, {5, 250000000}, {6, 250000000}});
    EXPECT_EQ(pool->FilterOutCanBeTransferred(33, period).size(), 2u);
    EXPECT_EQ(pool->FilterOutCanBeTransferred(121, period).size(), 3u);

    // A reward account that holds nothing: nothing is paid or changed.
    MinerPoolConfig poor_config = pool->Config();
    poor_config.Datadir = dir / "poor";
    poor_config.RewardAccount = TestAccount(8);
    auto poor = NewMinerPool(poor_config);
    ASSERT_TRUE(poor.ok()) << poor.error().text();
    ASSERT_FALSE((*poor)->SetBlockChain(&chain.engine()));
    (*poor)->SetTxPool(&txpool);
    tevrin::testing::StartCapturedStdout();
    (*poor)->StartDoTransfer(33, period);
    EXPECT_EQ(tevrin::testing::TakeCapturedStdout(),
              "[Miner Pool Transfer Error] Balance not enough, need ㄜ500,015:243 but only have ㄜ0:0 .");
    EXPECT_EQ((*poor)->Store().status().TransferHashTableLastestNumber, 0u);
    for (const AccountPtr& account : period->GetAccounts())
        EXPECT_EQ(account->StoreData()->Get().completeRewards, 0u);

    period = PeriodOwing({{5, 250000000}, {6, 250000000}, {7, 250000000}});
    tevrin::testing::StartCapturedStdout();
    pool->StartDoTransfer(23, period);
    EXPECT_EQ(tevrin::testing::TakeCapturedStdout(), "");
    EXPECT_EQ(pool->Store().status().TransferHashTableLastestNumber, 0u);

    tevrin::testing::StartCapturedStdout();
    pool->StartDoTransfer(33, period);
    const std::string printed = tevrin::testing::TakeCapturedStdout();
    const std::string done =
        " --> --> --> --> miner pool transfer to 3 address cost amount: ㄜ75:247, fee: ㄜ2:244.\n";
    ASSERT_GE(printed.size(), done.size());
    EXPECT_EQ(printed.substr(printed.size() - done.size()), done) << printed;
    for (const AccountPtr& account : period->GetAccounts()) {
        const AccountStoreData data = account->StoreData()->Get();
        EXPECT_EQ(data.completeRewards, 250000000u);
        EXPECT_EQ(data.deservedRewards, 0u);
        EXPECT_EQ(data.prevTransferBlockHeight, 33u);
        EXPECT_EQ(pool->Store().loadAccountStoreData(0, account->Address())->completeRewards, 250000000u);
    }
    EXPECT_EQ(pool->Store().status().TransferHashTableLastestNumber, 1u);
}

}  // namespace
}  // namespace tevrin::miner::minerpool
