// Speed of InsertBlock on blocks full of signed transfers (every check, the apply, the merge and the
// write to disk), in transactions per second, beside the rate at which libsecp256k1 alone verifies
// signatures on this machine: their ratio is what the engine adds to the signature cost. And 1,000
// empty blocks inserted one by one beside the same blocks inserted as one batch (as a sync inserts a
// peer's answer), with the synced writes (fdatasync/fsync and synced key-value store writes) each made.
#include <benchmark/benchmark.h>
#include <secp256k1.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "chain/statedomaindb/disk_sync.hpp"
#include "core/account/account.hpp"
#include "core/actions/transfer_actions.hpp"
#include "core/blocks/merkle.hpp"
#include "core/blocks/parse_block.hpp"
#include "core/genesis/genesis.hpp"
#include "core/genesis/network.hpp"
#include "core/sys/config.hpp"
#include "core/sys/ini.hpp"
#include "core/sys/settings.hpp"
#include "core/transactions/transaction_2_simple.hpp"
#include "mint/blockchain/block_chain.hpp"
#include "mint/blockchain/block_limits.hpp"
#include "mint/coinbase/coinbase_tx.hpp"
#include "mint/difficulty/constants.hpp"
#include "mint/difficulty/next_target.hpp"
#include "support/block_mining.hpp"

namespace tevrin {
namespace {

using core::interfaces::BlockPtr;
using core::interfaces::TransactionPtr;

constexpr int kSenders = 8;     // accounts whose transfers fill the blocks, funded by one coinbase each
constexpr int kFullBlocks = 6;  // blocks inserted by the benchmark, one per iteration
constexpr uint64_t kNow = 2000000000;  // Unix seconds the engine reads as now
constexpr uint64_t kFirstTime = core::genesis::kGenesisTimestamp + 1000;  // Unix seconds of block 1
constexpr int kEmptyBlocks = 1000;  // blocks of the one-by-one and the batch insertion

// Only for literals known to parse: the result is unwrapped without looking at its error.
core::fields::Amount Coins(std::string_view fin) { return core::fields::NewAmountFromFinString(fin).value(); }

// The block after `prev` with the transfers, dated `spacing` seconds per height after kFirstTime.
std::shared_ptr<core::blocks::Block_v1> MinedBlock(const BlockPtr& prev,
                                                   std::vector<TransactionPtr> transfers,
                                                   const core::fields::Bytes21& miner, uint64_t spacing = 1) {
    const uint64_t height = prev->GetHeight() + 1;
    auto block = core::blocks::NewEmptyBlock_v1(prev.get(), kFirstTime + height * spacing);
    block->SetDifficulty(mint::difficulty::LowestDifficultyCompact);
    auto coinbase = mint::coinbase::CreateCoinbaseTx(height);
    coinbase->SetAddress(miner);
    transfers.insert(transfers.begin(), coinbase);
    block->SetTransactionCount(static_cast<uint32_t>(transfers.size()));
    block->SetMrklRoot(core::blocks::CalculateMrklRoot(transfers));
    block->SetTransactions(std::move(transfers));
    if (!testing::MineBlock(
            *block, mint::difficulty::Uint32ToHash(height, mint::difficulty::LowestDifficultyCompact))) {
        std::abort();
    }
    return block;
}

// A block's worth of transfers (up to the block size limit), the senders taking turns, each to an
// address of its own.
std::vector<TransactionPtr> FullOfTransfers(const std::vector<core::account::Account>& senders,
                                            uint64_t height) {
    std::vector<TransactionPtr> out;
    uint64_t size = 0;  // bytes
    const auto amount = Coins("ㄜ1:240");
    const auto fee = Coins("ㄜ1:244");
    // No end condition: the loop ends at the first transfer that would push the sum over the
    // limit, and that transfer is dropped.
    for (uint32_t i = 0;; ++i) {
        const auto& from = senders[i % senders.size()];
        auto trs = core::transactions::NewEmptyTransaction_2_Simple(from.Address.View(), kFirstTime).value();
        trs->SetFee(fee);
        auto action = std::make_unique<core::actions::Action_1_SimpleToTransfer>();
        // Sender, time, amount and fee repeat, so the address is what tells one sender's transfers
        // apart, within a block and between blocks. For height 9 and i = 258, bytes 1 to 5 become
        // 9, 2, 1, 0, 0.
        action->ToAddress.bytes[1] = static_cast<uint8_t>(height);
        for (int b = 0; b < 4; ++b) action->ToAddress.bytes[2 + b] = static_cast<uint8_t>(i >> (8 * b));
        action->Amount = amount;
        if (trs->AppendAction(std::move(action))) std::abort();
        // Signing follows the fee and the action, since the signature covers both, and precedes
        // the size check, so that Size() includes the signature.
        if (trs->FillNeedSigns({{from.Address, from.PrivateKey}}, {})) std::abort();
        if (size + trs->Size() > mint::blockchain::SingleBlockMaxSize) return out;
        size += trs->Size();
        trs->Hash();  // fills the hash caches before the block is shared
        trs->HashWithFee();
        out.push_back(std::move(trs));
    }
}

// A fresh engine in a temporary folder, removed with it; `signature_threads` check the signatures.
class BenchEngine {
  public:
    explicit BenchEngine(size_t signature_threads = mint::blockchain::DefaultSignatureCheckThreads()) {
        folder_ = (std::filesystem::temp_directory_path() / "tevrin-bench-XXXXXX").string();
        if (::mkdtemp(folder_.data()) == nullptr) std::abort();
        auto document = core::sys::IniDocument::Parse("data_dir = " + folder_ + "\n");
        core::sys::Inicnf cnf(std::move(document.value()));
        auto config = mint::blockchain::NewBlockChainConfig(cnf);
        config.Now = [] { return kNow; };
        config.SignatureCheckThreads = signature_threads;
        auto engine = mint::blockchain::NewBlockChain(std::move(config));
        if (!engine.ok()) std::abort();
        engine_ = std::move(*engine);
    }
    ~BenchEngine() {
        engine_.reset();
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }
    mint::blockchain::BlockChain& operator*() { return *engine_; }
    mint::blockchain::BlockChain* operator->() { return engine_.get(); }

  private:
    std::string folder_;
    std::unique_ptr<mint::blockchain::BlockChain> engine_;
};

void BM_InsertBlockOfTransfers(benchmark::State& state) {
    BenchEngine engine(static_cast<size_t>(state.range(0)));

    std::vector<core::account::Account> senders;
    for (int i = 0; i < kSenders; ++i)
        senders.push_back(core::account::CreateAccountByPassword("bench-" + std::to_string(i)));
    BlockPtr tip = core::genesis::GetGenesisBlock();
    for (const auto& sender : senders) {  // one coin each
        tip = MinedBlock(tip, {}, sender.Address);
        if (engine->InsertBlock(tip, core::interfaces::kOriginSync)) std::abort();
    }
    std::vector<BlockPtr> blocks;
    for (int i = 0; i < kFullBlocks; ++i) {
        tip = MinedBlock(tip, FullOfTransfers(senders, tip->GetHeight() + 1), senders[0].Address);
        blocks.push_back(tip);
    }

    size_t next = 0;
    uint64_t transfers = 0;
    for (auto _ : state) {
        const BlockPtr& block = blocks[next++];
        if (core::sys::Error err = engine->InsertBlock(block, core::interfaces::kOriginDiscover)) {
            state.SkipWithError(err.text().c_str());
            break;
        }
        transfers += block->GetCustomerTransactionCount();
    }
    state.counters["transfers_per_block"] = static_cast<double>(transfers) / static_cast<double>(next);
    state.counters["tx_per_s"] =
        benchmark::Counter(static_cast<double>(transfers), benchmark::Counter::kIsRate);
}
// The argument is the number of threads that check the signatures.
BENCHMARK(BM_InsertBlockOfTransfers)
    ->Arg(1)
    ->Arg(8)
    ->Iterations(kFullBlocks)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Coinbase-only blocks 1 to kEmptyBlocks on the network's genesis block, made once.
const std::vector<BlockPtr>& EmptyBlocks() {
    static const std::vector<BlockPtr> blocks = [] {
        std::vector<BlockPtr> out;
        BlockPtr tip = core::genesis::GetGenesisBlock();
        const auto miner = core::account::CreateAccountByPassword("bench-empty").Address;
        for (int i = 0; i < kEmptyBlocks; ++i) {
            // A target block time apart, so that the difficulty stays at its lowest across retargets.
            tip = MinedBlock(tip, {}, miner, core::sys::kDefaultTargetBlockTime);
            out.push_back(tip);
        }
        return out;
    }();
    return blocks;
}

// Each iteration inserts the blocks into a fresh engine: one by one (argument 0) or as one batch (1).
void BM_InsertEmptyBlocks(benchmark::State& state) {
    const bool batch = state.range(0) != 0;
    const std::vector<BlockPtr>& blocks = EmptyBlocks();
    const std::vector<BlockPtr> rest(blocks.begin() + 1, blocks.end());
    uint64_t synced = 0;
    core::sys::Error failed;
    for (auto _ : state) {
        state.PauseTiming();
        BenchEngine engine;
        // The first block makes the stores' files, whose creation is synced once per folder.
        failed = engine->InsertBlock(blocks.front(), core::interfaces::kOriginSync);
        const uint64_t before = chain::statedomaindb::SyncedWrites();
        state.ResumeTiming();
        if (!failed && batch) failed = engine->InsertBlocks(rest, core::interfaces::kOriginSync).error;
        for (size_t i = 0; !failed && !batch && i < rest.size(); ++i) {
            failed = engine->InsertBlock(rest[i], core::interfaces::kOriginSync);
        }
        state.PauseTiming();
        synced += chain::statedomaindb::SyncedWrites() - before;
        state.ResumeTiming();
        if (failed) break;
    }
    if (failed) {
        state.SkipWithError(failed.text().c_str());
        return;
    }
    const double runs = static_cast<double>(state.iterations());
    const double inserted = static_cast<double>(rest.size());
    state.counters["blocks"] = inserted;
    state.counters["synced_writes"] = static_cast<double>(synced) / runs;
    state.counters["synced_writes_per_block"] = static_cast<double>(synced) / runs / inserted;
    state.counters["blocks_per_s"] = benchmark::Counter(runs * inserted, benchmark::Counter::kIsRate);
}
// 0: one InsertBlock per block; 1: one InsertBlocks for all of them.
BENCHMARK(BM_InsertEmptyBlocks)
    ->ArgName("batch")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// One transfer's signature as the node checks it: parse the compressed key and the compact signature,
// then verify.
struct SignedHash {
    // Owned by the struct and released in the destructor; one context serves every iteration.
    secp256k1_context* context = secp256k1_context_create(SECP256K1_CONTEXT_NONE);
    core::sys::Bytes public_key;
    core::sys::Bytes signature;
    core::fields::Bytes32 hash;

    SignedHash() {
        const auto account = core::account::CreateAccountByPassword("bench-0");
        auto transfer =
            core::transactions::NewEmptyTransaction_2_Simple(account.Address.View(), kFirstTime).value();
        auto action = std::make_unique<core::actions::Action_1_SimpleToTransfer>();
        action->Amount = Coins("ㄜ1:240");
        if (transfer->AppendAction(std::move(action))) std::abort();
        transfer->SetFee(Coins("ㄜ1:244"));
        if (transfer->FillNeedSigns({{account.Address, account.PrivateKey}}, {})) std::abort();
        // The transfer has a single signer, so its signature is at index 0. Key and signature are
        // kept as serialized bytes, leaving the parsing to the benchmarks.
        public_key = transfer->Signs[0].PublicKey.Serialize();
        signature = transfer->Signs[0].Signature.Serialize();
        // The signature is made over the hash that includes the fee, so this is the message to
        // verify against.
        hash = transfer->HashWithFee();
    }
    ~SignedHash() { secp256k1_context_destroy(context); }
};

void BM_Secp256k1ParseAndVerify(benchmark::State& state) {
    SignedHash signed_hash;
    for (auto _ : state) {
        secp256k1_pubkey key;
        secp256k1_ecdsa_signature sig;
        int ok = secp256k1_ec_pubkey_parse(signed_hash.context, &key, signed_hash.public_key.data(),
                                           signed_hash.public_key.size());
        // Each libsecp256k1 call returns 1 on success and 0 on failure, so ok stays 1 only if all
        // three succeed.
        ok &=
            secp256k1_ecdsa_signature_parse_compact(signed_hash.context, &sig, signed_hash.signature.data());
        ok &= secp256k1_ecdsa_verify(signed_hash.context, &sig, signed_hash.hash.bytes.data(), &key);
        if (ok != 1) state.SkipWithError("signature does not verify");
        benchmark::DoNotOptimize(ok);
    }
    state.counters["verify_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Secp256k1ParseAndVerify);

// Verification alone: key and signature are parsed once before the loop. The gap to the benchmark
// above is the cost of parsing, mostly recovering the full point from the compressed key.
void BM_Secp256k1Verify(benchmark::State& state) {
    SignedHash signed_hash;
    secp256k1_pubkey key;
    secp256k1_ecdsa_signature sig;
    if (secp256k1_ec_pubkey_parse(signed_hash.context, &key, signed_hash.public_key.data(),
                                  signed_hash.public_key.size()) != 1 ||
        secp256k1_ecdsa_signature_parse_compact(signed_hash.context, &sig, signed_hash.signature.data()) !=
            1) {
        state.SkipWithError("signature does not parse");
        return;
    }
    for (auto _ : state) {
        int ok = secp256k1_ecdsa_verify(signed_hash.context, &sig, signed_hash.hash.bytes.data(), &key);
        benchmark::DoNotOptimize(ok);
    }
    // Without UseRealTime this rate is per second of CPU time, unlike tx_per_s above.
    state.counters["verify_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Secp256k1Verify);

}  // namespace
}  // namespace tevrin
