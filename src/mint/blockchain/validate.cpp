// ValidateTransaction and ValidateDiamondCreateAction: whether a transaction may enter the pool and
// whether a diamond-create action is the valid next diamond, tested against the current state on
// temporary layers that are dropped afterwards.
#include <string>

#include "core/actions/diamond_actions.hpp"
#include "core/genesis/genesis.hpp"
#include "core/sys/settings.hpp"
#include "mint/blockchain/block_chain.hpp"
#include "mint/blockchain/block_limits.hpp"
#include "vexlo/diamond.hpp"

namespace tevrin::mint::blockchain {

using core::fields::Bytes32;
using core::interfaces::BlockPtr;
using core::sys::Error;

// Tests run against one state, held by `state` for the whole call, and the last test is a trial:
// the transaction is written into a temporary layer, and the error of that write is the answer.
// The simpler checks come first, so a stored, future-dated or underpaid transaction is refused
// before its signatures are verified.
Error BlockChain::ValidateTransaction(const core::interfaces::TransactionPtr& trs,
                                      const std::function<void(core::interfaces::ChainState&)>& before) {
    const std::shared_ptr<chain::chainstatev2::ChainState> state = Published();
    core::interfaces::BlockStore* store = state->BlockStore();
    if (store == nullptr) return Error("Not find BlockStore object.");
    const std::string hash = trs->Hash().ToHex();
    TEVRIN_ASSIGN_OR_RETURN(bool stored, store->TransactionIsExist(trs->Hash()));
    if (stored) return Error::Format("tx %s is exist in blockchain.", hash);
    if (trs->GetTimestamp() > Now()) return Error::Format("tx %s timestamp cannot more than now.", hash);
    // A purity equal to the minimum passes, as does a timestamp equal to the present second above.
    if (trs->FeePurity() < MinimalFeePurity) {
        return Error::Format("tx %s handling fee is too low for miners to accept.", hash);
    }
    auto verified = trs->VerifyAllNeedSigns();
    // A verification that could not be carried out and one that found a bad signature are refused
    // alike.
    if (!verified.ok() || !*verified) return Error::Format("tx %s verify signature error", hash);
    TEVRIN_ASSIGN_OR_RETURN(BlockPtr latest, state->ReadLastestBlockHeadAndMeta());
    TEVRIN_ASSIGN_OR_RETURN(std::shared_ptr<chain::chainstatev2::ChainState> layer,
                            state->NewSubBranchTemporaryChainState());
    // Lets the caller change the layer before the transaction is tried on it; an empty function is
    // skipped.
    if (before) before(*layer);
    // Set after `before` has run, so the transaction is tried at the next height whatever that
    // call did: with the last block at 100, at 101.
    layer->SetPendingBlockHeight(latest->GetHeight() + 1);
    return trs->WriteinChainState(*layer);
}

// Compares the action with the latest diamond in the state, then computes the diamond again from
// the action's own fields, so the name it claims must be the one its nonce gives.
Error BlockChain::ValidateDiamondCreateAction(const core::interfaces::Action& action) {
    const auto* create = action.Kind() == core::actions::Action_4_DiamondCreate::kKind
                             ? dynamic_cast<const core::actions::Action_4_DiamondCreate*>(&action)
                             : nullptr;
    if (create == nullptr) return Error("its not Action_4_DiamondCreate Action.");
    // In development mode an action of the right kind passes with none of the checks below.
    if (core::sys::IsDevelopment()) return Error();

    const std::shared_ptr<chain::chainstatev2::ChainState> state = Published();
    TEVRIN_ASSIGN_OR_RETURN(std::optional<core::stores::DiamondSmelt> latest, state->ReadLastestDiamond());
    // The values for a chain without diamonds: the first one must have number 1 and name the
    // genesis block as its previous block.
    uint32_t latest_number = 0;
    Bytes32 latest_block = core::genesis::GetGenesisBlock()->Hash();
    if (latest) {
        latest_number = latest->Number.value;
        latest_block = latest->ContainBlockHash;
    }
    const uint32_t number = create->Number.value;
    if (number != latest_number + 1) return Error("Diamond number error.");
    // The previous hash is that of the block holding the latest diamond, not of the chain's last
    // block.
    if (create->PrevHash != latest_block) return Error("Diamond prev block hash error.");
    TEVRIN_ASSIGN_OR_RETURN(std::optional<core::stores::Diamond> owner, state->Diamond(create->Diamond));
    if (owner) return Error::Format("Diamond <%s> already exist.", create->Diamond.ToText());

    const core::sys::Bytes message = create->GetRealCustomMessage();
    const vexlo::DiamondAttempt attempt =
        vexlo::Diamond(number, create->PrevHash.bytes, create->Nonce.bytes, create->Address.bytes, message);
    const auto [name, is_diamond] = vexlo::IsDiamondHashResultString(attempt.result);
    if (!is_diamond) return Error::Format("String <%s> is not diamond.", attempt.result);
    if (name != create->Diamond.ToText()) {
        return Error::Format("Diamond need <%s> but got <%s>", create->Diamond.ToText(), name);
    }
    // Having the form of a diamond is not enough: the difficulty for this number is tested on both
    // hashes of the same attempt.
    if (!vexlo::CheckDiamondDifficulty(number, attempt.sha3, attempt.hash)) {
        return Error("Diamond difficulty not meet the requirements.");
    }
    return Error();
}

}  // namespace tevrin::mint::blockchain
