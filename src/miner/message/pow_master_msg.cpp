/*
 * Writes and reads a mining record of fixed size: three small fields, then a block's head and meta
 * without its transactions. No length is sent with it, so both directions check the size
 * themselves.
 */
#include "miner/message/pow_master_msg.hpp"

#include "core/blocks/block_v1.hpp"
#include "core/blocks/parse_block.hpp"

namespace tevrin::miner::message {

using core::sys::Bytes;
using core::sys::Error;
using core::sys::Result;

Result<Bytes> PowMasterMsg::Serialize() const {
    if (!BlockHeadMeta) return Error("PowMasterMsg has no block head and meta");
    Bytes out;
    out.reserve(kPowMasterMsgSize);
    Status.SerializeTo(out);
    CoinbaseMsgNum.SerializeTo(out);
    NonceBytes.SerializeTo(out);
    TEVRIN_ASSIGN_OR_RETURN(const Bytes head_meta, BlockHeadMeta->SerializeExcludeTransactions());
    // The three fields take 1, 4 and 4 bytes, which leaves 89 of the 98; any other size would
    // shift whatever follows on the connection.
    if (head_meta.size() != core::blocks::kBlockHeadAndMetaSize)
        return Error::Format("block head and meta size %d, must be %d", head_meta.size(),
                             core::blocks::kBlockHeadAndMetaSize);
    out.insert(out.end(), head_meta.begin(), head_meta.end());
    return out;
}

Result<uint32_t> PowMasterMsg::Parse(core::sys::ByteView buf, uint32_t seek) {
    // The position is tested first so that the subtraction cannot wrap.
    if (seek > buf.size() || buf.size() - seek < kPowMasterMsgSize) return Error("size error.");
    TEVRIN_ASSIGN_OR_RETURN(seek, Status.Parse(buf, seek));
    TEVRIN_ASSIGN_OR_RETURN(seek, CoinbaseMsgNum.Parse(buf, seek));
    TEVRIN_ASSIGN_OR_RETURN(seek, NonceBytes.Parse(buf, seek));
    TEVRIN_ASSIGN_OR_RETURN(core::blocks::ParsedBlock parsed,
                            core::blocks::ParseExcludeTransactions(buf, seek));
    // Set only once the head has parsed; after an error the earlier fields may already hold new
    // values.
    BlockHeadMeta = std::move(parsed.first);
    return parsed.second;
}

}  // namespace tevrin::miner::message
