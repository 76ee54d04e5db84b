// The block store's mined-diamond records and bitcoin-move log pages, with the exact stored bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "block_store_fixture.hpp"
#include "chain/statedomaindb/database.hpp"
#include "core/stores/diamond_smelt.hpp"
#include "core/stores/satoshi_genesis.hpp"
#include "support/byte_text.hpp"
#include "support/store_damage.hpp"

namespace tevrin::chain::blockstorev2 {
namespace {

using core::fields::Bytes6;
using core::stores::DiamondSmelt;
using core::stores::SatoshiGenesis;
using core::sys::Bytes;
using testing::B;
using testing::Cat;

// The name must be six bytes. The nonce is filled with the low byte of the number only, so
// 0x010203 gives bytes of 3.
DiamondSmelt Smelt(std::string_view name, uint32_t number) {
    DiamondSmelt d;
    d.Diamond = Bytes6(core::sys::AsBytes(name));
    d.Number = number;
    d.ContainBlockHeight = 100 + number;
    d.ContainBlockHash.bytes.fill(0xC0);
    d.MinerAddress.bytes.fill(0x11);
    d.Nonce.bytes.fill(static_cast<uint8_t>(number));
    d.AverageBidBurnPrice = 7;
    return d;
}

// The quantity cycles through 1 to 3, so neighbouring entries differ: 51 gives 1, 52 gives 2 and
// 101 gives 3.
SatoshiGenesis Entry(uint32_t transfer) {
    SatoshiGenesis g;
    g.TransferNo = transfer;
    g.BitcoinBlockHeight = 600000 + transfer;
    g.BitcoinQuantity = transfer % 3 + 1;
    g.OriginAddress.bytes.fill(static_cast<uint8_t>(transfer));
    g.BitcoinTransferHash.bytes.fill(0xAB);
    return g;
}

class BlockStoreRecordsTest : public BlockStoreTestBase {
  protected:
    // Writes below the domains, then reopens the store.
    void PutRaw(const Bytes& key, const Bytes& value) {
        // The store and the raw handle use the same folder, so one must be closed before the other
        // opens it.
        store_->Close();
        {
            // Lives in an inner block so that it is released before Open() takes the folder again.
            auto db = statedomaindb::Database::Open(Folder());
            ASSERT_TRUE(db.ok());
            ASSERT_FALSE((*db)->Put(key, value));
        }
        Open();
    }
};

TEST_F(BlockStoreRecordsTest, DiamondsByNameAndNumber) {
    // The number's bytes all differ, which makes the byte order of its key visible below.
    const DiamondSmelt d = Smelt("WTYUIA", 0x010203);
    ASSERT_FALSE(store_->SaveDiamond(d));

    auto by_name = store_->ReadDiamond(d.Diamond);
    ASSERT_TRUE(by_name.ok() && by_name->has_value());
    EXPECT_EQ(*(*by_name)->Serialize(), *d.Serialize());
    auto by_number = store_->ReadDiamondByNumber(0x010203);
    ASSERT_TRUE(by_number.ok() && by_number->has_value());
    EXPECT_EQ((*by_number)->Diamond, d.Diamond);

    // Neither an unknown name nor an unknown number is an error; both give a success without a
    // value.
    for (auto missing : {store_->ReadDiamond(Bytes6(B("HXVMEK"))), store_->ReadDiamondByNumber(9)}) {
        ASSERT_TRUE(missing.ok());
        EXPECT_FALSE(missing->has_value());
    }
    EXPECT_EQ(Raw(B("WTYUIAdiamond")), *d.Serialize());
    store_->Close();
    // The number leads only to the name, so a read by number needs both records.
    EXPECT_EQ(Raw(Cat(Bytes{0, 1, 2, 3}, B("diamondnum"))), B("WTYUIA"));
}

TEST_F(BlockStoreRecordsTest, BrokenDiamondEntries) {
    // An empty record counts as damage, not as a missing diamond.
    PutRaw(B("EMPTYYdiamond"), {});
    // Five bytes where a name has six.
    PutRaw(Cat(Bytes{0, 0, 0, 5}, B("diamondnum")), B("SHORT"));
    EXPECT_EQ(store_->ReadDiamond(Bytes6(B("EMPTYY"))).error().text(), "diamond store file break.");
    EXPECT_EQ(store_->ReadDiamondByNumber(5).error().text(), "diamond num store file break.");
    // This record is not empty but is far too short to parse, so the test asks only for a failure
    // and not for a certain text.
    PutRaw(B("TRUNCAdiamond"), B("TRUNCA"));
    EXPECT_TRUE(store_->ReadDiamond(Bytes6(B("TRUNCA"))).error().failed());
}

TEST_F(BlockStoreRecordsTest, BitcoinMoveLogPages) {
    EXPECT_EQ(*store_->GetBTCMoveLogTotalPage(), 0);
    // Pages count from 1, and with a total of 0 even the first is out of range.
    EXPECT_EQ(store_->GetBTCMoveLogPageData(1).error().text(), "overflow data page");

    const std::vector<SatoshiGenesis> page2{Entry(51), Entry(52)};
    const std::vector<SatoshiGenesis> page3{Entry(101)};
    ASSERT_FALSE(store_->SaveBTCMoveLogPageData(2, page2));
    // The total is the highest page number saved, not the number of pages stored: page 2 alone
    // makes it 2.
    EXPECT_EQ(*store_->GetBTCMoveLogTotalPage(), 2);
    ASSERT_FALSE(store_->SaveBTCMoveLogPageData(3, page3));
    EXPECT_EQ(*store_->GetBTCMoveLogTotalPage(), 3);
    ASSERT_FALSE(store_->SaveBTCMoveLogPageData(2, page2));  // a page is replaced whole
    // Saving a lower page again must not pull the total back from 3 to 2.
    EXPECT_EQ(*store_->GetBTCMoveLogTotalPage(), 3);

    auto got = store_->GetBTCMoveLogPageData(2);
    ASSERT_TRUE(got.ok());
    EXPECT_EQ(core::stores::SatoshiGenesisPageSerialize(*got),
              core::stores::SatoshiGenesisPageSerialize(page2));
    auto empty = store_->GetBTCMoveLogPageData(1);  // within the count but never saved
    ASSERT_TRUE(empty.ok());
    EXPECT_TRUE(empty->empty());
    EXPECT_EQ(store_->GetBTCMoveLogPageData(4).error().text(), "overflow data page");

    EXPECT_EQ(Raw(B("total_pagebtcmovelog")), (Bytes{0, 0, 0, 3}));
    store_->Close();
    // The page number stands in the key as decimal text, while the total is stored as four bytes,
    // most significant first.
    EXPECT_EQ(Raw(B("page_data_3btcmovelog")), core::stores::SatoshiGenesisPageSerialize(page3));

    // After a restart, saving a lower page before anything has read the count keeps the count.
    Open();
    // A save that took the unread total for 0 would store 1 here and put pages 2 and 3 out of
    // reach.
    ASSERT_FALSE(store_->SaveBTCMoveLogPageData(1, {Entry(1)}));
    EXPECT_EQ(*store_->GetBTCMoveLogTotalPage(), 3);
    Open();
    // Reopening once more shows that the stored total is right, not just the one the last handle
    // reported.
    EXPECT_EQ(*store_->GetBTCMoveLogTotalPage(), 3);
}

TEST_F(BlockStoreRecordsTest, ReadFailuresReachTheCaller) {
    for (uint32_t n = 1; n <= 40; ++n) {
        // Two letters and four padded digits make the six-byte name, such as AB0007 for 7.
        ASSERT_FALSE(store_->SaveDiamond(Smelt(fmt::format("AB{:04}", n), n)));
    }
    ASSERT_FALSE(store_->SaveBTCMoveLogPageData(1, {Entry(1)}));
    store_.reset();
    ASSERT_TRUE(statedomaindb::Database::Open(Folder()).ok());  // log into a table file
    // Stops the test if no table was damaged, since the checks below would then prove nothing.
    ASSERT_GT(testing::DamageStoreTables(Folder()), 0);
    Open();
    // This diamond was saved, so reporting it as absent would hide the damage; the read has to
    // fail.
    EXPECT_TRUE(store_->ReadDiamond(Bytes6(B("AB0007"))).error().failed());
    EXPECT_TRUE(store_->ReadDiamondByNumber(7).error().failed());
    EXPECT_TRUE(store_->GetBTCMoveLogTotalPage().error().failed());
    EXPECT_TRUE(store_->GetBTCMoveLogPageData(1).error().failed());
}

TEST_F(BlockStoreRecordsTest, ClosedStoreRefusesCalls) {
    ASSERT_FALSE(store_->SaveBTCMoveLogPageData(1, {Entry(1)}));
    // The total is read once before closing, so a value possibly kept in memory must not be handed
    // out afterwards.
    ASSERT_EQ(*store_->GetBTCMoveLogTotalPage(), 1);
    store_->Close();
    store_->Close();
    EXPECT_EQ(store_->GetBTCMoveLogTotalPage().error().text(), kBlockStoreClosed);
    EXPECT_EQ(store_->SaveDiamond(Smelt("WTYUIA", 1)).text(), kBlockStoreClosed);
    EXPECT_EQ(store_->ReadDiamond(Bytes6(B("WTYUIA"))).error().text(), kBlockStoreClosed);
    EXPECT_EQ(store_->ReadBlockBytesByHeight(1, 0).error().text(), kBlockStoreClosed);
    EXPECT_EQ(store_->ReadTransactionBytesByHash({}).error().text(), kBlockStoreClosed);
    EXPECT_EQ(store_->TransactionIsExist({}).error().text(), kBlockStoreClosed);
    EXPECT_EQ(store_->SaveBTCMoveLogPageData(2, {}).text(), kBlockStoreClosed);
}

}  // namespace
}  // namespace tevrin::chain::blockstorev2
