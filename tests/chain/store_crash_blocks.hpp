// The blocks of the block-store crash test, shared by the writing child and the checking test so that
// the check knows what each height must hold. Deterministic in the height.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "core/blocks/block_v1.hpp"
#include "core/fields/amount.hpp"
#include "core/stores/diamond_smelt.hpp"
#include "support/block_builder.hpp"
#include "support/keys.hpp"

namespace tevrin::testing {

inline constexpr uint64_t kCrashMaxHeight = 100000;    // the child stops here if never killed
inline constexpr uint64_t kCrashDiamondEvery = 5;      // blocks
inline constexpr int64_t kCrashPartFileLimit = 20000;  // bytes: small, so part files change often
inline constexpr uint64_t kCrashMaxBatch = 8;          // blocks the writer commits together, at most

// Height h holds a coinbase and h % 4 transfers.
inline std::shared_ptr<core::blocks::Block_v1> CrashTestBlock(uint64_t height,
                                                              const core::fields::Bytes32& prev) {
    std::vector<core::interfaces::TransactionPtr> list{
        MakeCoinbase(TestAddress(static_cast<int>(height % 3)))};
    for (uint64_t i = 0; i < height % 4; ++i) {
        list.push_back(MakeTransfer(TestAccount(1), TestAddress(2),
                                    core::fields::NewAmountByUnit248(static_cast<int64_t>(height)),
                                    core::fields::NewAmountByUnit248(1), kTestTimestamp + height * 4 + i));
    }
    return MakeBlock(height, std::move(list), prev, kTestTimestamp + height);
}

// Every fifth height records diamond number height / 5.
inline std::optional<core::stores::DiamondSmelt> CrashTestDiamond(uint64_t height) {
    if (height % kCrashDiamondEvery != 0) return std::nullopt;
    core::stores::DiamondSmelt d;
    const uint32_t number = static_cast<uint32_t>(height / kCrashDiamondEvery);
    for (int i = 0; i < 6; ++i) d.Diamond.bytes[5 - i] = static_cast<uint8_t>('A' + (number >> (4 * i)) % 16);
    d.Number = number;
    d.ContainBlockHeight = height;
    return d;
}

}  // namespace tevrin::testing
