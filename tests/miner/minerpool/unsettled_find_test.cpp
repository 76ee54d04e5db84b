#include "miner/minerpool/unsettled_find.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/sys/bytes.hpp"
#include "support/hex.hpp"

namespace tevrin::miner::minerpool {
namespace {

using core::sys::Bytes;
using core::sys::ToHex;
using tevrin::testing::Repeat;

UnsettledFind TwoAddressFind() {
    UnsettledFind find;
    find.height = 0x01020304;
    find.hash.bytes.fill(0xaa);
    find.foundAt = 0x0000000060000001;
    find.finder.bytes.fill(0x01);
    UnsettledWorth finder;
    finder.address.bytes.fill(0x01);
    finder.prevTransferBlockHeight = 7;
    finder.worth = 0x0102;
    UnsettledWorth idle;  // registered, reported nothing
    idle.address.bytes.fill(0x02);
    idle.prevTransferBlockHeight = 9;
    find.accounts = {finder, idle};
    return find;
}

TEST(UnsettledFind, RecordBytes) {
    Bytes bytes;
    ASSERT_FALSE(TwoAddressFind().SerializeTo(bytes));
    EXPECT_EQ(ToHex(bytes), "01020304" + Repeat("aa", 32) + "0000000060000001" + Repeat("01", 21) +
                                "00000002" + Repeat("01", 21) + "00000007" + "0002" +
                                "0102" +                                  // worth 258 in two bytes
                                Repeat("02", 21) + "00000009" + "0000");  // worth 0 in none
    UnsettledFind read;
    auto end = read.Parse(bytes, 0);
    ASSERT_TRUE(end.ok()) << end.error().text();
    EXPECT_EQ(*end, bytes.size());
    EXPECT_EQ(read, TwoAddressFind());
}

TEST(UnsettledFind, ListsRoundTripWithLargeWorths) {
    UnsettledFind big = TwoAddressFind();
    big.accounts[0].worth = mpz_class("123456789012345678901234567890123456789012345678901234567890");
    UnsettledFind lone = TwoAddressFind();
    lone.height = 5;
    lone.accounts.resize(1);
    for (const std::vector<UnsettledFind>& finds :
         {std::vector<UnsettledFind>{}, std::vector<UnsettledFind>{big, lone}}) {
        auto bytes = SerializeUnsettledFinds(finds);
        ASSERT_TRUE(bytes.ok()) << bytes.error().text();
        auto read = ParseUnsettledFinds(*bytes);
        ASSERT_TRUE(read.ok()) << read.error().text();
        EXPECT_EQ(*read, finds);
    }
}

TEST(UnsettledFind, DamagedListsAreRefused) {
    auto good = SerializeUnsettledFinds({TwoAddressFind()});
    ASSERT_TRUE(good.ok());
    Bytes huge_count = *good;
    huge_count[3] = 0xff;  // 255 finds in the bytes of one
    Bytes huge_accounts = *good;
    huge_accounts[4 + 68] = 0xff;  // 255 addresses in the bytes of two
    Bytes long_worth = *good;
    long_worth[4 + 69 + 25] = 0xff;  // a worth longer than what follows
    Bytes trailing = *good;
    trailing.push_back(0);
    const std::vector<Bytes> bad = {
        Bytes(good->begin(), good->begin() + 3),   // count cut
        Bytes(good->begin(), good->begin() + 40),  // head cut
        Bytes(good->begin(), good->end() - 1),     // last worth head cut
        Bytes(good->begin(), good->end() - 30),    // the last address gone
        huge_count,
        huge_accounts,
        long_worth,
        trailing,
    };
    for (size_t i = 0; i < bad.size(); ++i) EXPECT_FALSE(ParseUnsettledFinds(bad[i]).ok()) << i;
}

}  // namespace
}  // namespace tevrin::miner::minerpool
