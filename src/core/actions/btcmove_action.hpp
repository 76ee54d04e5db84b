// The bitcoin move (kind 7): brings one checked entry of the bitcoin-move log onto the chain, crediting
// satoshi and a coin subsidy to the origin address. Built by dispatch; applied by the carrying
// transaction on its task.
#pragma once

#include <tuple>

#include "core/actions/action_base.hpp"
#include "core/fields/bytes_n.hpp"
#include "core/fields/varuint.hpp"

namespace tevrin::core::actions {

struct Action_7_SatoshiGenesis final : ActionBase<Action_7_SatoshiGenesis, 7> {
    fields::VarUint4 TransferNo;
    fields::VarUint4 BitcoinBlockHeight;
    fields::VarUint5 BitcoinBlockTimestamp;     // Unix seconds
    fields::VarUint4 BitcoinEffectiveGenesis;   // bitcoins moved before this transfer
    fields::VarUint4 BitcoinQuantity;           // whole bitcoins
    fields::VarUint4 AdditionalTotalTvrAmount;  // whole coins
    fields::Bytes21 OriginAddress;
    fields::Bytes32 BitcoinTransferHash;

    static auto Fields(auto& self) {
        return std::tie(self.TransferNo, self.BitcoinBlockHeight, self.BitcoinBlockTimestamp,
                        self.BitcoinEffectiveGenesis, self.BitcoinQuantity, self.AdditionalTotalTvrAmount,
                        self.OriginAddress, self.BitcoinTransferHash);
    }
    [[nodiscard]] sys::Error WriteinChainState(interfaces::ChainStateOperation& state) override;
};

}  // namespace tevrin::core::actions
