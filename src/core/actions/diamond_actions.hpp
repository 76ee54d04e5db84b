// The diamond kinds: creation of a mined diamond (4), transfer of one diamond from the main address (5)
// and of a list of diamonds from a named, signing address (6). Built by dispatch, the diamond miner and
// the HTTP services; applied by the carrying transaction on its task.
#pragma once

#include <cstdint>
#include <tuple>
#include <vector>

#include "core/actions/action_base.hpp"
#include "core/fields/bytes_n.hpp"
#include "core/fields/diamond_list.hpp"
#include "core/fields/varuint.hpp"

namespace tevrin::core::actions {

inline constexpr uint32_t kCustomMessageAboveNumber =
    20000;                                               // diamond number after which a message is carried
inline constexpr uint32_t kBurnFeesAboveNumber = 30000;  // diamond number after which 90% of fees burn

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

    uint32_t BodySize() const;
    [[nodiscard]] sys::Error SerializeBodyTo(sys::Bytes& out) const;
    [[nodiscard]] sys::Result<uint32_t> ParseBody(sys::ByteView buf, uint32_t seek);
    [[nodiscard]] sys::Error WriteinChainState(interfaces::ChainStateOperation& state) override;

  private:
    bool HasCustomMessage() const { return Number.value > kCustomMessageAboveNumber; }
    static auto FixedFields(auto& self) {
        return std::tie(self.Diamond, self.Number, self.PrevHash, self.Nonce, self.Address);
    }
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
