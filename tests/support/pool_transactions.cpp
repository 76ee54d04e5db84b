/*
 * Builds signed transactions from numbered test accounts. Each of the two public builders fills in
 * one action and hands it to a shared helper, which creates the transaction for the sender, sets
 * the fee, appends the action and signs. Accounts come from a cache shared by the whole process,
 * and a step that goes wrong is recorded as a failure of the running test, not returned to the
 * caller.
 */
#include "support/pool_transactions.hpp"

#include <gtest/gtest.h>

#include <map>
#include <mutex>

#include "core/actions/diamond_actions.hpp"
#include "core/actions/transfer_actions.hpp"
#include "support/keys.hpp"

namespace tevrin::testing {

using namespace tevrin::core;

// The reference outlives the lock because map nodes do not move on insertion and nothing is
// erased. TestAccount runs under the lock, so threads asking for the same number get one account.
const account::Account& CachedAccount(int i) {
    static std::mutex mu;
    static std::map<int, account::Account> made;
    std::lock_guard<std::mutex> lock(mu);
    auto it = made.find(i);
    if (it == made.end()) it = made.emplace(i, TestAccount(i)).first;
    return it->second;
}

// The numeral is stored high byte first: 1000 is 0x03E8 and becomes {3, 232}. Below 256 the high
// byte would be zero, which the check reports.
fields::Amount TwoByteFee(uint8_t unit, uint16_t numeral) {
    EXPECT_GE(numeral, 256) << "the numeral must take two bytes";
    fields::Amount fee;
    fee.Unit = unit;
    fee.Dist = 2;
    fee.Numeral = {static_cast<uint8_t>(numeral >> 8), static_cast<uint8_t>(numeral & 0xFF)};
    return fee;
}

namespace {

std::shared_ptr<transactions::Transaction_2_Simple> Signed(int from, interfaces::ActionPtr action,
                                                           const fields::Amount& fee, uint64_t timestamp) {
    const account::Account& account = CachedAccount(from);
    auto made = transactions::NewEmptyTransaction_2_Simple(account.Address.View(), timestamp);
    EXPECT_TRUE(made.ok());
    auto trs = *made;
    trs->SetFee(fee);
    // An error converts to true when set, so EXPECT_FALSE here means success is expected.
    EXPECT_FALSE(trs->AppendAction(std::move(action)));
    // Signing comes last so that the signature is made over the final fee and action. Only the
    // sender's key is supplied.
    EXPECT_FALSE(trs->FillNeedSigns({{account.Address, account.PrivateKey}}, {}));
    return trs;
}

}  // namespace

std::shared_ptr<transactions::Transaction_2_Simple> SignedTransfer(int from, int to, int64_t coins,
                                                                   const fields::Amount& fee,
                                                                   uint64_t timestamp) {
    auto action = std::make_unique<actions::Action_1_SimpleToTransfer>();
    action->ToAddress = CachedAccount(to).Address;
    action->Amount = fields::NewAmountByUnit248(coins);
    return Signed(from, std::move(action), fee, timestamp);
}

std::shared_ptr<transactions::Transaction_2_Simple> SignedDiamondCreate(int from, uint32_t number,
                                                                        std::string_view name, uint32_t nonce,
                                                                        const fields::Amount& fee,
                                                                        uint64_t timestamp) {
    auto action = std::make_unique<actions::Action_4_DiamondCreate>();
    action->Diamond =
        fields::Bytes6(sys::ByteView(reinterpret_cast<const uint8_t*>(name.data()), name.size()));
    action->Number.value = number;
    // The nonce goes big-endian into the last four of the eight bytes: 258 gives 0, 0, 0, 0, 0, 0,
    // 1, 2.
    action->Nonce.bytes = {0,
                           0,
                           0,
                           0,
                           static_cast<uint8_t>(nonce >> 24),
                           static_cast<uint8_t>(nonce >> 16),
                           static_cast<uint8_t>(nonce >> 8),
                           static_cast<uint8_t>(nonce)};
    action->Address = CachedAccount(from).Address;
    return Signed(from, std::move(action), fee, timestamp);
}

}  // namespace tevrin::testing
