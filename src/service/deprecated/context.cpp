/*
 * Resolves what a handler needs from its context, falling back to process-wide caches or the
 * system clock, and turns a missing engine, state or store into an error instead of a null
 * pointer.
 */
#include "service/deprecated/context.hpp"

#include "core/interfaces/block_chain.hpp"
#include "core/sys/clock.hpp"

namespace tevrin::service::deprecated {

ServiceCaches& CachesOf(const ApiContext& ctx) {
    // Constructed once, on the first call, even when several threads arrive together.
    static ServiceCaches process_wide;
    return ctx.caches ? *ctx.caches : process_wide;
}

int64_t NowOf(const ApiContext& ctx) { return ctx.now ? ctx.now() : core::sys::UnixNow(); }

core::sys::Result<core::interfaces::ChainStatePtr> CurrentState(const ApiContext& ctx) {
    core::interfaces::ChainStatePtr state = ctx.blockchain ? ctx.blockchain->State() : nullptr;
    if (!state) return core::sys::Error("block chain state is not ready.");
    return state;
}

core::sys::Result<core::interfaces::BlockStore*> CurrentBlockStore(const ApiContext& ctx) {
    TEVRIN_ASSIGN_OR_RETURN(const core::interfaces::ChainStatePtr state, CurrentState(ctx));
    core::interfaces::BlockStore* store = state->BlockStore();
    if (store == nullptr) return core::sys::Error("block store is not set.");
    return store;
}

}  // namespace tevrin::service::deprecated
