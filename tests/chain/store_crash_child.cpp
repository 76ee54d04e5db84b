// Appends blocks to a block store in a loop until it is killed: the writer half of the crash test.
// Usage: store_crash_child <blockstore folder> <part file limit in bytes>
// Each block continues the stored chain from its top; every fifth block also records a diamond. The
// blocks are committed in batches of 1 to kCrashMaxBatch blocks, as the engine commits a peer's answer.
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "chain/blockstorev2/block_store.hpp"
#include "core/blocks/block_hash.hpp"
#include "core/stores/diamond_smelt.hpp"
#include "core/sys/output.hpp"
#include "store_crash_blocks.hpp"

using namespace tevrin;

int main(int argc, char** argv) {
    if (argc != 3) {
        core::sys::PrintLine("usage: store_crash_child <folder> <part file limit>");
        return 2;
    }
    chain::blockstorev2::BlockStoreConfig config;
    config.Datadir = argv[1];
    config.BlockPartFileMaxSize = std::strtoll(argv[2], nullptr, 10);
    auto store = chain::blockstorev2::BlockStore::NewBlockStore(config);
    if (!store.ok()) {
        core::sys::PrintLine(store.error().text());
        return 1;
    }
    uint64_t top = 0;
    core::fields::Bytes32 prev;
    for (;;) {
        auto hash = (*store)->ReadBlockHashByHeight(top + 1);
        if (!hash.ok()) {
            core::sys::PrintLine(hash.error().text());
            return 1;
        }
        if (!hash->has_value()) break;
        prev = **hash;
        ++top;
    }
    for (uint64_t height = top + 1; height < testing::kCrashMaxHeight;) {
        const uint64_t batch = 1 + height % testing::kCrashMaxBatch;
        std::vector<std::shared_ptr<core::blocks::Block_v1>> blocks;
        std::vector<std::optional<core::stores::DiamondSmelt>> diamonds;
        for (uint64_t i = 0; i < batch; ++i, ++height) {
            blocks.push_back(testing::CrashTestBlock(height, prev));
            diamonds.push_back(testing::CrashTestDiamond(height));
            prev = core::blocks::CalculateBlockHash(*blocks.back());
        }
        std::vector<core::interfaces::BlockToCommit> commit;
        for (size_t i = 0; i < blocks.size(); ++i) {
            commit.push_back({blocks[i].get(), diamonds[i] ? &*diamonds[i] : nullptr});
        }
        if (core::sys::Error err = (*store)->CommitBlocks(commit)) {
            core::sys::PrintLine(err.text());
            return 1;
        }
    }
    return 0;
}
