// Blocks in the block store: the exact bytes of the three block indexes and the part files, reads by
// hash, height and transaction, the move to a new part file, and all-or-nothing commits.
#include "chain/blockstorev2/block_store.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "block_store_fixture.hpp"
#include "chain/statedomaindb/database.hpp"
#include "chain/statedomaindb/disk_sync.hpp"
#include "core/blocks/block_hash.hpp"
#include "core/blocks/parse_block.hpp"
#include "core/stores/diamond_smelt.hpp"
#include "support/block_builder.hpp"
#include "support/byte_text.hpp"
#include "support/keys.hpp"
#include "support/scratch_dir.hpp"

namespace tevrin::chain::blockstorev2 {
namespace {

using core::fields::Bytes32;
using core::interfaces::TransactionPtr;
using core::sys::Bytes;
using testing::B;
using testing::Cat;
namespace fs = std::filesystem;

// Fills from the last byte backwards, taking the low byte of v each time: v = 258 with width 4
// gives 00 00 01 02. Bytes of v that do not fit in the width are dropped without notice.
Bytes BigEndian(uint64_t v, int width) {
    Bytes out(width);
    for (int i = width; i-- > 0; v >>= 8) out[i] = static_cast<uint8_t>(v);
    return out;
}
// The stream iterators copy raw bytes, whitespace included. A file that cannot be opened yields
// empty Bytes, so a missing file shows up as a failed comparison.
Bytes FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}
Bytes Ser(const TransactionPtr& trs) { return *trs->Serialize(); }

// A block of `transfers` signed transfers on top of a coinbase.
std::shared_ptr<core::blocks::Block_v1> Block(uint64_t height, int transfers, const Bytes32& prev = {}) {
    // The coinbase takes index 0, so transfers start at index 1. Amount and timestamp keep the
    // transfers distinct, and so their hashes: at height 5 the two transfers carry amounts 1 and 2
    // and times 50 and 51 past kTestTimestamp.
    std::vector<TransactionPtr> list{testing::MakeCoinbase(testing::TestAddress(0))};
    for (int i = 0; i < transfers; ++i) {
        list.push_back(testing::MakeTransfer(
            testing::TestAccount(1), testing::TestAddress(2), core::fields::NewAmountByUnit248(i + 1),
            core::fields::NewAmountByUnit248(1), testing::kTestTimestamp + height * 10 + i));
    }
    return testing::MakeBlock(height, std::move(list), prev);
}

class BlockStoreTest : public BlockStoreTestBase {
  protected:
    std::string Part(int n) const {
        return dir_ / ("blockstore/blockdata/part" + std::to_string(n) + ".dat");
    }
};

// The store reads come first because Raw() closes the store: after the first raw lookup nothing
// can be asked of store_ in this test.
TEST_F(BlockStoreTest, StoredBytesOfABlockAndItsTransactions) {
    auto block = Block(5, 2);
    ASSERT_FALSE(store_->SaveBlockUniteTransactions(*block));
    const Bytes32 hash = core::blocks::CalculateBlockHash(*block);
    const Bytes wire = *block->Serialize();
    const Bytes head = *block->SerializeHead();
    // The first 79 bytes of a serialized block are its head. The part file gets only what follows;
    // the head goes into the index record instead.
    const Bytes body(wire.begin() + 79, wire.end());
    const auto& trs = block->GetTransactions();
    // The body starts with 10 bytes of block meta and then the coinbase, so this sum is the offset
    // of the first transfer within the body.
    const uint32_t meta_and_coinbase = 10 + Ser(trs[0]).size();
    const uint32_t first_size = Ser(trs[1]).size();

    // Reads.
    auto by_height = store_->ReadBlockBytesByHeight(5, 0);
    ASSERT_TRUE(by_height.ok());
    EXPECT_EQ(by_height->first, hash.Serialize());
    EXPECT_EQ(by_height->second, wire);
    // The last argument limits how much of the body is read: 10 bytes give the head and the meta
    // without transactions, while 0 gives the whole block.
    EXPECT_EQ((*store_->ReadBlockBytesByHeight(5, 10)).second, *block->SerializeExcludeTransactions());
    EXPECT_EQ(*store_->ReadBlockBytesByHash(hash, 0), wire);
    EXPECT_EQ(*store_->ReadBlockHeadBytesByHeight(5), head);
    EXPECT_EQ(*store_->ReadBlockHashByHeight(5), hash);
    for (size_t i = 1; i < 3; ++i) {
        auto got = store_->ReadTransactionBytesByHash(trs[i]->Hash());
        ASSERT_TRUE(got.ok());
        EXPECT_EQ(got->first, 5u);
        EXPECT_EQ(got->second, Ser(trs[i]));
        EXPECT_TRUE(*store_->TransactionIsExist(trs[i]->Hash()));
    }
    EXPECT_FALSE(*store_->TransactionIsExist(trs[0]->Hash()));  // the coinbase has no pointer
    auto parsed = core::blocks::ParseBlock(by_height->second, 0);
    ASSERT_TRUE(parsed.ok()) << parsed.error().text();
    EXPECT_EQ(core::blocks::CalculateBlockHash(*parsed->first), hash);

    // Above the top: nothing, and no error.
    auto above = store_->ReadBlockBytesByHeight(6, 0);
    ASSERT_TRUE(above.ok());
    EXPECT_TRUE(above->first.empty() && above->second.empty());
    EXPECT_TRUE((*store_->ReadBlockHeadBytesByHeight(6)).empty());
    EXPECT_FALSE((*store_->ReadBlockHashByHeight(6)).has_value());
    EXPECT_TRUE((*store_->ReadBlockBytesByHash(Bytes32(), 0)).empty());
    auto no_trs = store_->ReadTransactionBytesByHash(Bytes32());
    ASSERT_TRUE(no_trs.ok());
    EXPECT_EQ(no_trs->first, 0u);
    EXPECT_TRUE(no_trs->second.empty());

    // The bytes on disk.
    EXPECT_EQ(FileBytes(Part(0)), body);
    EXPECT_EQ(FileBytes(dir_ / "blockstore/blockdata/HEAD.dat"), (Bytes{0, 0, 0, 0}));
    EXPECT_EQ(Raw(Cat(BigEndian(5, 8), B("blocknum"))), hash.Serialize());
    // The index record is 4 bytes of part number, 4 of body offset, 4 of body size and the 79-byte
    // head: 12 + 79 = 91.
    const Bytes index = *Raw(Cat(hash.Serialize(), B("blockdata")));
    EXPECT_EQ(index.size(), 91u);
    EXPECT_EQ(index, Cat(Cat(BigEndian(0, 4), Cat(BigEndian(0, 4), BigEndian(body.size(), 4))), head));
    // A transaction pointer is 17 bytes: the block height in 5, then part number, offset and size
    // in 4 each. This body starts at offset 0 of its part file, so the offset within the body is
    // also the one within the file.
    EXPECT_EQ(*Raw(Cat(trs[1]->Hash().Serialize(), B("trsdataptr"))),
              Cat(BigEndian(5, 5),
                  Cat(BigEndian(0, 4), Cat(BigEndian(meta_and_coinbase, 4), BigEndian(first_size, 4)))));
    EXPECT_EQ(*Raw(Cat(trs[2]->Hash().Serialize(), B("trsdataptr"))),
              Cat(BigEndian(5, 5), Cat(BigEndian(0, 4), Cat(BigEndian(meta_and_coinbase + first_size, 4),
                                                            BigEndian(Ser(trs[2]).size(), 4)))));
    EXPECT_EQ(Raw(Cat(trs[0]->Hash().Serialize(), B("trsdataptr"))), std::nullopt);
}

// With a limit of 2.5 bodies, heights 1 and 2 fill part 0, heights 3 and 4 fill part 1, and height
// 5 opens part 2. A body is never split between files, so a part ends below the limit.
TEST_F(BlockStoreTest, BlocksMoveToANewPartFileAtTheLimit) {
    const uint32_t body = Block(1, 2)->Size() - 79;
    Open(2 * body + body / 2);  // two bodies fit, a third does not
    std::vector<std::shared_ptr<core::blocks::Block_v1>> blocks;
    Bytes32 prev;
    for (uint64_t h = 1; h <= 5; ++h) {
        blocks.push_back(Block(h, 2, prev));
        // The limit was worked out from one sample block; a body of another size would make the
        // file sizes expected below meaningless.
        ASSERT_EQ(blocks.back()->Size() - 79, body);
        ASSERT_FALSE(store_->SaveBlockUniteTransactions(*blocks.back()));
        prev = core::blocks::CalculateBlockHash(*blocks.back());
    }
    EXPECT_EQ(fs::file_size(Part(0)), 2u * body);
    EXPECT_EQ(fs::file_size(Part(1)), 2u * body);
    EXPECT_EQ(fs::file_size(Part(2)), 1u * body);
    EXPECT_EQ(FileBytes(dir_ / "blockstore/blockdata/HEAD.dat"), (Bytes{0, 0, 0, 2}));

    Open(2 * body + body / 2);  // and after a restart
    for (uint64_t h = 1; h <= 5; ++h) {
        const auto& block = blocks[h - 1];
        EXPECT_EQ((*store_->ReadBlockBytesByHeight(h, 0)).second, *block->Serialize()) << h;
        for (size_t i = 1; i < block->GetTransactions().size(); ++i) {
            const auto& trs = block->GetTransactions()[i];
            EXPECT_EQ((*store_->ReadTransactionBytesByHash(trs->Hash())).second, Ser(trs)) << h;
        }
    }
    // blocks[3] is height 4, the second body in part 1, so its offset is one body length. This
    // lookup closes the store and therefore comes last.
    const Bytes index = *Raw(Cat(core::blocks::CalculateBlockHash(*blocks[3]).Serialize(), B("blockdata")));
    EXPECT_EQ(Bytes(index.begin(), index.begin() + 12),
              Cat(BigEndian(1, 4), Cat(BigEndian(body, 4), BigEndian(body, 4))));
}

TEST_F(BlockStoreTest, ABlockIsStoredUnderTheHashOfItsBytes) {
    auto block = Block(3, 0);
    // Hash() is called before the nonce changes so that the block holds an outdated hash. A store
    // that used it as the key would file the block where nobody looking for the real hash finds
    // it.
    const Bytes32 stale = block->Hash();
    block->SetNonce(12345);  // the cached hash is now stale
    ASSERT_FALSE(store_->SaveBlockUniteTransactions(*block));
    const Bytes32 fresh = core::blocks::CalculateBlockHash(*block);
    ASSERT_NE(stale, fresh);
    EXPECT_EQ(*store_->ReadBlockHashByHeight(3), fresh);
    EXPECT_EQ(*store_->ReadBlockBytesByHash(fresh, 0), *block->Serialize());
    EXPECT_TRUE((*store_->ReadBlockBytesByHash(stale, 0)).empty());
}

TEST_F(BlockStoreTest, CommitIsAllOrNothing) {
    core::stores::DiamondSmelt diamond;
    diamond.Diamond = core::fields::Bytes6(B("WTYUIA"));
    diamond.Number = 1;

    // A block without transactions fails for want of a coinbase. The diamond passed along with it
    // is valid, so finding it afterwards would mean that half of the commit was kept.
    auto empty = testing::MakeBlock(4, {});
    EXPECT_EQ(store_->CommitBlock(*empty, &diamond).text(), "not find coinbase trs.");
    EXPECT_FALSE((*store_->ReadDiamond(diamond.Diamond)).has_value());
    EXPECT_FALSE((*store_->ReadDiamondByNumber(1)).has_value());
    EXPECT_FALSE((*store_->ReadBlockHashByHeight(4)).has_value());

    // The same height and the same diamond are used again: the refused commit must not stand in
    // the way of a good one.
    auto block = Block(4, 1);
    ASSERT_FALSE(store_->CommitBlock(*block, &diamond));
    EXPECT_TRUE((*store_->ReadDiamond(diamond.Diamond)).has_value());
    EXPECT_EQ((*store_->ReadBlockBytesByHeight(4, 0)).second, *block->Serialize());
    EXPECT_TRUE(*store_->TransactionIsExist(block->GetTransactions()[1]->Hash()));
}

TEST_F(BlockStoreTest, BlocksCommittedTogetherTakeOneSyncOfTheFilesAndOneSyncedWrite) {
    std::vector<std::shared_ptr<core::blocks::Block_v1>> blocks;
    // Sized up front because the commit list keeps pointers to the elements; growing the vector in
    // the loop would leave them dangling. The blocks are on the heap, so their vector may grow.
    std::vector<core::stores::DiamondSmelt> diamonds(5);
    std::vector<core::interfaces::BlockToCommit> commit;
    for (uint64_t h = 1; h <= 5; ++h) {
        // Heights 1 to 5 get 1, 2, 0, 1 and 2 transfers, so a block with only a coinbase is in the
        // batch too. Odd heights carry a diamond.
        blocks.push_back(Block(h, static_cast<int>(h % 3), h > 1 ? blocks.back()->Hash() : Bytes32()));
        diamonds[h - 1].Diamond = core::fields::Bytes6(B(std::string("WTYUI") + static_cast<char>('A' + h)));
        diamonds[h - 1].Number = static_cast<uint32_t>(h);
        commit.push_back({blocks.back().get(), h % 2 == 1 ? &diamonds[h - 1] : nullptr});
    }
    // A block that cannot be stored keeps all of them out.
    auto empty = testing::MakeBlock(6, {});
    auto with_empty = commit;
    // The bad block goes last, behind five good ones, so the refusal has to cover blocks that come
    // before it in the list.
    with_empty.push_back({empty.get(), nullptr});
    EXPECT_EQ(store_->CommitBlocks(with_empty).text(), "not find coinbase trs.");
    for (uint64_t h = 1; h <= 5; ++h) EXPECT_FALSE((*store_->ReadBlockHashByHeight(h)).has_value()) << h;
    EXPECT_FALSE((*store_->ReadDiamondByNumber(1)).has_value());

    // Read right before the commit, so that syncs from opening the store are not counted. Five
    // blocks must cost 2 syncs, not 2 each.
    const uint64_t before = statedomaindb::SyncedWrites();
    ASSERT_FALSE(store_->CommitBlocks(commit));
    EXPECT_EQ(statedomaindb::SyncedWrites(), before + 2) << "one sync of the part file, one of the indexes";
    Open();  // as after a restart
    for (uint64_t h = 1; h <= 5; ++h) {
        EXPECT_EQ((*store_->ReadBlockBytesByHeight(h, 0)).second, *blocks[h - 1]->Serialize()) << h;
        for (size_t i = 1; i < blocks[h - 1]->GetTransactions().size(); ++i) {
            const auto& trs = blocks[h - 1]->GetTransactions()[i];
            EXPECT_EQ(*store_->ReadTransactionBytesByHash(trs->Hash()), std::make_pair(h, Ser(trs))) << h;
        }
        EXPECT_EQ((*store_->ReadDiamondByNumber(static_cast<uint32_t>(h))).has_value(), h % 2 == 1) << h;
    }
}

// Block 1 is stored before the close, so the reads below fail because the store is closed and not
// because the block is absent.
TEST_F(BlockStoreTest, ClosedStoreRefusesBlockCalls) {
    auto block = Block(1, 1);
    ASSERT_FALSE(store_->SaveBlockUniteTransactions(*block));
    store_->Close();
    EXPECT_EQ(store_->SaveBlockUniteTransactions(*Block(2, 0)).text(), kBlockStoreClosed);
    EXPECT_EQ(store_->ReadBlockBytesByHash(block->Hash(), 0).error().text(), kBlockStoreClosed);
    EXPECT_EQ(store_->ReadBlockHeadBytesByHeight(1).error().text(), kBlockStoreClosed);
    EXPECT_EQ(store_->ReadBlockHashByHeight(1).error().text(), kBlockStoreClosed);
}

}  // namespace
}  // namespace tevrin::chain::blockstorev2
