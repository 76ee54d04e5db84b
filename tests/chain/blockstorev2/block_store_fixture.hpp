// BlockStoreTestBase: the GoogleTest fixture base of the block store tests: a block store opened in a
// scratch folder, reopened at will, and the raw key-value store below its domains. Single test thread.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "chain/blockstorev2/block_store.hpp"
#include "chain/statedomaindb/database.hpp"
#include "core/sys/bytes.hpp"
#include "support/scratch_dir.hpp"

namespace tevrin::chain::blockstorev2 {

class BlockStoreTestBase : public ::testing::Test {
  protected:
    void SetUp() override { Open(); }
    // (Re)opens the store with part files of at most `part_limit` bytes.
    void Open(int64_t part_limit = kBlockPartFileMaxSize) {
        store_.reset();
        BlockStoreConfig config;
        config.Datadir = Folder();
        config.BlockPartFileMaxSize = part_limit;
        auto store = BlockStore::NewBlockStore(config);
        ASSERT_TRUE(store.ok()) << store.error().text();
        store_ = std::move(*store);
    }
    std::string Folder() const { return dir_ / "blockstore"; }
    // The raw value under `key`; the block store is closed first.
    std::optional<core::sys::Bytes> Raw(const core::sys::Bytes& key) {
        store_->Close();
        auto db = statedomaindb::Database::Open(Folder());
        EXPECT_TRUE(db.ok());
        auto got = (*db)->Get(key);
        EXPECT_TRUE(got.ok());
        return got.ok() ? *got : std::nullopt;
    }

    testing::ScratchDir dir_;
    std::unique_ptr<BlockStore> store_;
};

}  // namespace tevrin::chain::blockstorev2
