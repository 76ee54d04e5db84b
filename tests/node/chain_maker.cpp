// A program for the whole-program tests: builds a chain of coinbase-only blocks into a data folder the
// way the miner makes them (the engine's next block, the reward address, the merkle root, mined at the
// engine's target), dated one target block time apart and ending before now, so that the difficulty
// stays at its lowest. With a second folder it then inserts the same blocks there and prints how long
// the inserts took: the local insert time of the chain.
//   tevrin_chain_maker <data dir> <blocks> [<replay data dir>]
// Prints "made <n> blocks, top <hash>" and, with a replay folder, "inserted <n> blocks in <s> s".
//   tevrin_chain_maker --next <data dir> [<transaction hex>...]
// builds the block after the folder's top with the given transactions behind the coinbase, unchecked (so
// a test can offer a node a block that must be refused), mines it, inserts nothing and prints
// "next <height> <block hex>". The folder must not be open in a running node.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/account/address.hpp"
#include "core/blocks/block_v1.hpp"
#include "core/blocks/merkle.hpp"
#include "core/sys/bytes.hpp"
#include "core/sys/ini.hpp"
#include "core/sys/output.hpp"
#include "core/sys/settings.hpp"
#include "core/transactions/dispatch.hpp"
#include "mint/blockchain/block_chain.hpp"
#include "mint/coinbase/coinbase_tx.hpp"
#include "support/block_mining.hpp"

namespace {

using namespace tevrin;
using core::interfaces::BlockPtr;

constexpr std::string_view kRewards = "1LMApsRhVRiDrta7wswDXqyLeLcvHk4nuw";

std::unique_ptr<mint::blockchain::BlockChain> Open(const std::string& data_dir,
                                                   std::function<uint64_t()> now) {
    auto document = core::sys::IniDocument::Parse("data_dir = " + data_dir + "\n");
    if (!document.ok()) core::sys::Fatal(document.error().text());
    core::sys::Inicnf cnf(std::move(*document));
    mint::blockchain::BlockChainConfig config = mint::blockchain::NewBlockChainConfig(cnf);
    if (now) config.Now = std::move(now);
    auto engine = mint::blockchain::NewBlockChain(std::move(config));
    if (!engine.ok()) core::sys::Fatal(engine.error().text());
    return std::move(engine).value();
}

BlockPtr Latest(mint::blockchain::BlockChain& engine) {
    auto latest = engine.State()->ReadLastestBlockHeadAndMeta();
    if (!latest.ok()) core::sys::Fatal(latest.error().text());
    return *latest;
}

// Waits, a bounded while, until the clock has passed `timestamp`, so that a block made now follows it.
void WaitPast(uint64_t timestamp) {
    constexpr int kMaxWaits = 100;
    constexpr auto kWait = std::chrono::milliseconds(100);
    for (int i = 0; i < kMaxWaits && static_cast<uint64_t>(std::time(nullptr)) <= timestamp; ++i) {
        std::this_thread::sleep_for(kWait);
    }
}

int MakeNext(const std::string& data_dir, const std::vector<std::string>& hexes) {
    auto engine = Open(data_dir, nullptr);
    BlockPtr latest = Latest(*engine);
    WaitPast(latest->GetTimestamp());
    auto created = engine->CreateNextBlockByValidateTxs({});
    if (!created.ok()) core::sys::Fatal(created.error().text());
    BlockPtr block = created->block;
    auto rewards = core::account::CheckReadableAddress(kRewards);
    if (!rewards.ok()) core::sys::Fatal(rewards.error().text());
    mint::coinbase::UpdateBlockCoinbaseAddress(*block, *rewards);

    std::vector<core::interfaces::TransactionPtr> transactions = block->GetTransactions();
    for (const std::string& hex : hexes) {
        core::sys::Bytes bytes;
        if (!core::sys::FromHex(hex, bytes)) core::sys::Fatal("transaction hex does not read: " + hex);
        auto parsed = core::transactions::ParseTransaction(bytes, 0);
        if (!parsed.ok()) core::sys::Fatal(parsed.error().text());
        transactions.push_back(parsed->first);
    }
    auto* v1 = dynamic_cast<core::blocks::Block_v1*>(block.get());
    if (v1 == nullptr) core::sys::Fatal("the engine made a block that is not version 1");
    v1->SetTransactionCount(static_cast<uint32_t>(transactions.size()));
    block->SetTransactions(std::move(transactions));
    block->SetMrklRoot(core::blocks::CalculateMrklRoot(block->GetTransactions()));
    auto next = engine->CalculateNextDiffculty(*latest);
    if (!next.ok() || !testing::MineBlock(*block, next->target))
        core::sys::Fatal("no nonce meets the target");
    auto bytes = block->Serialize();
    if (!bytes.ok()) core::sys::Fatal(bytes.error().text());
    core::sys::Printf("next %d %s\n", block->GetHeight(), core::sys::ToHex(*bytes));
    engine->Close();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::string_view(argv[1]) == "--next") {
        return MakeNext(argv[2], std::vector<std::string>(argv + 3, argv + argc));
    }
    if (argc < 3) {
        std::fprintf(stderr,
                     "usage: %s <data dir> <blocks> [<replay data dir>] | --next <data dir> [<tx hex>...]\n",
                     argv[0]);
        return 2;
    }
    const uint64_t count = std::strtoull(argv[2], nullptr, 10);
    const uint64_t spacing = core::sys::TargetBlockTime();  // seconds
    const uint64_t first = static_cast<uint64_t>(std::time(nullptr)) - (count + 1) * spacing;
    auto clock = std::make_shared<uint64_t>(first);
    auto engine = Open(argv[1], [clock] { return *clock; });
    auto rewards = core::account::CheckReadableAddress(kRewards);
    if (!rewards.ok()) core::sys::Fatal(rewards.error().text());

    std::vector<BlockPtr> made;
    for (uint64_t i = 0; i < count; ++i) {
        BlockPtr latest = Latest(*engine);
        *clock = first + (latest->GetHeight() + 1) * spacing;
        auto created = engine->CreateNextBlockByValidateTxs({});
        if (!created.ok()) core::sys::Fatal(created.error().text());
        BlockPtr block = created->block;
        mint::coinbase::UpdateBlockCoinbaseAddress(*block, *rewards);
        block->SetMrklRoot(core::blocks::CalculateMrklRoot(block->GetTransactions()));
        auto next = engine->CalculateNextDiffculty(*latest);
        if (!next.ok() || !testing::MineBlock(*block, next->target))
            core::sys::Fatal("no nonce meets the target");
        if (core::sys::Error err = engine->InsertBlock(block, core::interfaces::kOriginSync)) {
            core::sys::Fatal(err.text());
        }
        made.push_back(block);
    }
    core::sys::Printf("made %d blocks, top %s\n", Latest(*engine)->GetHeight(),
                      Latest(*engine)->Hash().ToHex());
    engine->Close();

    if (argc > 3) {
        auto replay = Open(argv[3], nullptr);
        const auto start = std::chrono::steady_clock::now();
        for (const BlockPtr& block : made) {
            if (core::sys::Error err = replay->InsertBlock(block, core::interfaces::kOriginSync)) {
                core::sys::Fatal(err.text());
            }
        }
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        core::sys::Printf("inserted %d blocks in %.3f s\n", made.size(), took.count());
        replay->Close();
    }
    return 0;
}
