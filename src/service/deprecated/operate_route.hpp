// The operate routes of the older HTTP interface: "/operate" takes a binary command as the raw body and
// "/operatehex" the same as hexadecimal text; a command is a 4-byte big-endian opcode and its payload.
// The one command (opcode 1) submits a serialised transaction to the pool. Called by the service's
// routes on the serving threads; the pool guards itself.
#pragma once

#include <cstdint>
#include <string>

#include "core/sys/bytes.hpp"
#include "service/deprecated/actions.hpp"

namespace tevrin::service::deprecated {

inline constexpr uint32_t kOpcodeAddTx = 1;
inline constexpr size_t kOpcodeSize = 4;  // bytes

// The reply body to a command given as bytes.
std::string routeOperateRequest(const ApiContext& ctx, core::sys::ByteView body);
// The reply body to a command given as hexadecimal text.
std::string routeOperateHexRequest(const ApiContext& ctx, core::sys::ByteView body);

// Parses the transaction at the start of the payload (later bytes are ignored) and adds it to the pool.
std::string addTxToPool(const ApiContext& ctx, core::sys::ByteView payload);

}  // namespace tevrin::service::deprecated
