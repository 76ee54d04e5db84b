/*
 * Creates action objects from kind numbers and reads actions from a byte buffer. ParseAction reads
 * the kind, lets NewActionByKind pick the factory from a constant table, and hands the rest to the
 * new object, which parses its own body. Each step passes on the position behind what it read, so
 * the returned position is where a following action would start.
 */
#include "core/actions/dispatch.hpp"

#include <array>
#include <memory>

#include "core/actions/btcmove_action.hpp"
#include "core/actions/channel_actions.hpp"
#include "core/actions/diamond_actions.hpp"
#include "core/actions/exchange_action.hpp"
#include "core/actions/lending_actions.hpp"
#include "core/actions/lockbls_actions.hpp"
#include "core/actions/transfer_actions.hpp"
#include "core/fields/varuint.hpp"

namespace tevrin::core::actions {
namespace {

using Factory = interfaces::ActionPtr (*)();

// Every instance has the same signature whatever it creates, so plain function pointers to them
// fit in one table.
template <typename T>
interfaces::ActionPtr Make() {
    return std::make_unique<T>();
}

// Index: the kind number; slot 0 holds no kind.
constexpr std::array<Factory, kMaxKind + 1> kFactories = {
    nullptr,
    Make<Action_1_SimpleToTransfer>,
    Make<Action_2_OpenPaymentChannel>,
    Make<Action_3_ClosePaymentChannel>,
    Make<Action_4_DiamondCreate>,
    Make<Action_5_DiamondTransfer>,
    Make<Action_6_OutfeeQuantityDiamondTransfer>,
    Make<Action_7_SatoshiGenesis>,
    Make<Action_8_SimpleSatoshiTransfer>,
    Make<Action_9_LockblsCreate>,
    Make<Action_10_LockblsRelease>,
    Make<Action_11_FromToSatoshiTransfer>,
    Make<Action_12_ClosePaymentChannelBySetupAmount>,
    Make<Action_13_FromTransfer>,
    Make<Action_14_FromToTransfer>,
    Make<Action_15_DiamondsSystemLendingCreate>,
    Make<Action_16_DiamondsSystemLendingRansom>,
    Make<Action_17_BitcoinsSystemLendingCreate>,
    Make<Action_18_BitcoinsSystemLendingRansom>,
    Make<Action_19_UsersLendingCreate>,
    Make<Action_20_UsersLendingRansom>,
    Make<Action_21_ClosePaymentChannelBySetupOnlyLeftAmount>,
    Make<Action_22_UnilateralClosePaymentChannelByNothing>,
    Make<Action_23_UnilateralCloseOrRespondChallengePaymentChannelByRealtimeReconciliation>,
    Make<Action_24_UnilateralCloseOrRespondChallengePaymentChannelByChannelChainTransferBody>,
    Make<Action_25_PaymantChannelAndOnchainAtomicExchange>,
    Make<Action_26_UnilateralCloseOrRespondChallengePaymentChannelByChannelOnchainAtomicExchange>,
    Make<Action_27_ClosePaymentChannelByClaimDistribution>,
    Make<Action_28_FromSatoshiTransfer>,
};

}  // namespace

sys::Result<interfaces::ActionPtr> NewActionByKind(uint16_t kind) {
    // Must come before the table lookup: it keeps the index inside the array and excludes the null
    // slot 0. A new kind needs its entry at its own index and a raised kMaxKind; an entry left off
    // the end would be a null pointer that this test lets through.
    if (kind < kMinKind || kind > kMaxKind) return sys::Error::Format("Cannot find Action kind of %d", kind);
    return kFactories[kind]();
}

// The bounds test adds in 64 bits, so a position near the 32-bit limit cannot wrap and pass.
sys::Result<ParsedAction> ParseAction(sys::ByteView buf, uint32_t seek) {
    // At least one byte of body must follow the kind.
    if (uint64_t{seek} + kKindSize >= buf.size()) return sys::Error("[ParseAction] seek out of buf len.");
    fields::VarUint2 kind;
    TEVRIN_ASSIGN_OR_RETURN(seek, kind.Parse(buf, seek));
    TEVRIN_ASSIGN_OR_RETURN(interfaces::ActionPtr action, NewActionByKind(kind.value));
    // On a body error the half-read action is released by its smart pointer and only the error is
    // returned.
    TEVRIN_ASSIGN_OR_RETURN(seek, action->Parse(buf, seek));
    return ParsedAction{std::move(action), seek};
}

}  // namespace tevrin::core::actions
