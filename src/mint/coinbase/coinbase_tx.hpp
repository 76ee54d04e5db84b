// Building and adjusting coinbases: the engine's new coinbase for a block template, and the miners'
// changes of the reward address and message of a block's coinbase. Called by the task that builds or
// mines the block.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "core/fields/bytes_n.hpp"
#include "core/interfaces/block.hpp"
#include "core/interfaces/transaction.hpp"
#include "core/transactions/transaction_0_coinbase.hpp"

namespace tevrin::mint::coinbase {

inline constexpr size_t kMinerNumberOffset = 12;  // bytes into the message

// A coinbase for a block at `height`: the schedule's reward, the placeholder address, 16 spaces of
// message, and the extension with a zero nonce and no witnesses.
std::shared_ptr<core::transactions::Transaction_0_Coinbase> CreateCoinbaseTx(uint64_t height);

// These change the block's first transaction, its coinbase; the block must have one.
void UpdateBlockCoinbaseAddress(core::interfaces::Block& block, const core::fields::Bytes21& address);
void UpdateBlockCoinbaseMessage(core::interfaces::Block& block, std::string_view message);
void UpdateBlockCoinbaseMessageForMiner(core::interfaces::Block& block, uint32_t number);

// The message over 16 zero bytes with `number` big-endian in bytes 12 to 15, so that each search has
// its own coinbase and merkle root.
void UpdateCoinbaseMessageForMiner(core::interfaces::Transaction& coinbase, uint32_t number);

}  // namespace tevrin::mint::coinbase
