// Speed of the vexlo hash: each of the sixteen digests over 32 bytes and the 1- and 16-round core, each
// on the fast code beside the portable code, every other processor-specific form of a digest that this
// processor runs (named by its instruction set), and the nonce search on one thread and on every core
// (each thread its own independent search).
#include "vexlo/vexlo.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>

#include "vexlo/hashes/digest512.hpp"
#include "vexlo/hashes/digest_forms.hpp"
#include "vexlo/selector.hpp"

namespace tevrin::vexlo {
namespace {

constexpr uint32_t kSearchNonces = 2000;  // nonces per search call

// Each digest feeds the next one's input, so the measured work cannot be hoisted.
void DigestOf32Bytes(benchmark::State& state, Digest512Fn digest) {
    uint8_t value[kDigest512Size] = {};
    for (size_t i = 0; i < kHashSize; ++i) value[i] = static_cast<uint8_t>(i * 7 + 1);
    uint8_t out[kDigest512Size];
    for (auto _ : state) {
        digest(value, kHashSize, out);
        std::memcpy(value, out, kHashSize);
        benchmark::DoNotOptimize(value);
    }
}

// All sixteen in turn: the average digest.
void BM_DigestAverage(benchmark::State& state) {
    uint8_t value[kDigest512Size] = {};
    uint8_t out[kDigest512Size];
    size_t index = 0;
    for (auto _ : state) {
        ActiveDigests()[index](value, kHashSize, out);
        std::memcpy(value, out, kHashSize);
        index = (index + 1) % kSelectorSize;
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(BM_DigestAverage);

// The output feeds the next input, so the rounds walk many different function sequences.
void Core(benchmark::State& state, const DigestTable* digests, int rounds) {
    Hash32 value{};
    value[0] = 1;
    for (auto _ : state) {
        CoreWith(*digests, rounds, value.data(), value.data());
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK_CAPTURE(Core, 16_fast, &ActiveDigests(), kMaxRounds)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Core, 16_portable, &PortableDigests(), kMaxRounds)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Core, 1_fast, &ActiveDigests(), 1)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Core, 1_portable, &PortableDigests(), 1)->Unit(benchmark::kMicrosecond);

// Attempts per second of the whole nonce search; every thread searches a range of its own.
void BM_NonceSearch(benchmark::State& state) {
    const uint64_t height = static_cast<uint64_t>(state.range(0));
    std::array<uint8_t, kBlockStuffSize> stuff{};
    for (size_t i = 0; i < stuff.size(); ++i) stuff[i] = static_cast<uint8_t>(i + state.thread_index());
    const Hash32 unreachable{};
    const std::atomic<uint8_t> stop{0};
    uint32_t first = 1;
    int64_t attempts = 0;
    for (auto _ : state) {
        auto result =
            MinerNonceHashVEXLO(height, false, stop, first, first + kSearchNonces, unreachable, stuff);
        benchmark::DoNotOptimize(result);
        first += kSearchNonces;
        attempts += kSearchNonces;
    }
    state.counters["attempts/s"] =
        benchmark::Counter(static_cast<double>(attempts), benchmark::Counter::kIsRate);
    state.counters["rounds"] = benchmark::Counter(BlockRounds(height), benchmark::Counter::kAvgThreads);
}
const int kAllCores = static_cast<int>(std::thread::hardware_concurrency());
BENCHMARK(BM_NonceSearch)
    ->Arg(0)
    ->Arg(750000)
    ->Threads(1)
    ->Threads(kAllCores)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

[[maybe_unused]] const bool kRegistered = [] {
    const DigestTable& active = ActiveDigests();
    for (size_t i = 0; i < kSelectorSize; ++i) {
        const SelectorEntry& entry = kSelectorTable[i];
        const std::string name = std::string("BM_Digest32/") + entry.name;
        if (active[i] != entry.digest)
            benchmark::RegisterBenchmark((name + "/fast").c_str(), DigestOf32Bytes, active[i]);
        benchmark::RegisterBenchmark((name + "/portable").c_str(), DigestOf32Bytes, entry.digest);
    }
    // The forms that the selector passes over here, such as the AVX2 ones on an AVX-512 processor.
    for (const DigestForm& f : BuiltDigestForms()) {
        const bool chosen = std::find(active.begin(), active.end(), f.form) != active.end();
        if (chosen || !HostRuns(f.set)) continue;
        const std::string name = std::string("BM_Digest32/") + f.name + "/" + InstructionSetName(f.set);
        benchmark::RegisterBenchmark(name.c_str(), DigestOf32Bytes, f.form);
    }
    return true;
}();

}  // namespace
}  // namespace tevrin::vexlo
