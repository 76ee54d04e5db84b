// Appends blocks to a block store in a loop until it is killed: the writer half of the crash test.
// Usage: store_crash_child <blockstore folder> <part file limit in bytes>
// Each block continues the stored chain from its top; every fifth block also records a diamond.
#include <cstdlib>
#include <string>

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
    for (uint64_t height = top + 1; height < testing::kCrashMaxHeight; ++height) {
        auto block = testing::CrashTestBlock(height, prev);
        const std::optional<core::stores::DiamondSmelt> diamond = testing::CrashTestDiamond(height);
        if (core::sys::Error err = (*store)->CommitBlock(*block, diamond ? &*diamond : nullptr)) {
            core::sys::PrintLine(err.text());
            return 1;
        }
        prev = core::blocks::CalculateBlockHash(*block);
    }
    return 0;
}
