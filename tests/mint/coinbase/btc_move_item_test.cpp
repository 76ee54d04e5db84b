// One bitcoin-move log line read into its entry.
#include "mint/coinbase/btc_move_item.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/hex.hpp"
#include "support/keys.hpp"

namespace tevrin::mint::coinbase {
namespace {

using tevrin::testing::Repeat;

TEST(BtcMoveItem, Lines) {
    const std::string address = tevrin::testing::TestAddress(1).ToReadable();
    const std::string hash = Repeat("0a", 32);
    // The second field carries two leading blanks, yet 700001 is expected below, so blanks before
    // a number must not make the line fail.
    const std::string good = "7,  700001,1600000000,12,3,31," + address + "," + hash;
    struct Case {
        std::string name;
        std::string line;
        bool ok;
    };
    // Each rejected line breaks the good one in a single way, except the empty one. The
    // seven-field line leaves out the 31, which moves the address into sixth place, and the short
    // hash has 31 bytes, or 62 digits, instead of 32.
    const std::vector<Case> cases = {
        {"good, blanks ignored", good, true},
        {"seven fields", "7,700001,1600000000,12,3," + address + "," + hash, false},
        {"bad address", "7,700001,1600000000,12,3,31,1abc," + hash, false},
        {"short hash", "7,700001,1600000000,12,3,31," + address + "," + Repeat("0a", 31), false},
        {"not a number", "x,700001,1600000000,12,3,31," + address + "," + hash, false},
        {"empty", "", false},
    };
    for (const Case& c : cases) {
        const auto entry = ParseSatoshiGenesisByItemString(c.line, 99);
        // The assertion ends the test on a mismatch, so the field checks below run just for lines
        // that were meant to parse and did.
        ASSERT_EQ(entry.has_value(), c.ok) << c.name;
        if (!entry) continue;
        EXPECT_EQ(entry->TransferNo.value, 7u);
        EXPECT_EQ(entry->BitcoinBlockHeight.value, 700001u);
        EXPECT_EQ(entry->BitcoinBlockTimestamp.value, 1600000000u);
        EXPECT_EQ(entry->BitcoinEffectiveGenesis.value, 12u);
        EXPECT_EQ(entry->BitcoinQuantity.value, 3u);
        EXPECT_EQ(entry->AdditionalTotalTvrAmount.value, 31u);
        EXPECT_EQ(entry->OriginAddress, tevrin::testing::TestAddress(1));
        EXPECT_EQ(entry->BitcoinTransferHash.ToHex(), hash);
    }
}

}  // namespace
}  // namespace tevrin::mint::coinbase
