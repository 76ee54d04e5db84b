/*
 * Writes and reads the status fields in one fixed order, 32 + 1 + 1 + 2 + 2 + 8 + 32 = 78 bytes
 * with no tags between them, so Serialize and Parse must change together. Parse takes whatever
 * tuple arrives; judging it is a separate step, IsCompatible, to be called after a successful
 * Parse.
 */
#include "node/handler/handshake_status_data.hpp"

#include "core/fields/varuint.hpp"

namespace tevrin::node::handler {

using core::fields::VarUint1;
using core::fields::VarUint2;
using core::fields::VarUint8;

core::sys::Bytes HandShakeStatusData::Serialize() const {
    core::sys::Bytes out;
    out.reserve(kSize);
    GenesisBlockHash.SerializeTo(out);
    VarUint1(BlockVersion).SerializeTo(out);
    VarUint1(TransactionType).SerializeTo(out);
    VarUint2(ActionKind).SerializeTo(out);
    VarUint2(RepairNum).SerializeTo(out);
    VarUint8(LastestBlockHeight).SerializeTo(out);
    LastestBlockHash.SerializeTo(out);
    return out;
}

core::sys::Result<uint32_t> HandShakeStatusData::Parse(core::sys::ByteView buf, uint32_t seek) {
    VarUint1 block_version, transaction_type;
    VarUint2 action_kind, repair_num;
    VarUint8 height;
    TEVRIN_ASSIGN_OR_RETURN(seek, GenesisBlockHash.Parse(buf, seek));
    TEVRIN_ASSIGN_OR_RETURN(seek, block_version.Parse(buf, seek));
    TEVRIN_ASSIGN_OR_RETURN(seek, transaction_type.Parse(buf, seek));
    TEVRIN_ASSIGN_OR_RETURN(seek, action_kind.Parse(buf, seek));
    TEVRIN_ASSIGN_OR_RETURN(seek, repair_num.Parse(buf, seek));
    TEVRIN_ASSIGN_OR_RETURN(seek, height.Parse(buf, seek));
    TEVRIN_ASSIGN_OR_RETURN(seek, LastestBlockHash.Parse(buf, seek));
    // The numbers are stored once the whole message has parsed. The genesis hash is written
    // directly above, so after an error the object may be half changed.
    BlockVersion = block_version.value;
    TransactionType = transaction_type.value;
    ActionKind = action_kind.value;
    RepairNum = repair_num.value;
    LastestBlockHeight = height.value;
    return seek;
}

bool HandShakeStatusData::IsCompatible() const {
    if (BlockVersion > kCompatibleBlockVersion || TransactionType > kCompatibleTransactionType ||
        ActionKind > kCompatibleActionKind) {
        return false;
    }
    // The repair number counts only when the other three match: against 1/2/12 repair 1, 1/2/12
    // repair 2 is refused, while 1/2/11 repair 9 passes.
    const bool own_tuple = BlockVersion == kCompatibleBlockVersion &&
                           TransactionType == kCompatibleTransactionType &&
                           ActionKind == kCompatibleActionKind;
    return !(own_tuple && RepairNum > kCompatibleRepairNum);
}

}  // namespace tevrin::node::handler
