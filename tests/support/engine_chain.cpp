/*
 * Drives a real engine through the making of blocks: the engine proposes a block, the fixture
 * changes its coinbase, seals it with a merkle root and a nonce, and gives it back for insertion.
 * Build repeats this per height through Append, which in turn uses Next. All of them need a
 * successful Open first and move the shared clock to the new block's time. CoinbaseBlocksAfter
 * needs no engine and links its blocks by hash alone.
 */
#include "support/engine_chain.hpp"

#include <gtest/gtest.h>

#include "core/blocks/merkle.hpp"
#include "mint/coinbase/coinbase_tx.hpp"
#include "mint/difficulty/constants.hpp"
#include "mint/difficulty/next_target.hpp"
#include "support/block_mining.hpp"
#include "support/keys.hpp"

namespace tevrin::testing {

using core::interfaces::BlockPtr;
using core::interfaces::CreatedBlock;
using core::sys::Error;
using core::sys::Result;

EngineChain::EngineChain(std::string data_dir, std::string ini)
    : data_dir_(std::move(data_dir)),
      ini_(std::move(ini)),
      now_(std::make_shared<std::atomic<uint64_t>>(0)) {}

mint::blockchain::BlockChainConfig EngineChain::Config() const {
    auto document = core::sys::IniDocument::Parse("data_dir = " + data_dir_ + "\n" + ini_);
    EXPECT_TRUE(document.ok()) << document.error().text();
    // EXPECT_TRUE does not stop the function, so a text that fails to parse goes on as an empty
    // document.
    core::sys::Inicnf cnf(document.ok() ? std::move(*document) : core::sys::IniDocument());
    auto config = mint::blockchain::NewBlockChainConfig(cnf);
    // The lambda holds its own share of the clock, so a configuration stays usable after this
    // object is gone, and a later SetNow reaches an engine already running.
    config.Now = [now = now_] { return now->load(); };
    return config;
}

Error EngineChain::Open() { return OpenWith(Config()); }

Error EngineChain::OpenWith(mint::blockchain::BlockChainConfig config) {
    // The old engine goes before the new one opens, so the two never hold the data directory
    // together. If opening fails, no engine is left and engine() must not be called.
    engine_.reset();
    TEVRIN_ASSIGN_OR_RETURN(engine_, mint::blockchain::NewBlockChain(std::move(config)));
    return Error();
}

void EngineChain::Close() { engine_.reset(); }

uint64_t EngineChain::Height() {
    auto latest = engine_->State()->ReadLastestBlockHeadAndMeta();
    // A failed read also gives 0, the same as a chain holding only its genesis.
    return latest.ok() ? (*latest)->GetHeight() : 0;
}

Result<core::fields::Bytes32> EngineChain::NextTarget() {
    TEVRIN_ASSIGN_OR_RETURN(BlockPtr latest, engine_->State()->ReadLastestBlockHeadAndMeta());
    TEVRIN_ASSIGN_OR_RETURN(mint::difficulty::NextTarget next, engine_->CalculateNextDiffculty(*latest));
    return next.target;
}

Result<CreatedBlock> EngineChain::Next(const std::vector<core::interfaces::TransactionPtr>& offered,
                                       const core::fields::Bytes21& miner,
                                       std::optional<uint32_t> difficulty) {
    SetNow(FixtureTime(Height() + 1));
    TEVRIN_ASSIGN_OR_RETURN(CreatedBlock created, engine_->CreateNextBlockByValidateTxs(offered));
    auto* block = dynamic_cast<core::blocks::Block_v1*>(created.block.get());
    if (block == nullptr) return Error("not a version 1 block");
    // The order matters: the new address changes the coinbase transaction and so the merkle root,
    // and the nonce search covers the finished head, so mining comes last.
    mint::coinbase::UpdateBlockCoinbaseAddress(*block, miner);
    if (difficulty) block->SetDifficulty(*difficulty);
    block->SetMrklRoot(core::blocks::CalculateMrklRoot(block->GetTransactions()));
    // The target comes from the engine even when `difficulty` was replaced, so such a block is
    // still mined at what the engine asks.
    TEVRIN_ASSIGN_OR_RETURN(core::fields::Bytes32 target, NextTarget());
    if (!MineBlock(*block, target)) return Error("no nonce meets the target");
    return created;
}

Result<BlockPtr> EngineChain::Append(const std::vector<core::interfaces::TransactionPtr>& offered,
                                     const core::fields::Bytes21& miner, std::optional<uint32_t> difficulty) {
    TEVRIN_ASSIGN_OR_RETURN(CreatedBlock created, Next(offered, miner, difficulty));
    if (!created.rejected.empty())
        return Error::Format("%d offered transactions rejected", created.rejected.size());
    TEVRIN_TRY(engine_->InsertBlock(created.block, core::interfaces::kOriginMining));
    return created.block;
}

core::interfaces::TransactionPtr TransferAt(uint64_t height) {
    // For height 9 the amount is 9 % 7 + 1 = 3, sent from account 8 % 4 = 0 to account 10 % 4 = 2.
    const auto amount = core::fields::NewAmountFromFinString(fmt::format("ㄜ{}:244", height % 7 + 1)).value();
    const auto fee = core::fields::NewAmountFromFinString("ㄜ1:244").value();
    return MakeTransfer(TestAccount((height - 1) % kFixtureMiners),
                        TestAddress((height + 1) % kFixtureMiners), amount, fee, kTestTimestamp + height);
}

Result<std::vector<BlockPtr>> EngineChain::Build(uint64_t top, uint64_t first_transfer) {
    std::vector<BlockPtr> built;
    for (uint64_t h = Height() + 1; h <= top; ++h) {
        std::vector<core::interfaces::TransactionPtr> offered;
        if (h >= first_transfer) offered.push_back(TransferAt(h));
        // Next sets this time too, but only after the validation below, which would otherwise run
        // with the clock behind the transfer's timestamp.
        SetNow(FixtureTime(h));
        for (const auto& trs : offered) {
            if (Error err = engine_->ValidateTransaction(trs, nullptr)) {
                return Error::Format("transfer of block %d: %s", h, err.text());
            }
        }
        auto block = Append(offered, TestAddress(h % kFixtureMiners));
        if (!block.ok()) return Error::Format("block %d: %s", h, block.error().text());
        built.push_back(*block);
    }
    return built;
}

std::vector<BlockPtr> CoinbaseBlocksAfter(const BlockPtr& tip, size_t count, const core::fields::Bytes21& miner,
                                          uint64_t seconds_apart) {
    std::vector<BlockPtr> blocks;
    BlockPtr prev = tip;
    for (size_t i = 0; i < count; ++i) {
        const uint64_t height = prev->GetHeight() + 1;
        // Times count from kTestTimestamp by height, not from the tip's own time: height 3 at 600
        // seconds apart is dated 1800 seconds after it.
        const uint64_t time = seconds_apart == 1 ? FixtureTime(height) : kTestTimestamp + height * seconds_apart;
        auto block = MakeBlock(height, {MakeCoinbase(miner)}, prev->Hash(), time);
        const auto target = mint::difficulty::Uint32ToHash(height, mint::difficulty::LowestDifficultyCompact);
        EXPECT_TRUE(MineBlock(*block, target)) << height;
        blocks.push_back(block);
        // The next block takes its previous hash from here, so this one must already be mined, its
        // nonce being part of that hash.
        prev = block;
    }
    return blocks;
}

}  // namespace tevrin::testing
