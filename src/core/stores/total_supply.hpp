// TotalSupply: the supply statistics of one chain state, 32 double slots each with an in-memory change
// mark, stored as 257 bytes. The rules read it from the chain state, change slots and hand it back; the
// HTTP services render it. A plain value; any thread (one owner at a time).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "core/sys/bytes.hpp"
#include "core/sys/error.hpp"

namespace tevrin::core::stores {

class TotalSupply {
  public:
    static constexpr size_t kSlotCount = 32;                         // slots
    static constexpr uint32_t kSerializedSize = 1 + 8 * kSlotCount;  // bytes

    // Slots, named by the keys under which the services show them.
    static constexpr size_t kMintedDiamond = 0;                   // diamonds; Set, not added
    static constexpr size_t kTransferredBitcoin = 1;              // bitcoins
    static constexpr size_t kBlockReward = 2;                     // coins
    static constexpr size_t kChannelInterest = 3;                 // coins
    static constexpr size_t kBtcmoveSubsidy = 4;                  // coins
    static constexpr size_t kLocatedInChannel = 5;                // coins
    static constexpr size_t kLocatedSatoshiInChannel = 6;         // satoshi; not shown
    static constexpr size_t kChannelOfOpening = 7;                // channels
    static constexpr size_t kBurnedFee = 8;                       // coins
    static constexpr size_t kSyslendDiamondInPledge = 9;          // diamonds
    static constexpr size_t kSyslendDiamondLoanTvrCount = 10;     // coins
    static constexpr size_t kSyslendDiamondRepayTvrCount = 11;    // coins
    static constexpr size_t kSyslendBitcoinInPledge = 12;         // portions
    static constexpr size_t kSyslendBitcoinBurningInterest = 13;  // coins
    static constexpr size_t kSyslendBitcoinLoanTvrCount = 14;     // coins
    static constexpr size_t kSyslendBitcoinRepayTvrCount = 15;    // coins
    static constexpr size_t kUsrlendMortgageDiamondCount = 16;    // diamonds
    static constexpr size_t kUsrlendMortgageBitcoinCount = 17;    // satoshi
    static constexpr size_t kUsrlendLoanTvrCount = 18;            // coins
    static constexpr size_t kUsrlendBurningInterest = 19;         // coins

    // The slot's value when its mark is set, else 0.
    double Get(size_t slot) const;
    // Marks the slot and sets its value.
    void Set(size_t slot, double value);
    // Marks the slot and adds to (or subtracts from) its value.
    void DoAdd(size_t slot, double value);
    void DoSub(size_t slot, double value);
    bool IsMarked(size_t slot) const;
    TotalSupply Clone() const { return *this; }

    // The count byte 32 and every slot as its IEEE-754 bit pattern, big-endian.
    sys::Bytes Serialize() const;
    // Resets every slot, then reads the count and that many slots, each marked; gives seek + 1 + 8 × count.
    // Fails with "buf too short" when no byte is at seek, and likewise on a count above 32 or a buffer
    // that ends inside the slots.
    [[nodiscard]] sys::Result<uint32_t> Parse(sys::ByteView buf, uint32_t seek);

  private:
    std::array<double, kSlotCount> slots_{};
    std::array<bool, kSlotCount> marks_{};
};

// 32 slots of 0.0, all unmarked.
TotalSupply NewTotalSupplyStoreData();

}  // namespace tevrin::core::stores
