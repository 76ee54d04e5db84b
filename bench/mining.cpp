// Mining attempts per second through the local processor back end, on one worker thread and on one per
// hardware thread. Each iteration mines a block that no hash can solve for a fixed slice of time, then
// stops it; the real nonce search is wrapped to add up the nonces every worker tried.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>

#include "core/blocks/merkle.hpp"
#include "core/blocks/parse_block.hpp"
#include "core/interfaces/pow_server.hpp"
#include "miner/localcpu/full_node_pow_wrap.hpp"
#include "mint/coinbase/coinbase_tx.hpp"
#include "vexlo/vexlo.hpp"

namespace tevrin::miner::localcpu {
namespace {

constexpr auto kSlice = std::chrono::milliseconds(500);  // mining time per iteration
constexpr uint32_t kUnsolvable = 0;                      // compact form of a target no hash meets
constexpr uint64_t kBlockTime = 1549250800;              // Unix seconds

uint32_t LittleEndian(const std::array<uint8_t, 4>& b) {
    return uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
}

// Arguments: worker threads (0: one per hardware thread) and the block height (1: one vexlo round,
// 750000: sixteen).
void BM_LocalMiningAttempts(benchmark::State& state) {
    const uint32_t hardware = std::max(1u, std::thread::hardware_concurrency());
    const uint32_t workers = state.range(0) == 0 ? hardware : static_cast<uint32_t>(state.range(0));
    const auto height = static_cast<uint64_t>(state.range(1));
    std::atomic<uint64_t> attempts{0};
    auto counting_search = [&attempts](uint64_t h, bool power, const std::atomic<uint8_t>& stop,
                                       uint32_t first, uint32_t end,
                                       std::span<const uint8_t, vexlo::kHashSize> target,
                                       std::span<const uint8_t, vexlo::kBlockStuffSize> stuff) {
        vexlo::NonceSearchResult r = vexlo::MinerNonceHashVEXLO(h, power, stop, first, end, target, stuff);
        // A stopped or exhausted search reports the first nonce it did not try.
        attempts.fetch_add(LittleEndian(r.nonce) - first, std::memory_order_relaxed);
        return r;
    };
    FullNodePowWrap wrap(LocalCPUPowMasterConfig{workers, false}, counting_search);
    auto block = core::blocks::NewEmptyBlock_v1(nullptr, kBlockTime);
    block->SetHeight(height);
    block->Transactions = {mint::coinbase::CreateCoinbaseTx(height)};
    block->SetTransactionCount(1);
    block->SetMrklRoot(core::blocks::CalculateMrklRoot(block->Transactions));
    block->SetDifficulty(kUnsolvable);

    for (auto _ : state) {
        auto out = std::make_shared<core::sys::Channel<core::interfaces::BlockPtr>>(1);
        auto stop = std::make_shared<core::interfaces::MiningStop>();
        std::thread mining([&] { wrap.Excavate(block, out, stop); });
        std::this_thread::sleep_for(kSlice);
        stop->Stop();
        wrap.StopMining();
        mining.join();
        if (out->Size() != 0) state.SkipWithError("an unsolvable block was solved");
    }
    const double total = static_cast<double>(attempts.load());
    state.counters["workers"] = workers;
    state.counters["attempts"] = benchmark::Counter(total, benchmark::Counter::kIsRate);
    state.counters["per_worker"] = benchmark::Counter(total / workers, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LocalMiningAttempts)
    ->Args({1, 1})
    ->Args({4, 1})
    ->Args({0, 1})
    ->Args({1, 750000})
    ->Args({0, 750000})
    ->Iterations(4)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tevrin::miner::localcpu
