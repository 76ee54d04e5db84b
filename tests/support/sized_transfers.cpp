/*
 * Builds signed transactions of an exact byte size by measuring small ones first: transfers with a
 * one-byte amount set the coarse size, and two-byte amounts add the last bytes. A separate step
 * replaces a fee until the transaction reports the wanted purity. Both rely on one helper that
 * turns an integer into an amount with the fewest bytes.
 */
#include "support/sized_transfers.hpp"

#include <gtest/gtest.h>

#include "core/actions/transfer_actions.hpp"
#include "core/transactions/fee_purity.hpp"

namespace tevrin::testing {

using core::fields::Amount;
using core::transactions::Transaction_2_Simple;

namespace {

// Puts the next higher byte in front on each pass, so the numeral ends up big-endian without
// leading zeros: 0x0101 gives two bytes and Dist 2, while 0 gives no bytes and Dist 0.
Amount AmountOf(uint8_t unit, uint64_t numeral) {
    Amount a;
    a.Unit = unit;
    for (; numeral != 0; numeral >>= 8) a.Numeral.insert(a.Numeral.begin(), static_cast<uint8_t>(numeral));
    a.Dist = static_cast<int8_t>(a.Numeral.size());
    return a;
}

// `count` transfers, the first `wide` of them with a two-byte amount.
std::shared_ptr<Transaction_2_Simple> Transfers(const core::account::Account& from,
                                                const core::fields::Bytes21& to, size_t count, size_t wide,
                                                uint64_t timestamp) {
    auto trs = core::transactions::NewEmptyTransaction_2_Simple(from.Address.View(), timestamp).value();
    trs->SetFee(AmountOf(244, 1));
    for (size_t i = 0; i < count; ++i) {
        auto action = std::make_unique<core::actions::Action_1_SimpleToTransfer>();
        action->ToAddress = to;
        action->Amount = AmountOf(240, i < wide ? 0x0101 : 1);
        EXPECT_FALSE(trs->AppendAction(std::move(action)));
    }
    EXPECT_FALSE(trs->FillNeedSigns({{from.Address, from.PrivateKey}}, {}));
    return trs;
}

}  // namespace

std::shared_ptr<Transaction_2_Simple> TransferOfSize(const core::account::Account& from,
                                                     const core::fields::Bytes21& to, uint32_t size,
                                                     uint64_t timestamp) {
    const uint32_t one = Transfers(from, to, 1, 0, timestamp)->Size();
    const uint32_t step = Transfers(from, to, 2, 0, timestamp)->Size() - one;  // bytes of one transfer
    const uint32_t base = one - step;
    if (size < base + step) {
        ADD_FAILURE() << "no transfer of " << size << " bytes";
        return nullptr;
    }
    const size_t count = (size - base) / step;
    // Each wide transfer adds one byte. With a base of 100 and a step of 30, size 162 gives two
    // transfers, both wide; size 165 leaves 5 bytes for two transfers and fails.
    const size_t wide = (size - base) % step;
    if (wide > count) {
        ADD_FAILURE() << "no transfer of " << size << " bytes";
        return nullptr;
    }
    auto trs = Transfers(from, to, count, wide, timestamp);
    EXPECT_EQ(trs->Size(), size);
    return trs;
}

void SetFeeOfPurity(Transaction_2_Simple& trs, uint64_t purity) {
    // The fee's length can change the size, and the size the fee: settle it in a few rounds.
    for (int round = 0; round < 3; ++round) {
        // At least 1, since a small transaction would otherwise divide to 0 and get a zero fee.
        const uint64_t divisor = std::max<uint64_t>(trs.Size() / core::transactions::kFeePuritySizeStep, 1);
        trs.SetFee(AmountOf(core::transactions::kFeePurityUnit, purity * divisor));
        if (trs.FeePurity() == purity) return;
    }
    ADD_FAILURE() << "no fee gives purity " << purity << " at " << trs.Size() << " bytes";
}

}  // namespace tevrin::testing
