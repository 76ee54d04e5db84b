/*
 * Carries out the on-chain payment of an atomic exchange after checking its signed evidence. All
 * tests come before the first write; then the exchange is stored under its hash checker and the
 * amount moves from the first listed signer to the receiver.
 */
#include "core/actions/exchange_action.hpp"

#include <optional>

#include "core/actions/balance_operations.hpp"
#include "core/stores/chaswap.hpp"

namespace tevrin::core::actions {

// The switch is tested before the carrying transaction. The evidence carries its own signatures.
sys::Error Action_25_PaymantChannelAndOnchainAtomicExchange::WriteinChainState(
    interfaces::ChainStateOperation& state) {
    TEVRIN_TRY(CheckDevelopmentSwitch());
    BelongTransaction();
    const channel::ChannelAmountAndOnChainAmountTransferEachOtherByAtomicExchange& evidence =
        ExchangeEvidence;
    const fields::Bytes16& checker = evidence.ChannelTranferProveBodyHashChecker;

    TEVRIN_ASSIGN_OR_RETURN(std::optional<stores::Chaswap> existing, state.Chaswap(checker));
    // An exchange is recorded once, used or not.
    if (existing) {
        return sys::Error::Format("ChannelTranferProveBodyHashChecker <%s> is existence.", checker.ToHex());
    }
    // Also guarantees that the list has the first entry from which the payment is taken below.
    if (evidence.OnchainTransferFromAndMustSignAddresses.size() < channel::kExchangeMinSigners) {
        return sys::Error("Address lenght error.");
    }
    if (!evidence.OnChainTranferAmount.IsPositive()) return sys::Error("Amount is not positive.");
    // Runs after the plain field tests and before anything is written.
    TEVRIN_TRY(evidence.CheckMustAddressAndSigns());

    stores::Chaswap record;
    record.IsBeUsed = false;
    record.AddressCount = evidence.AddressCount;
    record.OnchainTransferFromAndMustSignAddresses = evidence.OnchainTransferFromAndMustSignAddresses;
    // Once stored, this record is what makes a repetition of the same evidence fail at the
    // existence test above.
    TEVRIN_TRY(state.ChaswapCreate(checker, record));
    return DoSimpleTransferFromChainState(state, evidence.OnchainTransferFromAndMustSignAddresses.front(),
                                          evidence.OnChainTranferToAddress, evidence.OnChainTranferAmount);
}

}  // namespace tevrin::core::actions
