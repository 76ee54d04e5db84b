/*
 * Derives the half checker from the serialized body, so every field counts toward it.
 */
#include "core/channel/prove_body.hpp"

#include "core/channel/digest.hpp"

namespace tevrin::core::channel {

fields::Bytes16 ChannelChainTransferProveBodyInfo::GetSignStuffHashHalfChecker() const {
    return Sha3Of(Serialize()).GetHalfChecker();
}

}  // namespace tevrin::core::channel
