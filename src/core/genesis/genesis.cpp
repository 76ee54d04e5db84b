/*
 * Assembles the height-0 block from the network constants and hands out one shared instance. The
 * builder fills the coinbase first, then the block around it; the getter compares the result's
 * hash with the expected one before caching it, all under one mutex.
 */
#include "core/genesis/genesis.hpp"

#include <mutex>

#include "core/account/address.hpp"
#include "core/blocks/merkle.hpp"
#include "core/blocks/parse_block.hpp"
#include "core/genesis/network.hpp"
#include "core/sys/output.hpp"
#include "core/transactions/transaction_0_coinbase.hpp"

namespace tevrin::core::genesis {
namespace {

constexpr uint8_t kGenesisRewardCoins = 1;

std::mutex genesis_mutex;            // guards genesis_block
interfaces::BlockPtr genesis_block;  // built on the first call

}  // namespace

std::shared_ptr<blocks::Block_v1> BuildGenesisBlock() {
    auto coinbase = std::make_shared<transactions::Transaction_0_Coinbase>();
    auto address = account::CheckReadableAddress(kGenesisCoinbaseAddress);
    if (!address.ok()) sys::Fatal(address.error().text());
    coinbase->Address = *address;
    coinbase->Reward.Unit = fields::kCoinUnit;
    coinbase->Reward.Dist = 1;
    coinbase->Reward.Numeral = {kGenesisRewardCoins};
    coinbase->Message = fields::TrimString16(kGenesisCoinbaseMessage);
    coinbase->ExtendDataVersion = 0;

    auto block = blocks::NewEmptyBlock_v1(nullptr, kGenesisTimestamp);
    block->SetHeight(0);
    // Set by hand because SetTransactions leaves the count field as it is.
    block->SetTransactionCount(1);
    block->SetNonce(kGenesisNonce);
    block->SetDifficulty(0);
    block->SetTransactions({coinbase});
    // Computed from the block's own list, so it has to follow SetTransactions.
    block->SetMrklRoot(blocks::CalculateMrklRoot(block->GetTransactions()));
    // Drops any hash cached before the setters ran.
    block->Fresh();
    return block;
}

interfaces::BlockPtr GetGenesisBlock() {
    // Held through the build, so concurrent first callers share one block.
    std::lock_guard lock(genesis_mutex);
    if (genesis_block) return genesis_block;
    auto block = BuildGenesisBlock();
    const fields::Bytes32 hash = block->HashFresh();
    // Checked before the assignment below, so a mismatching block is never cached.
    if (hash.ToHex() != kGenesisBlockHash)
        sys::Fatal(fmt::format("Genesis Block HashWithFee Error: need {}, but give {}", kGenesisBlockHash,
                               hash.ToHex()));
    genesis_block = block;
    return genesis_block;
}

}  // namespace tevrin::core::genesis
