// Block_v1: wire form in whole and in parts, parse errors, the hash cache and the mining copies.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/blocks/block_hash.hpp"
#include "core/blocks/parse_block.hpp"
#include "support/block_builder.hpp"
#include "support/hex.hpp"

namespace tevrin::core::blocks {
namespace {

using fields::Bytes32;
using sys::Bytes;
using testing::Hex;
using testing::Repeat;

// The accounts come from fixed passwords, so keys and addresses are the same in each run. They are
// created once, and at() throws for an index other than 0 or 1.
const account::Account& Key(int i) {
    static const std::vector<account::Account> keys = {account::CreateAccountByPassword("block key 0"),
                                                       account::CreateAccountByPassword("block key 1")};
    return keys.at(i);
}

// The coinbase counts towards the size, so count 3 gives a coinbase and two transfers, and count 0
// still gives the coinbase. The last amount is i, which keeps the transfers different from one
// another.
std::vector<interfaces::TransactionPtr> Transactions(size_t count) {
    std::vector<interfaces::TransactionPtr> list = {testing::MakeCoinbase(Key(0).Address)};
    for (size_t i = 1; i < count; ++i)
        list.push_back(testing::MakeTransfer(Key(1), Key(0).Address, fields::NewAmountByUnit248(1),
                                             fields::NewAmountByUnit248(static_cast<int64_t>(i))));
    return list;
}

// The bytes within nonce, difficulty and stage are mostly distinct, so a swapped field or a
// reversed byte order shows up in the expected hex.
std::shared_ptr<Block_v1> SampleBlock(size_t count) {
    auto block = testing::MakeBlock(300001, Transactions(count), Bytes32(Hex(Repeat("cd", 32))), 1549250800);
    block->SetNonce(0x01020304);
    block->SetDifficulty(0xFFFFFFFE);
    block->WitnessStage = 0x0506;
    return block;
}

TEST(Block, WireForm) {
    auto block = SampleBlock(2);
    // The head is 79 bytes: version 1, height 5, time 5, previous hash 32, merkle root 32,
    // transaction count 4. Height 300001 is 0x0493e1, padded to five bytes.
    const std::string head = "01" + std::string("00000493e1") + "005c57b0f0" + Repeat("cd", 32) +
                             block->MrklRoot.ToHex() + "00000002";
    // The meta is 10 bytes: nonce 4, difficulty 4, witness stage 2.
    const std::string meta = "01020304fffffffe0506";
    EXPECT_EQ(sys::ToHex(*block->SerializeHead()), head);
    EXPECT_EQ(sys::ToHex(*block->SerializeMeta()), meta);
    EXPECT_EQ(sys::ToHex(*block->SerializeExcludeTransactions()), head + meta);
    // The block hash is taken over head and meta alone. Transactions affect it only through the
    // merkle root and the count in the head.
    EXPECT_EQ(sys::ToHex(CalculateBlockHashBaseStuff(*block)), head + meta);
    const std::string txs =
        sys::ToHex(*block->Transactions[0]->Serialize()) + sys::ToHex(*block->Transactions[1]->Serialize());
    EXPECT_EQ(sys::ToHex(*block->SerializeTransactions(nullptr)), txs);
    EXPECT_EQ(sys::ToHex(*block->SerializeBody()), meta + txs);
    const Bytes whole = *block->Serialize();
    EXPECT_EQ(sys::ToHex(whole), head + meta + txs);
    EXPECT_EQ(block->Size(), whole.size());
    // The coinbase is left out of this count: 2 - 1 = 1.
    EXPECT_EQ(block->GetCustomerTransactionCount(), 1u);
    EXPECT_EQ(sys::ToHex(block->GetNonceByte()), "01020304");

    // Read back whole, head only, and head with meta, from inside a larger buffer.
    Bytes framed = Hex("aabb");
    framed.insert(framed.end(), whole.begin(), whole.end());
    auto back = ParseBlock(framed, 2);
    ASSERT_TRUE(back.ok()) << back.error().text();
    // Parsers return a position counted from the start of the buffer, not from the seek, so the
    // two prefix bytes are included.
    EXPECT_EQ(back->second, framed.size());
    EXPECT_EQ(*back->first->Serialize(), whole);
    EXPECT_EQ(back->first->OriginMark(), "sync");
    auto head_only = ParseBlockHead(framed, 2);
    ASSERT_TRUE(head_only.ok());
    EXPECT_EQ(head_only->second, 2 + kBlockHeadSize);
    // The count is a head field, so it is known even though no transaction has been read.
    EXPECT_EQ(head_only->first->GetTransactionCount(), 2u);
    auto head_meta = ParseExcludeTransactions(framed, 2);
    ASSERT_TRUE(head_meta.ok());
    EXPECT_EQ(head_meta->second, 2 + kBlockHeadAndMetaSize);
    EXPECT_EQ(head_meta->first->GetNonce(), 0x01020304u);
    EXPECT_TRUE(head_meta->first->GetTransactions().empty());
}

TEST(Block, ParseErrors) {
    const Bytes whole = *SampleBlock(2)->Serialize();
    auto cut = [&](size_t n) { return Bytes(whole.begin(), whole.begin() + n); };
    // Head and meta that announce 0xFFFFFFFF transactions over a buffer far too short for them.
    Bytes huge = cut(kBlockHeadAndMetaSize);
    // The transaction count sits at bytes 75 to 78, behind 1 + 5 + 5 + 32 + 32 = 75 bytes of
    // earlier head fields.
    huge[75] = huge[76] = huge[77] = huge[78] = 0xFF;
    Bytes huge_with_one = huge;
    const Bytes coinbase = *testing::MakeCoinbase(Key(0).Address)->Serialize();
    huge_with_one.insert(huge_with_one.end(), coinbase.begin(), coinbase.end());
    struct Case {
        std::string name;
        Bytes buf;
        std::string error;
    };
    // The cuts sit inside different parts. 78 bytes leave 77 behind the version, one short of a
    // head. 85 bytes hold the head and 6 of the 10 meta bytes, so the nonce is read and the
    // difficulty runs out.
    const std::vector<Case> cases = {
        {"empty", {}, "buf too short"},
        {"version 2", Hex("02" + Repeat("00", 100)), "Cannot find Block type of 2"},
        {"77 bytes behind the version", cut(78), "buf length error."},
        {"meta cut", cut(85), "[varIntParse] seek out of buf len."},
        {"transaction cut", cut(whole.size() - 1), "[varIntParse] seek out of buf len."},
        {"0xFFFFFFFF transactions, none there", huge, "buf length over range"},
        {"0xFFFFFFFF transactions, one there", huge_with_one, "buf length over range"},
    };
    for (const Case& c : cases) {
        auto got = ParseBlock(c.buf, 0);
        ASSERT_FALSE(got.ok()) << c.name;
        EXPECT_EQ(got.error().text(), c.error) << c.name;
    }
    EXPECT_EQ(ParseExcludeTransactions({}, 0).error().text(), "buf is too short");
    // A seek equal to the buffer length leaves no version byte to read, so it fails just as an
    // empty buffer does.
    EXPECT_EQ(ParseExcludeTransactions(cut(3), 3).error().text(), "buf is too short");
    EXPECT_EQ(ParseBlockHead(Hex("07"), 0).error().text(), "Cannot find Block type of 7");
    EXPECT_EQ(ParseBlockHead(cut(78), 0).error().text(), "buf length error.");
    // 79 bytes are exactly one head, so the head parser succeeds where one byte less failed.
    EXPECT_TRUE(ParseBlockHead(cut(79), 0).ok());
}

TEST(Block, HashCache) {
    auto block = SampleBlock(1);
    const Bytes32 first = block->Hash();
    EXPECT_EQ(first, CalculateBlockHash(*block));
    // Setting a field does not drop the cached hash. Code that changes a block must call Fresh or
    // HashFresh before it relies on Hash.
    block->SetNonce(7);
    EXPECT_EQ(block->Hash(), first);  // cached until Fresh
    block->Fresh();
    const Bytes32 second = block->Hash();
    EXPECT_NE(second, first);
    EXPECT_EQ(second, CalculateBlockHash(*block));
    block->SetNonce(8);
    // HashFresh also replaces the cached value: the plain Hash call that follows already matches
    // nonce 8.
    EXPECT_NE(block->HashFresh(), second);
    EXPECT_EQ(block->Hash(), CalculateBlockHash(*block));

    // A block read back has the hash of its fields.
    auto back = ParseBlock(*block->Serialize(), 0);
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(back->first->Hash(), block->Hash());
}

TEST(Block, CopiesForMining) {
    auto block = SampleBlock(3);
    block->SetOriginMark("discover");
    EXPECT_EQ(block->OriginMark(), "discover");
    const Bytes32 hash = block->Hash();
    auto head = block->CopyHeadMetaForMining();
    EXPECT_EQ(*head->SerializeExcludeTransactions(), *block->SerializeExcludeTransactions());
    EXPECT_TRUE(head->GetTransactions().empty());
    // The origin mark does not travel with the copy: the source says "discover", the copy has the
    // same "sync" as a parsed block.
    EXPECT_EQ(head->OriginMark(), "sync");
    EXPECT_EQ(head->Hash(), hash);

    // Miners change the coinbase, so the full copy clones that one. The other entries are the same
    // objects in both blocks, and a change made to them through the copy would show in the
    // original.
    auto copy = block->CopyForMining();
    ASSERT_EQ(copy->GetTransactions().size(), 3u);
    EXPECT_NE(copy->GetTransactions()[0], block->Transactions[0]);  // its own coinbase
    EXPECT_EQ(*copy->GetTransactions()[0]->Serialize(), *block->Transactions[0]->Serialize());
    EXPECT_EQ(copy->GetTransactions()[1], block->Transactions[1]);  // the others shared
    EXPECT_EQ(copy->GetTransactions()[2], block->Transactions[2]);
    copy->GetTransactions()[0]->SetMessage(fields::TrimString16("changed"));
    EXPECT_EQ(block->Transactions[0]->GetMessage().value, "test coinbase");
    copy->SetNonce(99);
    // Without Fresh, a hash cached before the nonce changed could still be returned.
    copy->Fresh();
    EXPECT_NE(copy->Hash(), hash);
    EXPECT_EQ(block->Hash(), hash);
}

}  // namespace
}  // namespace tevrin::core::blocks
