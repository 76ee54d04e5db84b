/*
 * Turns the body of an operate request into a pool submission and answers with text. The
 * hexadecimal route decodes its body and then joins the binary route, which splits off the opcode
 * and hands the remaining bytes to addTxToPool. Failures come back as plain sentences, while an
 * accepted transaction gives a small JSON object.
 */
#include "service/deprecated/operate_route.hpp"

#include <string_view>

#include "core/interfaces/tx_pool.hpp"
#include "core/sys/sprintf.hpp"
#include "core/transactions/dispatch.hpp"

namespace tevrin::service::deprecated {

std::string routeOperateRequest(const ApiContext& ctx, core::sys::ByteView body) {
    // This guards the four byte reads and the subspan below. A body of exactly four bytes passes
    // with an empty payload.
    if (body.size() < kOpcodeSize) return "body length less than 4";
    const uint32_t opcode =
        (uint32_t{body[0]} << 24) | (uint32_t{body[1]} << 16) | (uint32_t{body[2]} << 8) | uint32_t{body[3]};
    const core::sys::ByteView payload = body.subspan(kOpcodeSize);
    if (opcode == kOpcodeAddTx) return addTxToPool(ctx, payload);
    return core::sys::Sprintf("not find opcode %d", opcode);
}

std::string routeOperateHexRequest(const ApiContext& ctx, core::sys::ByteView body) {
    core::sys::Bytes decoded;
    const std::string_view text(reinterpret_cast<const char*>(body.data()), body.size());
    if (!core::sys::FromHex(text, decoded)) return "body hex format error";
    return routeOperateRequest(ctx, decoded);
}

std::string addTxToPool(const ApiContext& ctx, core::sys::ByteView payload) {
    auto parsed = core::transactions::ParseTransaction(payload, 0);
    if (!parsed.ok()) return "Transaction format error:\n" + parsed.error().text();
    const core::interfaces::TransactionPtr& trs = parsed->first;
    // The pool is checked after parsing, so a malformed transaction is reported as such even when
    // no pool is set.
    if (ctx.txpool == nullptr) return "Transaction Add to MemTxPool error: \napi.txpool not be set.";
    if (core::sys::Error err = ctx.txpool->AddTx(trs); err) {
        return "Transaction Add to MemTxPool error: \n" + err.text();
    }
    return "{\"success\":\"Transaction add to MemTxPool successfully !\",\"txhash\":\"" +
           trs->Hash().ToHex() + "\"}";
}

}  // namespace tevrin::service::deprecated
