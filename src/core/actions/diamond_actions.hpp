// The diamond kinds: creation of a mined diamond (4), transfer of one diamond from the main address (5)
// and of a list of diamonds from a named, signing address (6). Built by dispatch, the diamond miner and
// the HTTP services; applied by the carrying transaction on its task. The attempt function may be
// replaced from any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <tuple>
#include <vector>

#include "core/actions/action_base.hpp"
#include "core/fields/bytes_n.hpp"
#include "core/fields/diamond_list.hpp"
#include "core/fields/varuint.hpp"
#include "core/interfaces/transaction.hpp"
#include "core/sys/bytes.hpp"
#include "core/sys/error.hpp"
#include "vexlo/diamond.hpp"

namespace tevrin::core::actions {

// Diamond numbers at which the rules change (each takes effect from the number after it).
inline constexpr uint32_t kCustomMessageAboveNumber = 20000;  // a custom message is carried
inline constexpr uint32_t kBurnFeesAboveNumber = 30000;       // 90% of the fee burns
inline constexpr uint32_t kFixedBidPriceUpToNumber = 40000;   // the bid price is no longer fixed
inline constexpr uint32_t kGeneBlockHashAboveNumber = 40000;  // the gene mixes in the pending block hash
inline constexpr uint32_t kGeneFeeAboveNumber = 41000;        // and the fee too

inline constexpr uint64_t kDiamondHeightInterval = 5;  // blocks: diamonds only at multiples of this height
inline constexpr uint16_t kFixedBidPrice = 10;         // whole coins

// The diamond attempt with which kind 4 checks a find: vexlo::Diamond unless replaced. Tests replace
// it because no test can afford to mine a real diamond. An empty function puts vexlo::Diamond back.
using DiamondAttemptFunction = std::function<vexlo::DiamondAttempt(
    uint32_t number, std::span<const uint8_t, vexlo::kHashSize> prev_block_hash,
    std::span<const uint8_t, vexlo::kDiamondNonceSize> nonce,
    std::span<const uint8_t, vexlo::kDiamondAddressSize> address, std::span<const uint8_t> custom_message)>;
void SetDiamondAttemptFunction(DiamondAttemptFunction attempt);

// The 10-byte visual gene of a mined diamond from its vexlo hash, its 16-character result text and
// the pending block hash (above kGeneBlockHashAboveNumber) and the transaction's fee (above
// kGeneFeeAboveNumber). Fails with "stuffhx and peddingblkhash length must 32" or "diamondstr length
// must 16".
[[nodiscard]] sys::Result<fields::Bytes10> calculateVisualGeneByDiamondStuffHash(
    const interfaces::Transaction& trs, uint32_t number, sys::ByteView stuff_hash, std::string_view result,
    sys::ByteView pending_block_hash);

struct Action_4_DiamondCreate final : ActionBase<Action_4_DiamondCreate, 4> {
    fields::Bytes6 Diamond;  // the name
    fields::VarUint3 Number;
    fields::Bytes32 PrevHash;
    fields::Bytes8 Nonce;
    fields::Bytes21 Address;        // the miner
    fields::Bytes32 CustomMessage;  // on the wire only when Number is above 20000

    bool IsBurning90PersentTxFees() const override { return Number.value > kBurnFeesAboveNumber; }
    // The 32 message bytes when they are carried, else empty.
    sys::Bytes GetRealCustomMessage() const;

    // The message follows only when the number (just read, on a parse) asks for it.
    static auto Fields(auto& self) {
        return fields::FieldSeq(
            self.Diamond, self.Number, self.PrevHash, self.Nonce, self.Address,
            fields::OnlyWhen([s = &self] { return s->HasCustomMessage(); }, std::tie(self.CustomMessage)));
    }
    [[nodiscard]] sys::Error WriteinChainState(interfaces::ChainStateOperation& state) override;

  private:
    bool HasCustomMessage() const { return Number.value > kCustomMessageAboveNumber; }
    // The checks a mined find must pass while the development switch is off.
    [[nodiscard]] sys::Error CheckMining(interfaces::ChainStateOperation& state,
                                         const interfaces::Transaction& trs, uint64_t height,
                                         const vexlo::DiamondAttempt& attempt) const;
};

struct Action_5_DiamondTransfer final : ActionBase<Action_5_DiamondTransfer, 5> {
    fields::Bytes6 Diamond;
    fields::Bytes21 ToAddress;

    static auto Fields(auto& self) { return std::tie(self.Diamond, self.ToAddress); }
    [[nodiscard]] sys::Error WriteinChainState(interfaces::ChainStateOperation& state) override;
};

struct Action_6_OutfeeQuantityDiamondTransfer final : ActionBase<Action_6_OutfeeQuantityDiamondTransfer, 6> {
    fields::Bytes21 FromAddress;
    fields::Bytes21 ToAddress;
    fields::DiamondListMaxLen200 DiamondList;

    static auto Fields(auto& self) { return std::tie(self.FromAddress, self.ToAddress, self.DiamondList); }
    std::vector<fields::Bytes21> RequestSignAddresses() const override { return {FromAddress}; }
    [[nodiscard]] sys::Error WriteinChainState(interfaces::ChainStateOperation& state) override;
};

}  // namespace tevrin::core::actions
