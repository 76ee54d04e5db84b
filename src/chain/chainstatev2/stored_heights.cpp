// The check at open of ChainState against its block store.
#include "chain/chainstatev2/chain_state.hpp"

namespace tevrin::chain::chainstatev2 {

using core::sys::Error;
using core::sys::Result;

namespace {

// Whether the store holds a block at the height; the genesis height is never stored and counts as held.
Result<bool> Holds(core::interfaces::BlockStore& store, uint64_t height) {
    if (height == 0) return true;
    TEVRIN_ASSIGN_OR_RETURN(auto hash, store.ReadBlockHashByHeight(height));
    return hash.has_value();
}

// The highest stored height. Stored heights run without gaps from 1, so a few probes from the state's
// height find it: doubling steps up while blocks are found, halving steps down to the last one.
Result<uint64_t> TopStoredHeight(core::interfaces::BlockStore& store, uint64_t hint) {
    TEVRIN_ASSIGN_OR_RETURN(bool held, Holds(store, hint));
    uint64_t low = 0;      // held
    uint64_t high = hint;  // not held, once known
    if (held) {
        low = hint;
        for (uint64_t step = 1;; step *= 2) {
            TEVRIN_ASSIGN_OR_RETURN(bool more, Holds(store, hint + step));
            if (!more) {
                high = hint + step;
                break;
            }
            low = hint + step;
        }
    }
    while (high - low > 1) {
        const uint64_t mid = low + (high - low) / 2;
        TEVRIN_ASSIGN_OR_RETURN(bool at_mid, Holds(store, mid));
        (at_mid ? low : high) = mid;
    }
    return low;
}

}  // namespace

Result<std::optional<StoredHeights>> ChainState::StoredHeightMismatch() {
    if (!IsRoot()) return Error("stored heights are compared on the root chain state only.");
    TEVRIN_TRY(CheckOpen());
    core::interfaces::BlockStore* store = BlockStore();
    if (store == nullptr) return Error("Not find BlockStore object.");
    TEVRIN_ASSIGN_OR_RETURN(core::interfaces::BlockPtr latest, ReadLastestBlockHeadAndMeta());
    const uint64_t state = latest->GetHeight();
    TEVRIN_ASSIGN_OR_RETURN(uint64_t top, TopStoredHeight(*store, state));
    if (top == state) return std::optional<StoredHeights>();
    return std::optional<StoredHeights>(StoredHeights{state, top});
}

}  // namespace tevrin::chain::chainstatev2
