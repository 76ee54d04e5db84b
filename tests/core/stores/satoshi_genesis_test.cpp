// The bitcoin-move log pages: back-to-back binary entries and the eight-field text lines, all or none.
#include "core/stores/satoshi_genesis.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/account/account.hpp"
#include "support/hex.hpp"

namespace tevrin::core::stores {
namespace {

using sys::Bytes;
using testing::Hex;
using testing::NoSpaces;
using testing::Repeat;

// Builds a record whose fields hold different values, so a swapped or shifted field changes the
// output. The height 0x0a0b0c0d and the time 0x0102030405 have a different value in each byte,
// which also pins byte order and the five-byte width of the time.
SatoshiGenesis Entry(uint32_t number) {
    SatoshiGenesis g;
    g.TransferNo = number;
    g.BitcoinBlockHeight = 0x0a0b0c0d;
    g.BitcoinBlockTimestamp = 0x0102030405;
    g.BitcoinEffectiveGenesis = 2;
    g.BitcoinQuantity = 3;
    g.AdditionalTotalTvrAmount = 0x01000000;
    g.OriginAddress = account::CreateAccountByPassword("move-origin").Address;
    g.BitcoinTransferHash = fields::Bytes32(Hex(Repeat("d1", 31) + "0f"));
    return g;
}

// Compares entries by their serialized bytes, so one string check covers the fields of a whole
// list; an empty list is expected to give an empty string.
std::string HexOf(const std::vector<SatoshiGenesis>& entries) {
    return sys::ToHex(SatoshiGenesisPageSerialize(entries));
}

TEST(SatoshiGenesisPage, BinaryPagesReadUntilAnEntryIsCut) {
    const std::vector<SatoshiGenesis> two = {Entry(1), Entry(2)};
    const Bytes page = SatoshiGenesisPageSerialize(two);
    // An entry takes 78 bytes and the page has no count or separator, so two entries make 156.
    ASSERT_EQ(page.size(), 156u);
    // The second entry starts at byte 78 with its four-byte TransferNo, high byte first.
    EXPECT_EQ(sys::ToHex(Bytes(page.begin() + 78, page.begin() + 82)), "00000002");

    Bytes stray = page;
    stray.insert(stray.end(), 10, 0x77);
    struct Case {
        std::string name;
        Bytes buf;
        uint32_t seek;
        size_t want;
    };
    // Reading stops without an error once fewer than 78 bytes remain. The stray buffer has 166
    // bytes: from 0 it gives two entries and leaves 10, from 78 it gives one and leaves the same
    // 10.
    const std::vector<Case> cases = {
        {"two entries and 10 stray bytes", stray, 0, 2},
        {"from the second entry on", stray, 78, 1},
        {"seek past the end", page, 200, 0},
        {"empty", {}, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto got = SatoshiGenesisPageParse(c.buf, c.seek);
        ASSERT_EQ(got.size(), c.want);
        // A seek of 200 lies past the 156-byte page, so the expected slice may be formed only when
        // something was read.
        if (!got.empty()) {
            EXPECT_EQ(HexOf(got),
                      sys::ToHex(Bytes(c.buf.begin() + c.seek, c.buf.begin() + c.seek + 78 * c.want)));
        }
    }
}

TEST(SatoshiGenesisPage, ShownLines) {
    const SatoshiGenesis e = Entry(7);
    const std::string addr = e.OriginAddress.ToReadable();
    const std::string hash = Repeat("d1", 31) + "0f";
    // The integers set in Entry appear in decimal: 0x0a0b0c0d is 168496141, 0x0102030405 is
    // 4328719365 and 0x01000000 is 16777216.
    const std::string line = "7,168496141,4328719365,2,3,16777216," + addr + "," + hash;
    ASSERT_EQ(SatoshiGenesisPageSerializeForShow({e}), std::vector<std::string>{line});

    struct Case {
        std::string name;
        std::vector<std::string> lines;
        std::string want;  // hex of the entries read
    };
    const std::string good = HexOf({e});
    // A number that fits 64 bits is cut to its field, not refused: -1 becomes ffffffff, 4294967297
    // (2^32 + 1) becomes 00000001 and 1099511627777 (2^40 + 1) becomes 0000000001. These fill the
    // first 4 + 4 + 5 = 13 bytes, hence substr(26) for the unchanged rest.
    const std::vector<Case> cases = {
        {"a shown line reads back", {line}, good},
        {"spaces anywhere are removed",
         {" 7, 168496141 ,4328719365,2,3,1677 7216, " + addr + " , " + hash},
         good},
        {"upper-case hash", {"7,168496141,4328719365,2,3,16777216," + addr + ",D1" + hash.substr(2)}, good},
        {"numbers keep their low bytes",
         {"-1,4294967297,1099511627777,2,3,16777216," + addr + "," + hash},
         "ffffffff 00000001 0000000001" + good.substr(26)},
        {"two good lines and one of seven fields",
         {line, line, "7,168496141,4328719365,2,3," + addr + "," + hash},
         ""},
        {"nine fields", {line + ",1"}, ""},
        {"a number that is not decimal", {"7,0x10,4328719365,2,3,16777216," + addr + "," + hash}, ""},
        {"an empty number", {"7,,4328719365,2,3,16777216," + addr + "," + hash}, ""},
        {"a number past 64 bits",
         {"7,99999999999999999999,4328719365,2,3,16777216," + addr + "," + hash},
         ""},
        {"an unreadable address", {"7,168496141,4328719365,2,3,16777216,1BadAddress," + hash}, ""},
        {"a hash of 31 bytes", {"7,168496141,4328719365,2,3,16777216," + addr + "," + hash.substr(2)}, ""},
        {"a hash that is not hex",
         {"7,168496141,4328719365,2,3,16777216," + addr + ",zz" + hash.substr(2)},
         ""},
        {"no lines", {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HexOf(SatoshiGenesisPageParseForShow(c.lines)), NoSpaces(c.want));
    }
}

}  // namespace
}  // namespace tevrin::core::stores
