// EngineChain: a block chain engine on a test data directory, with a clock the test sets, and the
// builder of its next blocks the way a miner makes them: CreateNextBlockByValidateTxs, the coinbase
// paid to a chosen address, the merkle root set, then mined at the engine's own target. Block h is
// dated FixtureTime(h). Used on the test's own thread (the engine may be read from others).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/fields/bytes_n.hpp"
#include "core/interfaces/block.hpp"
#include "core/interfaces/block_chain.hpp"
#include "mint/blockchain/block_chain.hpp"
#include "mint/blockchain/block_chain_config.hpp"
#include "support/block_builder.hpp"

namespace tevrin::testing {

// The timestamp of the fixture chains' block at `height`: after the transfers' own timestamps.
inline uint64_t FixtureTime(uint64_t height) { return kTestTimestamp + height; }

inline constexpr int kFixtureMiners = 4;  // test accounts 0 to 3 take turns as miners

// The transfer of the fixture chains' block at `height`: from the miner of the block before (test
// account (height - 1) % 4) to account (height + 1) % 4, dated so that no two heights share a hash.
core::interfaces::TransactionPtr TransferAt(uint64_t height);

class EngineChain {
  public:
    // `ini` is appended to the line that names the data directory.
    explicit EngineChain(std::string data_dir, std::string ini = "");
    EngineChain(const EngineChain&) = delete;
    EngineChain& operator=(const EngineChain&) = delete;

    // The engine's configuration from the INI text, with this chain's clock.
    mint::blockchain::BlockChainConfig Config() const;
    [[nodiscard]] core::sys::Error Open();
    [[nodiscard]] core::sys::Error OpenWith(mint::blockchain::BlockChainConfig config);
    // Closes and drops the engine.
    void Close();
    mint::blockchain::BlockChain& engine() { return *engine_; }

    void SetNow(uint64_t now) { now_->store(now); }
    uint64_t Now() const { return now_->load(); }

    // The block after the latest: the clock is set to its timestamp first. `difficulty` replaces the
    // difficulty field the engine chose (before the merkle root and the nonce are set).
    [[nodiscard]] core::sys::Result<core::interfaces::CreatedBlock> Next(
        const std::vector<core::interfaces::TransactionPtr>& offered, const core::fields::Bytes21& miner,
        std::optional<uint32_t> difficulty = std::nullopt);
    // Next, then InsertBlock with the origin mark; the rejected candidates must be none.
    [[nodiscard]] core::sys::Result<core::interfaces::BlockPtr> Append(
        const std::vector<core::interfaces::TransactionPtr>& offered, const core::fields::Bytes21& miner,
        std::optional<uint32_t> difficulty = std::nullopt);
    // Blocks up to `top`, block h paying test account h % 4 and, from `first_transfer` on, carrying
    // TransferAt(h), which ValidateTransaction accepts first. Gives the new blocks.
    [[nodiscard]] core::sys::Result<std::vector<core::interfaces::BlockPtr>> Build(
        uint64_t top, uint64_t first_transfer = 2);
    // The target the engine asks of the block after the latest.
    [[nodiscard]] core::sys::Result<core::fields::Bytes32> NextTarget();
    uint64_t Height();

  private:
    const std::string data_dir_;
    const std::string ini_;
    std::shared_ptr<std::atomic<uint64_t>> now_;
    std::unique_ptr<mint::blockchain::BlockChain> engine_;
};

// Coinbase-only blocks after `tip` paying `miner`, each dated FixtureTime of its height and mined at the
// lowest target (the engine's target below the first retarget when the blocks carry no difficulty).
// With `seconds_apart` above the target block time a block of height h is dated kTestTimestamp +
// h * seconds_apart instead, slow enough for every retarget to keep the lowest difficulty.
std::vector<core::interfaces::BlockPtr> CoinbaseBlocksAfter(const core::interfaces::BlockPtr& tip,
                                                            size_t count, const core::fields::Bytes21& miner,
                                                            uint64_t seconds_apart = 1);

}  // namespace tevrin::testing
