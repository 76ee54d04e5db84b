/*
 * Fills a new chain from an old block store in three stages: one thread reads raw blocks by
 * height, a second parses them, and the calling thread commits them in batches. Two bounded queues
 * join the stages and keep the blocks in height order. A stage that ends closes the queues it
 * uses, which ends its neighbours in turn. The first failure kept decides, once both threads are
 * joined, whether the new chain is returned.
 */
#include "mint/blockchain/block_replay.hpp"

#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "chain/blockstorev2/block_store.hpp"
#include "core/blocks/parse_block.hpp"
#include "core/sys/channel.hpp"
#include "core/sys/output.hpp"
#include "core/sys/path.hpp"

namespace tevrin::mint::blockchain {

using core::interfaces::BlockPtr;
using core::sys::Bytes;
using core::sys::Channel;
using core::sys::Error;
using core::sys::Result;

namespace {

constexpr std::string_view kStoreFolder = "blockstore";

// Ten backspaces step back over the ten columns the number is padded to, so each count overwrites
// the one before.
void PrintProgress(uint64_t committed) { core::sys::Printf("\b\b\b\b\b\b\b\b\b\b%10d", committed); }

// The first failure of any stage; the stages write it before they end.
struct ReplayFailure {
    std::mutex mutex;  // guards error
    Error error;
    // Called from all three stages: each failure is printed, but only the first to take the lock
    // is kept.
    void Set(Error err) {
        core::sys::PrintLine(err.text());
        std::lock_guard lock(mutex);
        if (!error) error = std::move(err);
    }
};

void ReadBlocks(core::interfaces::BlockStore& old_store, uint64_t height, Channel<Bytes>& out,
                ReplayFailure& failure) {
    // Height 3 reads blocks 1 to 3; height 0 sets no upper bound, so only the breaks below end the
    // loop.
    for (uint64_t h = 1; height == 0 || h <= height; ++h) {
        auto read = old_store.ReadBlockBytesByHeight(h, 0);
        if (!read.ok()) {
            failure.Set(Error("Check And Update Blockchain Database Version, ReadBlockBytesByHeight Error: " +
                              read.error().text()));
            break;
        }
        if (read->first.empty()) break;  // the top of the old chain
        if (read->second.empty()) {
            // Indexed but gone from the block files: the old chain is broken here, not finished.
            failure.Set(
                Error::Format("Check And Update Blockchain Database Version, ReadBlockBytesByHeight Error: "
                              "block %d is indexed "
                              "but its data is missing",
                              h));
            break;
        }
        if (!out.Send(std::move(read->second))) break;  // a later stage ended
    }
    // Reached on every way out of the loop; without it the parser would keep waiting for more
    // blocks.
    out.Close();
}

void ParseBlocks(Channel<Bytes>& in, Channel<BlockPtr>& out, ReplayFailure& failure) {
    while (std::optional<Bytes> bytes = in.Receive()) {
        auto parsed = core::blocks::ParseBlock(*bytes, 0);
        if (!parsed.ok()) {
            failure.Set(Error("Check And Update Blockchain Database Version, ParseBlock Error: " +
                              parsed.error().text()));
            break;
        }
        if (!out.Send(std::move(parsed->first))) break;
    }
    out.Close();
    in.Close();  // lets the reader stop when this stage ended early
}

void CommitBlocks(BlockChain& chain, Channel<BlockPtr>& in, ReplayFailure& failure,
                  const std::function<void(uint64_t)>& observer) {
    uint64_t committed = 0;
    std::vector<BlockPtr> batch;
    while (std::optional<BlockPtr> block = in.Receive()) {
        // The blocks parsed meanwhile go with it, committed together.
        batch.assign(1, std::move(*block));
        // Takes only what is ready, so a batch never waits to fill: with 6 blocks queued behind
        // the first and no more arriving, it holds 7.
        while (batch.size() < kCommitBatchBlocks) {
            std::optional<BlockPtr> more = in.TryReceive();
            if (!more) break;
            batch.push_back(std::move(*more));
        }
        core::interfaces::InsertedBlocks done = chain.InsertBlocksToChainStateAndStoreUnsafe(batch);
        // Blocks before a failing one are already committed, so they are counted and observed
        // before the error ends the loop: if the fourth of 5 fails, 3 are reported.
        for (size_t i = 0; i < done.inserted; ++i) {
            ++committed;
            if (committed % kReplayProgressEvery == 0) PrintProgress(committed);
            if (observer) observer(committed);
        }
        if (done.error) {
            failure.Set(Error("Check And Update Blockchain Database Version, InsertBlock Error: " +
                              done.error.text()));
            break;
        }
    }
    // Makes the parser's Send fail when this stage ended early; the parser then closes its own
    // input, which stops the reader. Otherwise the joins could wait forever on a full queue.
    in.Close();
    PrintProgress(committed);
}

}  // namespace

Result<std::unique_ptr<BlockChain>> UpdateDatabaseReturnBlockChain(const BlockChainConfig& base,
                                                                   const std::string& old_folder,
                                                                   uint64_t height) {
    chain::blockstorev2::BlockStoreConfig old_config;
    old_config.Datadir = core::sys::JoinPath(old_folder, kStoreFolder);
    auto old_store = chain::blockstorev2::BlockStore::NewBlockStoreForUpdateDatabaseVersion(old_config);
    if (!old_store.ok()) {
        return Error::Format("Check And Update Blockchain Database Version Error: %s",
                             old_store.error().text());
    }
    BlockChainConfig config = base;
    config.DatabaseVersionRebuildMode = true;
    auto chain = NewBlockChain(std::move(config));
    if (!chain.ok()) {
        (*old_store)->Close();
        return Error::Format("Check And Update Blockchain Database Version, NewBlockChain Error: %s",
                             chain.error().text());
    }

    Channel<Bytes> bytes(kReplayQueueSize);
    Channel<BlockPtr> blocks(kReplayQueueSize);
    ReplayFailure failure;
    // Both threads use the queues, the old store and the failure by reference, so nothing may
    // return between here and the joins.
    std::thread reader([&] { ReadBlocks(**old_store, height, bytes, failure); });
    std::thread parser([&] { ParseBlocks(bytes, blocks, failure); });
    // Runs on the calling thread, so a single thread inserts into the new chain, as the unsafe
    // insert requires.
    CommitBlocks(**chain, blocks, failure, base.OnReplayedBlock);
    parser.join();
    reader.join();
    (*old_store)->Close();

    std::lock_guard lock(failure.mutex);
    // A partly filled chain is destroyed on this return, not handed to the caller.
    if (failure.error) return failure.error;
    return std::move(*chain);
}

}  // namespace tevrin::mint::blockchain
