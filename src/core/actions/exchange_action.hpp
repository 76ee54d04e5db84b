// The channel and on-chain atomic exchange (kind 25, development only): performs the on-chain payment of
// a fully signed exchange evidence and records the exchange for a later channel challenge. Built by
// dispatch; applied by the carrying transaction on its task.
#pragma once

#include <tuple>

#include "core/actions/action_base.hpp"
#include "core/channel/exchange_evidence.hpp"

namespace tevrin::core::actions {

struct Action_25_PaymantChannelAndOnchainAtomicExchange final
    : ActionBase<Action_25_PaymantChannelAndOnchainAtomicExchange, 25> {
    channel::ChannelAmountAndOnChainAmountTransferEachOtherByAtomicExchange ExchangeEvidence;

    static auto Fields(auto& self) { return std::tie(self.ExchangeEvidence); }
    [[nodiscard]] sys::Error WriteinChainState(interfaces::ChainStateOperation& state) override;
};

}  // namespace tevrin::core::actions
