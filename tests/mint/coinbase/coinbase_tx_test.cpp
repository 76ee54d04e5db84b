// New coinbases for block templates and the miners' changes of a block's coinbase.
#include "mint/coinbase/coinbase_tx.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/account/address.hpp"
#include "core/genesis/network.hpp"
#include "support/block_builder.hpp"
#include "support/hex.hpp"

namespace tevrin::mint::coinbase {
namespace {

using core::sys::Bytes;
using tevrin::testing::Hex;
using tevrin::testing::Repeat;

TEST(CoinbaseTx, CreateForHeight) {
    const auto placeholder = core::account::CheckReadableAddress(core::genesis::kCoinbasePlaceholderAddress);
    ASSERT_TRUE(placeholder.ok());
    struct Case {
        uint64_t height;
        uint8_t coins;
    };
    // The heights sample the reward schedule: the first block, the starts of the 2-coin steps, one
    // height inside the 8-coin stretch and one far up where a single coin is paid again.
    for (const Case& c : std::vector<Case>{{1, 1}, {200000, 2}, {600000, 8}, {6600000, 1}}) {
        auto cb = CreateCoinbaseTx(c.height);
        const Bytes bytes = *cb->Serialize();
        // Type, address, one-byte reward, 16 spaces, extension 1, zero nonce, no witnesses: 74 + 1 bytes.
        EXPECT_EQ(core::sys::ToHex(bytes), "00" + placeholder->ToHex() + "f801" +
                                               fmt::format("{:02x}", c.coins) + Repeat("20", 16) + "01" +
                                               Repeat("00", 32) + "00")
            << c.height;
        // Size must agree with the serialized length: 1 + 21 + 3 + 16 + 1 + 32 + 1 = 75.
        EXPECT_EQ(cb->Size(), 75u);
    }
}

TEST(CoinbaseTx, MessageForMiner) {
    struct Case {
        std::string name;
        std::string message;
        uint32_t number;
        std::string want;  // hex of the 16 message bytes as written
    };
    const std::vector<Case> cases = {
        {"16 spaces, number 1", std::string(16, ' '), 1, Repeat("20", 12) + "00000001"},
        {"short message is zero filled", "abc", 0x01020304, "616263" + Repeat("00", 9) + "01020304"},
        {"full message keeps its first 12 bytes", "0123456789abcdef", 0xA0B0C0D0,
         core::sys::ToHex(core::sys::AsBytes("0123456789ab")) + "a0b0c0d0"},
        {"empty message", "", 0, Repeat("00", 16)},
    };
    // The message is written first and the miner's number second, because the number takes over
    // the last four of the 16 bytes, highest byte first. For "abc" that leaves 616263, nine zero
    // bytes and 01020304. In the opposite order a full message would cover the number again.
    for (const Case& c : cases) {
        auto cb = CreateCoinbaseTx(1);
        auto block = tevrin::testing::MakeBlock(1, {cb});
        UpdateBlockCoinbaseMessage(*block, c.message);
        UpdateBlockCoinbaseMessageForMiner(*block, c.number);
        // The changes are made through the block but read from cb, so the block has to share this
        // transaction object.
        const Bytes bytes = *cb->Serialize();
        // The message starts at byte 25, after one type byte, the 21-byte address and three reward
        // bytes, f8 01 and the coin count.
        const size_t message_at = 1 + 21 + 3;
        EXPECT_EQ(core::sys::ToHex(core::sys::ByteView(bytes).subspan(message_at, 16)), c.want) << c.name;
    }
}

TEST(CoinbaseTx, BlockAddress) {
    auto cb = CreateCoinbaseTx(5);
    auto block = tevrin::testing::MakeBlock(5, {cb});
    const core::fields::Bytes21 address(Hex("00" + Repeat("42", 20)));
    UpdateBlockCoinbaseAddress(*block, address);
    EXPECT_EQ(block->GetTransactions()[0]->GetAddress(), address);
}

}  // namespace
}  // namespace tevrin::mint::coinbase
