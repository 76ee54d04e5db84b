/*
 * Builds the coinbase with a placeholder address and a blank message, then lets callers overwrite
 * both in place. The block variants reach the coinbase through one helper, which takes the first
 * transaction and stops the program when there is none. The miner number is written over the
 * message already there, so a text message has to be set before it.
 */
#include "mint/coinbase/coinbase_tx.hpp"

#include <algorithm>
#include <array>

#include "core/account/address.hpp"
#include "core/fields/amount.hpp"
#include "core/genesis/network.hpp"
#include "core/sys/output.hpp"
#include "mint/coinbase/reward_schedule.hpp"

namespace tevrin::mint::coinbase {
namespace {

using core::transactions::Transaction_0_Coinbase;

constexpr uint8_t kExtendVersion = 1;

// The address is parsed on the first call and kept for later ones; a constant that does not parse
// stops the program.
core::fields::Bytes21 PlaceholderAddress() {
    static const core::fields::Bytes21 address = [] {
        auto parsed = core::account::CheckReadableAddress(core::genesis::kCoinbasePlaceholderAddress);
        if (!parsed.ok())
            core::sys::Fatal("the coinbase placeholder address does not read: " + parsed.error().text());
        return *parsed;
    }();
    return address;
}

core::interfaces::Transaction& FirstTransaction(core::interfaces::Block& block) {
    if (block.GetTransactions().empty()) core::sys::Fatal("block has no coinbase transaction");
    return *block.GetTransactions().front();
}

}  // namespace

std::shared_ptr<Transaction_0_Coinbase> CreateCoinbaseTx(uint64_t height) {
    auto coinbase = std::make_shared<Transaction_0_Coinbase>();
    coinbase->Address = PlaceholderAddress();
    coinbase->Reward.Unit = core::fields::kCoinUnit;
    coinbase->Reward.Dist = 1;
    // The schedule's result fits the single byte: height 650000 gives 8.
    coinbase->Reward.Numeral = {BlockCoinBaseRewardNumber(height)};
    coinbase->Message = core::fields::TrimString16(std::string(core::fields::TrimString16::kSize, ' '));
    coinbase->ExtendDataVersion = kExtendVersion;
    coinbase->MinerNonce = core::fields::Bytes32{};
    coinbase->WitnessCount = 0;
    return coinbase;
}

void UpdateBlockCoinbaseAddress(core::interfaces::Block& block, const core::fields::Bytes21& address) {
    FirstTransaction(block).SetAddress(address);
}

void UpdateBlockCoinbaseMessage(core::interfaces::Block& block, std::string_view message) {
    FirstTransaction(block).SetMessage(core::fields::TrimString16(message));
}

// Bytes 0 to 11 of the current message are kept and the last four are replaced. A message shorter
// than 16 bytes is filled up with zero bytes.
void UpdateCoinbaseMessageForMiner(core::interfaces::Transaction& coinbase, uint32_t number) {
    std::array<char, core::fields::TrimString16::kSize> bytes{};
    const std::string current = coinbase.GetMessage().value;
    std::copy_n(current.begin(), std::min(current.size(), bytes.size()), bytes.begin());
    // The shifts run 24, 16, 8, 0, so 0x01020304 is stored as 01 02 03 04.
    for (size_t i = 0; i < 4; ++i) bytes[kMinerNumberOffset + i] = static_cast<char>(number >> (8 * (3 - i)));
    coinbase.SetMessage(core::fields::TrimString16(std::string_view(bytes.data(), bytes.size())));
}

void UpdateBlockCoinbaseMessageForMiner(core::interfaces::Block& block, uint32_t number) {
    UpdateCoinbaseMessageForMiner(FirstTransaction(block), number);
}

}  // namespace tevrin::mint::coinbase
