// DiamondSmelt: the stored record of a mined diamond (name, number, containing block, miner, fee offer,
// nonce, message, average bid burn price, visual gene). Built by the diamond-create rule; kept by the
// block store and, as the newest diamond, by the chain state. A plain value; any thread.
#pragma once

#include <cstdint>
#include <tuple>

#include "core/fields/amount.hpp"
#include "core/fields/bytes_n.hpp"
#include "core/fields/varuint.hpp"
#include "core/stores/field_record.hpp"
#include "core/sys/bytes.hpp"
#include "core/sys/error.hpp"

namespace tevrin::core::stores {

inline constexpr int kApproxFeeOfferDigits = 4;  // decimal digits kept of the creating fee

struct DiamondSmelt : FieldRecord<DiamondSmelt> {
    fields::Bytes6 Diamond;   // the name
    fields::VarUint3 Number;  // serial number, from 1
    fields::VarUint5 ContainBlockHeight;
    fields::Bytes32 ContainBlockHash;
    fields::Bytes32 PrevContainBlockHash;  // the block the diamond was mined on
    fields::Bytes21 MinerAddress;          // receives the diamond
    fields::Amount ApproxFeeOffer;         // the creating fee, compressed
    fields::Bytes8 Nonce;
    fields::Bytes32 CustomMessage;
    fields::VarUint2 AverageBidBurnPrice;  // whole coins
    fields::Bytes10 VisualGene;

    static auto Fields(auto& self) {
        return std::tie(self.Diamond, self.Number, self.ContainBlockHeight, self.ContainBlockHash,
                        self.PrevContainBlockHash, self.MinerAddress, self.ApproxFeeOffer, self.Nonce,
                        self.CustomMessage, self.AverageBidBurnPrice, self.VisualGene);
    }

    // ApproxFeeOffer = the fee cut to at most 4 decimal digits, rounded up. Fails with the compression's
    // error ("bill.Unit too much long."), leaving the offer as it was.
    [[nodiscard]] sys::Error ParseApproxFeeOffer(const fields::Amount& fee);
};

}  // namespace tevrin::core::stores
