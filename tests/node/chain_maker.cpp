// A program for the whole-program tests: builds a chain of coinbase-only blocks into a data folder the
// way the miner makes them (the engine's next block, the reward address, the merkle root, mined at the
// engine's target), dated one target block time apart and ending before now, so that the difficulty
// stays at its lowest. With a second folder it then inserts the same blocks there and prints how long
// the inserts took: the local insert time of the chain.
//   tevrin_chain_maker <data dir> <blocks> [<replay data dir>]
// Prints "made <n> blocks, top <hash>" and, with a replay folder, "inserted <n> blocks in <s> s".
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/account/address.hpp"
#include "core/blocks/merkle.hpp"
#include "core/sys/ini.hpp"
#include "core/sys/output.hpp"
#include "core/sys/settings.hpp"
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

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <data dir> <blocks> [<replay data dir>]\n", argv[0]);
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
