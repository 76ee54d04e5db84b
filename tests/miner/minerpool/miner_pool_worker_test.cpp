// The mining pool's worker side over loopback with a raw worker: admission, registration, work, pings,
// and the checking of reported shares and solutions, on a real engine in a temporary folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>

#include "core/blocks/block_v1.hpp"
#include "core/blocks/merkle.hpp"
#include "core/interfaces/pow_server.hpp"
#include "miner/minerpool/miner_pool.hpp"
#include "miner/minerpool/raw_worker.hpp"
#include "miner/minerpool/worker_protocol.hpp"
#include "mint/difficulty/constants.hpp"
#include "mint/difficulty/next_target.hpp"
#include "support/block_mining.hpp"
#include "support/child_test.hpp"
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

constexpr uint32_t kHardDifficulty = 0x20FFFFFF;  // 223 leading zero bits: no nonce meets it

using tevrin::testing::Eventually;

uint32_t NonceOf(const message::PowMasterMsg& work) { return work.BlockHeadMeta->GetNonce(); }

// Gives each test a real engine with blocks 1 to 3 and leaves the pool to be started by the test.
// The usual order is StartPool, NewWork, then workers, because a worker that connects before there
// is work is turned away.
class PoolWorkerTest : public ::testing::Test {
  protected:
    PoolWorkerTest() { tevrin::testing::ResetSettings(); }

    void SetUp() override {
        ASSERT_FALSE(chain.Open());
        auto built = chain.Build(3);
        ASSERT_TRUE(built.ok()) << built.error().text();
    }
    void TearDown() override {
        // The pool uses the engine through a pointer, so it stops before the chain closes. It is
        // null when a test never started one.
        if (pool) pool->Stop();
        chain.Close();
    }

    void StartPool(uint64_t max_connect = 200) {
        ::testing::internal::CaptureStdout();
        MinerPoolConfig config;
        config.Datadir = dir / "pool";
        // Port 0 lets the system pick a free port, so the tests ask ListenPort for the real one.
        config.TcpListenPort = 0;
        config.TcpConnectMaxSize = max_connect;
        config.RewardAccount = TestAccount(0);
        MinerPoolTimings timings;
        // A connection that has not registered within this second is closed, so a test must
        // register its workers promptly.
        timings.registerDeadline = 1s;
        timings.loopbackOnly = true;
        auto made = NewMinerPool(config, timings);
        ASSERT_TRUE(made.ok()) << made.error().text();
        pool = std::move(made).value();
        ASSERT_FALSE(pool->SetBlockChain(&chain.engine()));
        // The engine can be set only once; a second call gives an error even for the same engine.
        EXPECT_EQ(pool->SetBlockChain(&chain.engine()).text(), "p.blockchain already be set.");
        // The result is kept and asserted later, so that the capture is closed first whatever
        // Start returned.
        const bool started = !pool->Start();
        const std::string printed = ::testing::internal::GetCapturedStdout();
        ASSERT_TRUE(started);
        EXPECT_EQ(printed, core::sys::Sprintf("[Miner Pool] Start server and listen on port %d.\n",
                                              pool->ListenPort()));
    }

    // Hands the pool the next block's template, mined at the difficulty given.
    BlockPtr NewWork(std::optional<uint32_t> difficulty = std::nullopt) {
        // With no difficulty given, the choice is left to the chain. The template is not inserted,
        // so the chain's height stays the same.
        auto created = chain.Next({}, TestAddress(0), difficulty);
        EXPECT_TRUE(created.ok()) << created.error().text();
        template_ = created->block;
        // Each work gets a new channel and stop signal, so a test that waits on them sees only
        // what belongs to the latest template.
        out = std::make_shared<core::sys::Channel<BlockPtr>>(1);
        stop = std::make_shared<core::interfaces::MiningStop>();
        pool->Excavate(template_, out, stop);
        return template_;
    }

    std::unique_ptr<RawWorker> Worker() {
        auto worker = std::make_unique<RawWorker>(pool->ListenPort());
        // This also holds for a worker the pool will refuse: the connection is accepted first,
        // then the refusal text is sent and the connection closed.
        EXPECT_TRUE(worker->Connected());
        return worker;
    }

    // A registered worker and the first work it got.
    std::unique_ptr<RawWorker> Registered(int account, message::PowMasterMsg& work) {
        auto worker = Worker();
        EXPECT_FALSE(worker->Register(TestAddress(account)));
        // Registration alone brings the first work; the worker does not ask for it.
        auto got = worker->ReadWork();
        EXPECT_TRUE(got.ok()) << got.error().text();
        if (got.ok()) work = *got;
        return worker;
    }

    // Looks in the current period only. The result -1 means no period or no such account, so a
    // worth of 0 also proves that the address is registered.
    mpz_class WorthOf(int account) {
        PeriodPtr period = pool->CurrentPeriod();
        AccountPtr found = period ? period->FindAccount(TestAddress(account)) : nullptr;
        return found ? found->GetRealtimePowWorth() : mpz_class(-1);
    }

    // Fields are built in this order and destroyed in reverse: the chain needs the folder's path,
    // and the folder must outlast both the chain and the pool.
    tevrin::testing::ScratchDir dir;
    tevrin::testing::EngineChain chain{dir.path()};
    std::unique_ptr<MinerPool> pool;
    BlockPtr template_;
    std::shared_ptr<core::sys::Channel<BlockPtr>> out;
    core::interfaces::MiningStopPtr stop;
};

TEST(MinerPoolStart, NeedsTheEngine) {
    tevrin::testing::ScratchDir dir;
    MinerPoolConfig config;
    config.Datadir = dir / "pool";
    auto pool = NewMinerPool(config);
    ASSERT_TRUE(pool.ok()) << pool.error().text();
    EXPECT_EQ((*pool)->Start().text(), "p.blockchain not be set yet.");
}

TEST_F(PoolWorkerTest, NoWorkYetThenRegistrationWorkAndPings) {
    StartPool();
    auto early = Worker();
    EXPECT_EQ(early->ReadText(kNotReadyYet.size()), kNotReadyYet);
    EXPECT_TRUE(early->ClosedWithin(2s));

    const BlockPtr block = NewWork();
    message::PowMasterMsg first;
    auto worker = Registered(5, first);
    EXPECT_EQ(first.Status.value, message::kPowStatusExhausted);
    // Work numbers start at 1 in each period and go up by one with each work handed out, whichever
    // worker gets it.
    EXPECT_EQ(first.CoinbaseMsgNum.value, 1u);
    EXPECT_EQ(first.NonceBytes.bytes, (std::array<uint8_t, 4>{}));
    ASSERT_TRUE(first.BlockHeadMeta);
    EXPECT_EQ(first.BlockHeadMeta->GetHeight(), block->GetHeight());
    EXPECT_EQ(first.BlockHeadMeta->GetPrevHash(), block->GetPrevHash());
    EXPECT_EQ(pool->CurrentTcpConnectingCount(), 1);

    // A ping carries the height the worker is on. The work here is block 4, so 4 is answered with
    // a pong, and 5 with the order to end the current mining.
    ASSERT_FALSE(worker->Ping(block->GetHeight()));
    EXPECT_EQ(worker->ReadText(kPong.size()), kPong);
    ASSERT_FALSE(worker->Ping(block->GetHeight() + 1));
    EXPECT_EQ(worker->ReadText(kEndCurrentMining.size()), kEndCurrentMining);

    // A report that the range is done, split over two writes, adds worth and brings the next work.
    EXPECT_EQ(WorthOf(5), 0);
    const core::sys::Bytes report = RawWorker::Report(message::kPowStatusRangeDone, first, 77);
    // The first 50 bytes are not a whole message, so the pool must keep them until the rest
    // arrives. The pause makes it likely that the two parts are read apart.
    ASSERT_FALSE(worker->Send(core::sys::ByteView(report).first(50)));
    std::this_thread::sleep_for(50ms);
    ASSERT_FALSE(worker->Send(core::sys::ByteView(report).subspan(50)));
    auto second = worker->ReadWork();
    ASSERT_TRUE(second.ok()) << second.error().text();
    EXPECT_EQ(second->CoinbaseMsgNum.value, 2u);
    // The number is written into the template's own coinbase, which changes the root. That is why
    // the template's transactions now give the second root and no longer the first.
    EXPECT_NE(second->BlockHeadMeta->GetMrklRoot(), first.BlockHeadMeta->GetMrklRoot());
    // The second head is the template's with number 2 in its coinbase.
    EXPECT_EQ(second->BlockHeadMeta->GetMrklRoot(),
              core::blocks::CalculateMrklRoot(block->GetTransactions()));
    EXPECT_GT(WorthOf(5), 0);

    // A plain report (status 0) adds worth but brings no work.
    const mpz_class before = WorthOf(5);
    ASSERT_FALSE(worker->Send(RawWorker::Report(message::kPowStatusExhausted, *second, 78)));
    // A finished range brought new work above, so silence here shows that this status only counts
    // worth.
    EXPECT_TRUE(worker->QuietFor(300ms));
    EXPECT_GT(WorthOf(5), before);
}

TEST_F(PoolWorkerTest, RegistrationDeadlineAndConnectionLimit) {
    StartPool(/*max_connect=*/1);
    NewWork();
    message::PowMasterMsg work;
    auto registered = Registered(5, work);
    auto silent = Worker();  // the count is 1, not above the limit: admitted
    // The pool counts connections on its own threads, so the third worker must wait until the
    // second is counted.
    ASSERT_TRUE(Eventually([&] { return pool->CurrentTcpConnectingCount() == 2; }));
    // The limit is tested as count above maximum: the second worker met a count of 1 and came in,
    // while this one meets 2, above 1, and is refused.
    auto third = Worker();
    EXPECT_EQ(third->ReadText(kTooManyConnect.size()), kTooManyConnect);
    EXPECT_TRUE(third->ClosedWithin(2s));

    // The silent one is closed at its deadline; the registered one stays and still answers.
    EXPECT_TRUE(silent->ClosedWithin(3s));
    // Back to 1: neither the refused connection nor the expired one is still counted.
    ASSERT_TRUE(Eventually([&] { return pool->CurrentTcpConnectingCount() == 1; }));
    ASSERT_FALSE(registered->Ping(work.BlockHeadMeta->GetHeight()));
    EXPECT_EQ(registered->ReadText(kPong.size()), kPong);
}

TEST_F(PoolWorkerTest, ReportsWithoutMatchingWorkCountNothing) {
    StartPool();
    NewWork();
    message::PowMasterMsg work;
    auto worker = Registered(5, work);

    // Only number 1 has been handed out, so 9 matches no work item.
    message::PowMasterMsg other_number = work;
    other_number.CoinbaseMsgNum.value = 9;
    message::PowMasterMsg other_root = work;
    // Copying the message copies only the pointer to its head. Without a copy of the head, the new
    // root would also change the genuine work used further down.
    other_root.BlockHeadMeta = work.BlockHeadMeta->CopyHeadMetaForMining();
    other_root.BlockHeadMeta->SetMrklRoot(core::fields::Bytes32{});
    for (const auto* msg : {&other_number, &other_root}) {
        // A valid report with this status would bring new work, so silence shows that the report
        // was dropped and not merely left uncounted.
        ASSERT_FALSE(worker->Send(RawWorker::Report(message::kPowStatusRangeDone, *msg, 1)));
        EXPECT_TRUE(worker->QuietFor(200ms));
    }
    EXPECT_EQ(WorthOf(5), 0);

    // The same share twice: the work item is used up by the first.
    ASSERT_FALSE(worker->Send(RawWorker::Report(message::kPowStatusExhausted, work, 3)));
    ASSERT_TRUE(Eventually([&] { return WorthOf(5) > 0; }));
    const mpz_class once = WorthOf(5);
    ASSERT_FALSE(worker->Send(RawWorker::Report(message::kPowStatusExhausted, work, 3)));
    // This status brings no reply even when it is accepted, so there is nothing to wait for but
    // time.
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(WorthOf(5), once);

    // A result before registration is never handled; bytes past any message close only that worker.
    auto unregistered = Worker();
    ASSERT_FALSE(unregistered->Send(RawWorker::Report(message::kPowStatusRangeDone, work, 1)));
    EXPECT_TRUE(unregistered->QuietFor(100ms));
    // The unhandled report is still waiting in full, so this one byte makes the input longer than
    // any message.
    ASSERT_FALSE(unregistered->Send(core::sys::Bytes{0}));
    EXPECT_TRUE(unregistered->ClosedWithin(2s));
    ASSERT_FALSE(worker->Ping(work.BlockHeadMeta->GetHeight()));
    EXPECT_EQ(worker->ReadText(kPong.size()), kPong);
}

TEST_F(PoolWorkerTest, FalseSolutionsAreRefused) {
    StartPool();
    NewWork(kHardDifficulty);
    message::PowMasterMsg work;
    auto plain = Registered(5, work);
    ::testing::internal::CaptureStdout();
    // No nonce can meet this target, so the claim is false whatever nonce it carries. The pool
    // prints both hashes and closes the worker.
    ASSERT_FALSE(plain->Send(RawWorker::Report(message::kPowStatusFound, work, 1)));
    EXPECT_TRUE(plain->ClosedWithin(2s));
    std::string printed = ::testing::internal::GetCapturedStdout();
    // Searching backwards from position 0 can match only at 0, so this checks how the output
    // begins.
    EXPECT_EQ(printed.rfind("fail mining pool pow worker result check: need ", 0), 0u) << printed;
    const std::string target =
        mint::difficulty::Uint32ToHash(work.BlockHeadMeta->GetHeight(), kHardDifficulty).ToHex();
    EXPECT_NE(printed.find("need " + target + " but got "), std::string::npos) << printed;

    // A head that claims the lowest difficulty and meets it does not change the work's own target.
    message::PowMasterMsg forged_work;
    auto forger = Registered(6, forged_work);
    message::PowMasterMsg forged = forged_work;
    // The head is copied so that the work as the pool sent it stays unchanged.
    forged.BlockHeadMeta = forged_work.BlockHeadMeta->CopyHeadMetaForMining();
    // The cast reaches the setter of the concrete block type; being a cast to a reference, it
    // throws if the head is of another type.
    dynamic_cast<core::blocks::Block_v1&>(*forged.BlockHeadMeta)
        .SetDifficulty(mint::difficulty::LowestDifficultyCompact);
    // The forged head is truly solved for the difficulty it claims, so only a check against the
    // work's own difficulty can refuse it.
    ASSERT_TRUE(tevrin::testing::MineBlock(
        *forged.BlockHeadMeta, mint::difficulty::Uint32ToHash(forged.BlockHeadMeta->GetHeight(),
                                                              mint::difficulty::LowestDifficultyCompact)));
    ::testing::internal::CaptureStdout();
    ASSERT_FALSE(forger->Send(RawWorker::Report(message::kPowStatusFound, forged, NonceOf(forged))));
    EXPECT_TRUE(forger->ClosedWithin(2s));
    printed = ::testing::internal::GetCapturedStdout();
    // The target named is still the hard one, which shows that the difficulty in the report was
    // not used.
    EXPECT_NE(printed.find("need " + target + " but got "), std::string::npos) << printed;
    // Neither false claim may deliver a block or close the period.
    EXPECT_FALSE(out->ReceiveFor(100ms).has_value());
    EXPECT_FALSE(pool->PrevPeriod());
}

TEST_F(PoolWorkerTest, AGoodSolutionIsDeliveredAndClosesThePeriod) {
    StartPool();
    const BlockPtr block = NewWork();
    // Kept from before the find, because the pool replaces its current period once a solution is
    // accepted.
    const PeriodPtr period = pool->CurrentPeriod();
    message::PowMasterMsg work;
    auto worker = Registered(5, work);
    // Work number 2, so that the found block must carry the worker's number, not the latest one.
    ASSERT_FALSE(worker->Send(RawWorker::Report(message::kPowStatusRangeDone, work, 0)));
    auto second = worker->ReadWork();
    ASSERT_TRUE(second.ok());
    message::PowMasterMsg third;
    auto other = Registered(6, third);
    // Number 3 is now the latest in the template, while the worker solves number 2.
    ASSERT_EQ(third.CoinbaseMsgNum.value, 3u);

    const core::fields::Bytes32 target = mint::difficulty::Uint32ToHash(
        second->BlockHeadMeta->GetHeight(), second->BlockHeadMeta->GetDifficulty());
    ASSERT_TRUE(tevrin::testing::MineBlock(*second->BlockHeadMeta, target));
    ASSERT_FALSE(worker->Send(RawWorker::Report(message::kPowStatusFound, *second, NonceOf(*second))));

    std::optional<BlockPtr> found = out->ReceiveFor(5s);
    ASSERT_TRUE(found.has_value());
    const BlockPtr& mined = *found;
    // The delivered block is an object of its own, not the template that was handed in.
    EXPECT_NE(mined, block);
    EXPECT_EQ(mined->OriginMark(), core::interfaces::kOriginMining);
    // The hashes can agree only if the pool put number 2 back into the coinbase and rebuilt the
    // root from it.
    EXPECT_EQ(mined->Hash(), second->BlockHeadMeta->HashFresh());
    EXPECT_EQ(mined->GetNonce(), NonceOf(*second));
    const std::string message = mined->GetTransactions().front()->GetMessage().value;
    // substr throws when its start lies past the end, so the length is checked first.
    ASSERT_GE(message.size(), 16u);
    // Bytes 12 to 15 of the coinbase message hold the work number, highest byte first: 2 is 00 00
    // 00 02. The explicit length is needed because the text contains zero bytes.
    EXPECT_EQ(message.substr(12, 4), std::string("\0\0\0\2", 4));
    EXPECT_FALSE(chain.engine().InsertBlock(mined, core::interfaces::kOriginMining));
    EXPECT_EQ(chain.Height(), block->GetHeight());

    // The period closed with the find, its account remembered as the finder; a new one waits for work.
    ASSERT_TRUE(Eventually([&] { return pool->PrevPeriod() == period; }));
    // The find is recorded twice: on the period, and on the account that made it, which marks the
    // finder.
    EXPECT_EQ(period->MiningSuccessBlock(), mined);
    EXPECT_EQ(period->FindAccount(TestAddress(5))->MiningSuccessBlock(), mined);
    // The new period has no block to mine until the next Excavate, so a worker that connects now
    // is turned away.
    EXPECT_FALSE(pool->CurrentPeriod()->TargetBlock());
    auto late = Worker();
    EXPECT_EQ(late->ReadText(kNotReadyYet.size()), kNotReadyYet);

    // New work: the old period's workers are told to stop and must register again.
    NewWork();
    EXPECT_EQ(worker->ReadText(kEndCurrentMining.size()), kEndCurrentMining);
    EXPECT_EQ(other->ReadText(kEndCurrentMining.size()), kEndCurrentMining);
    // The connection survives the change of period, so the worker registers again over the same
    // one.
    ASSERT_FALSE(worker->Register(TestAddress(5)));
    auto again = worker->ReadWork();
    ASSERT_TRUE(again.ok());
    // Numbering starts again at 1 for the new period, and the height is one higher because the
    // found block was inserted.
    EXPECT_EQ(again->CoinbaseMsgNum.value, 1u);
    EXPECT_EQ(again->BlockHeadMeta->GetHeight(), block->GetHeight() + 1);
    // The new period's account of the address shares the stored totals of the old one.
    EXPECT_EQ(pool->CurrentPeriod()->FindAccount(TestAddress(5))->StoreData(),
              period->FindAccount(TestAddress(5))->StoreData());
}

TEST_F(PoolWorkerTest, ASolutionOfAbandonedWorkIsNotDelivered) {
    StartPool();
    NewWork();
    const PeriodPtr period = pool->CurrentPeriod();
    message::PowMasterMsg work;
    auto worker = Registered(5, work);
    // Stopped before the solution is sent, so the pool already knows that nobody waits for this
    // block.
    stop->Stop();  // the miner moved on
    const core::fields::Bytes32 target =
        mint::difficulty::Uint32ToHash(work.BlockHeadMeta->GetHeight(), work.BlockHeadMeta->GetDifficulty());
    // The solution is a valid one, so what keeps it from being delivered is the stop signal and
    // not a failed check.
    ASSERT_TRUE(tevrin::testing::MineBlock(*work.BlockHeadMeta, target));
    ASSERT_FALSE(worker->Send(RawWorker::Report(message::kPowStatusFound, work, NonceOf(work))));
    EXPECT_FALSE(out->ReceiveFor(300ms).has_value());
    // With nothing delivered the period stays open, and the worker's worth remains in it.
    EXPECT_EQ(pool->CurrentPeriod(), period);
    EXPECT_FALSE(pool->PrevPeriod());
    EXPECT_GT(WorthOf(5), 0);  // the work still counts
}

TEST_F(PoolWorkerTest, ASilentWorkerKeepsOnlyTheWorkOfTheBlockBeingMined) {
    StartPool();
    NewWork();
    message::PowMasterMsg first;
    auto worker = Registered(5, first);
    const std::vector<ClientPtr> clients = pool->CurrentPeriod()->FindAccount(TestAddress(5))->Clients();
    ASSERT_EQ(clients.size(), 1u);
    const ClientPtr& client = clients[0];
    // Every template of the miner is new work, each paying another address so that its merkle root is its
    // own; the worker never answers.
    message::PowMasterMsg latest = first;
    for (int i = 1; i <= 40; ++i) {
        auto created = chain.Next({}, TestAddress(i));
        ASSERT_TRUE(created.ok()) << created.error().text();
        pool->Excavate(created->block, out, stop);
        auto got = worker->ReadWork();
        ASSERT_TRUE(got.ok()) << got.error().text();
        latest = *got;
        EXPECT_EQ(client->WorkItemCount(), 1u) << i;
    }
    auto key = [](const message::PowMasterMsg& work) {
        return std::tuple(work.BlockHeadMeta->GetHeight(), work.CoinbaseMsgNum.value,
                          work.BlockHeadMeta->GetMrklRoot());
    };
    EXPECT_FALSE(std::apply([&](auto... k) { return client->PopWorkItem(k...); }, key(first)).has_value());
    EXPECT_TRUE(std::apply([&](auto... k) { return client->PopWorkItem(k...); }, key(latest)).has_value());
}

TEST_F(PoolWorkerTest, RegisteringAgainAndAgainKeepsABoundedNumberOfWorkItems) {
    StartPool();
    NewWork();
    message::PowMasterMsg first;
    auto worker = Registered(5, first);
    const ClientPtr client = pool->CurrentPeriod()->FindAccount(TestAddress(5))->Clients().at(0);
    for (size_t i = 1; i < kMaxWorkItemsPerClient + 10; ++i) {
        ASSERT_FALSE(worker->Register(TestAddress(5)));
        ASSERT_TRUE(worker->ReadWork().ok())
            << i;  // read, so the next registration comes in a read of its own
    }
    EXPECT_EQ(client->WorkItemCount(), kMaxWorkItemsPerClient);
    // The oldest went first.
    EXPECT_FALSE(client->PopWorkItem(first.BlockHeadMeta->GetHeight(), first.CoinbaseMsgNum.value,
                                     first.BlockHeadMeta->GetMrklRoot()));
}

constexpr const char* kChildLogVariable = "TEVRIN_POOL_CHILD_LOG";

// Run in a child process by the test below: with the process's descriptor table full the pool cannot
// accept a worker; the error is printed and, with room again, the pool takes the worker after all.
TEST_F(PoolWorkerTest, DISABLED_AcceptErrorChild) {
    StartPool();
    NewWork();
    const char* log_path = std::getenv(kChildLogVariable);
    ASSERT_NE(log_path, nullptr);
    const int log_fd = ::open(log_path, O_RDONLY | O_CLOEXEC);  // opened while there is room
    ASSERT_GE(log_fd, 0);
    auto printed = [&](std::string_view text) {
        std::string all(1 << 16, '\0');
        const ssize_t n = ::pread(log_fd, all.data(), all.size(), 0);
        return n > 0 &&
               std::string_view(all.data(), static_cast<size_t>(n)).find(text) != std::string_view::npos;
    };

    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
    const int lowest_free = ::dup(0);
    ASSERT_GE(lowest_free, 0);
    ::close(lowest_free);
    rlimit full = before;
    full.rlim_cur = static_cast<rlim_t>(lowest_free) + 1;  // room for the worker's own end only
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &full), 0);
    RawWorker worker(pool->ListenPort());
    const bool reported = Eventually([&] { return printed("Too many open files"); });
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &before), 0);
    ASSERT_TRUE(worker.Connected());
    ASSERT_TRUE(reported);

    ASSERT_FALSE(worker.Register(TestAddress(5)));
    EXPECT_TRUE(worker.ReadWork().ok());
    ::close(log_fd);
}

TEST_F(PoolWorkerTest, AnAcceptErrorIsPrintedAndAcceptingGoesOn) {
    const std::string log = dir / "child.log";
    const int status = tevrin::testing::RunChildTest("PoolWorkerTest.DISABLED_AcceptErrorChild",
                                                     {{kChildLogVariable, log}}, log);
    const std::string output = tevrin::testing::ReadTextFile(log);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
    EXPECT_NE(output.find("accept tcp :"), std::string::npos) << output;
}

}  // namespace
}  // namespace tevrin::miner::minerpool
