// Speed of the transaction pool: AddTx into a pool a few transactions short of its 52,428,800-byte limit
// (with the pool's own cost alone, and with the engine's validation), and the block template path of
// the miner: CopyTxsOrderByFeePurity of 2000 transactions, and the copy plus the engine's block creation.
// AddTx prints one line per new transaction; those lines go to /dev/null while a benchmark runs (their
// write stays in the figures), the report still reaches standard output.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/account/account.hpp"
#include "core/actions/transfer_actions.hpp"
#include "core/blocks/merkle.hpp"
#include "core/genesis/network.hpp"
#include "core/sys/config.hpp"
#include "core/sys/ini.hpp"
#include "core/transactions/transaction_2_simple.hpp"
#include "miner/memtxpool/mem_tx_pool.hpp"
#include "mint/blockchain/block_chain.hpp"
#include "mint/coinbase/coinbase_tx.hpp"
#include "mint/difficulty/constants.hpp"
#include "mint/difficulty/next_target.hpp"
#include "support/block_mining.hpp"

namespace tevrin {
namespace {

using core::interfaces::TransactionPtr;
using miner::memtxpool::MemTxPool;

constexpr int kSenders = 8;                   // funded accounts of the engine benchmarks
constexpr uint32_t kTemplateTxs = 2000;       // transactions a block template takes
constexpr uint32_t kTemplateBytes = 2000000;  // bytes a block template takes at most
constexpr int kRoom = 20000;                  // transactions the near-full pool still takes
constexpr uint64_t kTxTime = core::genesis::kGenesisTimestamp + 1;  // Unix seconds of every transaction

// Sends standard output to /dev/null for its lifetime.
class QuietStdout {
  public:
    QuietStdout() {
        std::fflush(stdout);
        saved_ = ::dup(STDOUT_FILENO);
        const int null = ::open("/dev/null", O_WRONLY);
        if (saved_ < 0 || null < 0 || ::dup2(null, STDOUT_FILENO) < 0) std::abort();
        ::close(null);
    }
    ~QuietStdout() {
        std::fflush(stdout);
        ::dup2(saved_, STDOUT_FILENO);
        ::close(saved_);
    }
    QuietStdout(const QuietStdout&) = delete;
    QuietStdout& operator=(const QuietStdout&) = delete;

  private:
    int saved_ = -1;
};

core::fields::Amount Fin(std::string_view text) { return core::fields::NewAmountFromFinString(text).value(); }

// A transfer from `from` to an address made of `n`, with fee `fee_numeral` × 10^239 base units (always 3
// bytes, so every transfer here has one size; 100,000 and above pass the engine's minimum purity). Signed
// only when asked: the accept-all engine does not look.
TransactionPtr Transfer(const core::account::Account& from, uint32_t n, uint32_t fee_numeral, bool sign) {
    auto trs = core::transactions::NewEmptyTransaction_2_Simple(from.Address.View(), kTxTime).value();
    core::fields::Amount fee;
    fee.Unit = 239;
    fee.Dist = 3;
    fee.Numeral = {static_cast<uint8_t>(fee_numeral >> 16), static_cast<uint8_t>(fee_numeral >> 8),
                   static_cast<uint8_t>(fee_numeral)};
    trs->SetFee(fee);
    auto action = std::make_unique<core::actions::Action_1_SimpleToTransfer>();
    for (int b = 0; b < 4; ++b) action->ToAddress.bytes[1 + b] = static_cast<uint8_t>(n >> (8 * b));
    action->Amount = Fin("ㄜ1:240");
    if (trs->AppendAction(std::move(action))) std::abort();
    if (sign && trs->FillNeedSigns({{from.Address, from.PrivateKey}}, {})) std::abort();
    trs->Hash();
    trs->HashWithFee();
    return trs;
}

// An engine that takes every transaction: the pool's own cost alone.
class AcceptAllChain final : public core::interfaces::BlockChain {
  public:
    core::sys::Result<core::interfaces::CreatedBlock> CreateNextBlockByValidateTxs(
        const std::vector<TransactionPtr>&) override {
        return core::sys::Error("not offered");
    }
    core::sys::Error InsertBlock(const core::interfaces::BlockPtr&, std::string_view) override {
        return core::sys::Error("not offered");
    }
    core::sys::Result<uint64_t> ReadPrev288BlockTimestamp(uint64_t) override {
        return core::sys::Error("not offered");
    }
    core::sys::Result<uint64_t> RollbackToBlockHeight(uint64_t) override {
        return core::sys::Error("not offered");
    }
    core::sys::Error Start() override { return {}; }
    core::interfaces::ChainStatePtr State() override { return nullptr; }
    void SubscribeDiamondOnCreate(std::shared_ptr<core::sys::Channel<core::stores::DiamondSmelt>>) override {}
    void SubscribeValidatedBlockOnInsert(
        std::shared_ptr<core::sys::Channel<core::interfaces::BlockPtr>>) override {}
    core::sys::Error ValidateDiamondCreateAction(const core::interfaces::Action&) override { return {}; }
    core::sys::Error ValidateTransaction(const TransactionPtr&,
                                         const std::function<void(core::interfaces::ChainState&)>&) override {
        return {};
    }
};

// A real engine on a temporary folder whose first blocks pay one coin to each sender.
struct FundedEngine {
    std::string folder = (std::filesystem::temp_directory_path() / "tevrin-bench-XXXXXX").string();
    std::shared_ptr<std::atomic<uint64_t>> now = std::make_shared<std::atomic<uint64_t>>(kTxTime + 10);
    std::unique_ptr<mint::blockchain::BlockChain> engine;
    std::vector<core::account::Account> senders;

    FundedEngine() {
        if (::mkdtemp(folder.data()) == nullptr) std::abort();
        core::sys::Inicnf cnf(core::sys::IniDocument::Parse("data_dir = " + folder + "\n").value());
        auto config = mint::blockchain::NewBlockChainConfig(cnf);
        config.Now = [n = now] { return n->load(); };
        engine = std::move(mint::blockchain::NewBlockChain(std::move(config)).value());
        for (int i = 0; i < kSenders; ++i) {
            senders.push_back(core::account::CreateAccountByPassword("bench-pool-" + std::to_string(i)));
            *now += 1;
            auto created = engine->CreateNextBlockByValidateTxs({}).value();
            mint::coinbase::UpdateBlockCoinbaseAddress(*created.block, senders.back().Address);
            created.block->SetMrklRoot(core::blocks::CalculateMrklRoot(created.block->GetTransactions()));
            const auto target = mint::difficulty::Uint32ToHash(created.block->GetHeight(),
                                                               mint::difficulty::LowestDifficultyCompact);
            if (!testing::MineBlock(*created.block, target)) std::abort();
            if (engine->InsertBlock(created.block, core::interfaces::kOriginSync)) std::abort();
        }
    }
    ~FundedEngine() {
        engine.reset();
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
};

// Fills the pool to kRoom transfers short of its size limit with unsigned transfers whose fee numerals
// spread over 200,000 to 1,200,000, added from the highest down so that the filling itself stays linear.
void FillNearFull(MemTxPool& pool) {
    const auto filler = core::account::CreateAccountByPassword("bench-pool-filler");
    const uint32_t size = Transfer(filler, 0, 100000, false)->Size();
    const uint64_t count = miner::memtxpool::kDefaultMaxSize / size - kRoom;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t fee = 1200000 - static_cast<uint32_t>(uint64_t{i} * 1000000 / count);
        if (pool.AddTx(Transfer(filler, 1 + i, fee, false))) std::abort();
    }
}

// The pool's own cost: fee purities below every pooled one (the common case, one step from the tail)
// or spread over the pooled range (a walk through the list).
void BM_AddTxNearFullPool(benchmark::State& state) {
    QuietStdout quiet;
    const bool spread = state.range(0) != 0;
    AcceptAllChain chain;
    MemTxPool pool;
    pool.SetBlockChain(&chain);
    std::mt19937 rng(1);
    FillNearFull(pool);
    const auto sender = core::account::CreateAccountByPassword("bench-pool-adder");
    std::vector<TransactionPtr> adds;
    for (int i = 0; i < kRoom; ++i) {
        adds.push_back(Transfer(sender, 1 + i, spread ? 200000 + rng() % 1000000 : 70000 - i, false));
    }
    state.counters["pooled"] = static_cast<double>(pool.TxTotalCount());
    size_t next = 0;
    for (auto _ : state) {
        if (pool.AddTx(adds[next++])) {
            state.SkipWithError("refused");
            break;
        }
    }
    state.counters["tx_per_s"] = benchmark::Counter(static_cast<double>(next), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AddTxNearFullPool)->ArgName("spread")->Arg(0)->Iterations(kRoom)->UseRealTime();
BENCHMARK(BM_AddTxNearFullPool)->ArgName("spread")->Arg(1)->Iterations(2000)->UseRealTime();

// With the engine's validation (signature, a temporary layer, the transfer applied) and purities below
// the pooled ones, so that the validation is what is measured: the near-full pool is filled first
// through the accept-all engine, then wired to the real one.
void BM_AddTxNearFullPoolValidated(benchmark::State& state) {
    QuietStdout quiet;
    FundedEngine funded;
    AcceptAllChain accept_all;
    MemTxPool pool;
    pool.SetBlockChain(&accept_all);
    FillNearFull(pool);
    pool.SetBlockChain(funded.engine.get());
    std::vector<TransactionPtr> adds;
    for (int i = 0; i < 4000; ++i) {
        adds.push_back(Transfer(funded.senders[i % kSenders], 1 + i, 199999 - i, true));
    }
    size_t next = 0;
    for (auto _ : state) {
        if (core::sys::Error err = pool.AddTx(adds[next++])) {
            state.SkipWithError(err.text().c_str());
            break;
        }
    }
    state.counters["tx_per_s"] = benchmark::Counter(static_cast<double>(next), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AddTxNearFullPoolValidated)->Iterations(4000)->UseRealTime();

// A pool of 2000 validated transfers of the funded senders, and more behind them.
struct TemplatePool {
    FundedEngine funded;
    MemTxPool pool;
    TemplatePool() {
        pool.SetBlockChain(funded.engine.get());
        std::mt19937 rng(3);
        for (uint32_t i = 0; i < kTemplateTxs + 500; ++i) {
            if (core::sys::Error err = pool.AddTx(
                    Transfer(funded.senders[i % kSenders], 1 + i, 100000 + rng() % 1000000, true))) {
                std::abort();
            }
        }
    }
};

void BM_CopyTxsOrderByFeePurity2000(benchmark::State& state) {
    QuietStdout quiet;
    TemplatePool t;
    for (auto _ : state) {
        auto copy = t.pool.CopyTxsOrderByFeePurity(9, kTemplateTxs, kTemplateBytes);
        if (copy.size() != kTemplateTxs) state.SkipWithError("short copy");
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_CopyTxsOrderByFeePurity2000)->Unit(benchmark::kMicrosecond);

void BM_CopyAndCreateBlock2000(benchmark::State& state) {
    QuietStdout quiet;
    TemplatePool t;
    for (auto _ : state) {
        auto copy = t.pool.CopyTxsOrderByFeePurity(9, kTemplateTxs, kTemplateBytes);
        auto created = t.funded.engine->CreateNextBlockByValidateTxs(copy);
        if (!created.ok() || !created->rejected.empty() ||
            created->block->GetCustomerTransactionCount() != kTemplateTxs) {
            state.SkipWithError("the block did not take all 2000");
            break;
        }
        benchmark::DoNotOptimize(created);
    }
}
BENCHMARK(BM_CopyAndCreateBlock2000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace tevrin
