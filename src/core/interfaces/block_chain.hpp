// The interface of the block chain engine: block creation, insertion, rollback, validation and the two
// event feeds. Thread-safe; insertion, rollback and close are serialised by the engine's insert lock.
//
// Feed rule: the engine sends its feeds while it holds its insert lock, in chain order, once the block
// is visible in State(), and a send returns only when every subscriber channel has taken the value. State(), ValidateTransaction,
// ValidateDiamondCreateAction, CreateNextBlockByValidateTxs and ReadPrev288BlockTimestamp never wait
// for the insert lock (only a rollback makes them wait), so a subscriber may call them for every event,
// however fast blocks arrive. A subscriber's receiving task must never call InsertBlock, InsertBlocks,
// RollbackToBlockHeight or Close: they take the insert lock that the sender holds while it waits for
// that subscriber.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "core/interfaces/action.hpp"
#include "core/interfaces/block.hpp"
#include "core/interfaces/chain_state.hpp"
#include "core/interfaces/records.hpp"
#include "core/interfaces/transaction.hpp"
#include "core/sys/channel.hpp"
#include "core/sys/error.hpp"

namespace tevrin::core::interfaces {

// What an insert of several blocks did: how many of them, from the first, were inserted, and why the
// next one was not (no error when all were).
struct InsertedBlocks {
    size_t inserted = 0;
    sys::Error error;
};

struct CreatedBlock {
    BlockPtr block;
    std::vector<TransactionPtr> rejected;  // candidates that failed validation
    uint32_t total_size = 0;               // bytes of the block's transactions after the coinbase
};

class BlockChain {
public:
    virtual ~BlockChain() = default;

    // Builds the next block from candidates in their given order.
    [[nodiscard]] virtual sys::Result<CreatedBlock> CreateNextBlockByValidateTxs(
        const std::vector<TransactionPtr>& candidates) = 0;
    // Validates and appends a block; origin is "mining", "discover" or "sync".
    [[nodiscard]] virtual sys::Error InsertBlock(const BlockPtr& block, std::string_view origin) = 0;
    // Validates and appends the blocks in their order, each exactly as InsertBlock would as the next
    // block; the first one refused ends it there (those before it are inserted, nothing of it). An
    // engine commits them together; this default inserts them one by one.
    [[nodiscard]] virtual InsertedBlocks InsertBlocks(const std::vector<BlockPtr>& blocks,
                                                      std::string_view origin) {
        InsertedBlocks done;
        for (const BlockPtr& block : blocks) {
            if ((done.error = InsertBlock(block, origin))) break;
            ++done.inserted;
        }
        return done;
    }
    // Why no block can be inserted now (the data folder is short of space, or a write failed), or no
    // error. A miner pauses while it gives one.
    [[nodiscard]] virtual sys::Error ReadyToInsert() { return sys::Error(); }
    // Timestamp of the last retarget block below a height.
    [[nodiscard]] virtual sys::Result<uint64_t> ReadPrev288BlockTimestamp(uint64_t height) = 0;
    // Rebuilds the chain up to a height; gives the height reached.
    [[nodiscard]] virtual sys::Result<uint64_t> RollbackToBlockHeight(uint64_t height) = 0;
    [[nodiscard]] virtual sys::Error Start() = 0;
    // The current state as readers see it: read-only, of one stored block with all its records, and
    // kept as it is by whoever holds it; fork it to apply transactions.
    virtual ChainStatePtr State() = 0;
    virtual void SubscribeDiamondOnCreate(std::shared_ptr<sys::Channel<stores::DiamondSmelt>> channel) = 0;
    virtual void SubscribeValidatedBlockOnInsert(std::shared_ptr<sys::Channel<BlockPtr>> channel) = 0;
    // Checks a diamond-create action against the chain.
    [[nodiscard]] virtual sys::Error ValidateDiamondCreateAction(const Action& action) = 0;
    // Checks a transaction against a temporary child of the current state; the callback, when given,
    // receives that child before the transaction is applied to it.
    [[nodiscard]] virtual sys::Error ValidateTransaction(const TransactionPtr& trs,
                                                         const std::function<void(ChainState&)>& before) = 0;
};

}  // namespace tevrin::core::interfaces
