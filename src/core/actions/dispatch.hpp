// Creation of an action from its kind number and reading of an action from a buffer. Called by the
// transaction parsers for every action of their list and by builders of transactions; any thread.
#pragma once

#include <cstdint>

#include "core/interfaces/action.hpp"
#include "core/sys/bytes.hpp"
#include "core/sys/error.hpp"

namespace tevrin::core::actions {

// A new zero-valued action of kind 1 to 28, or "Cannot find Action kind of %d".
[[nodiscard]] sys::Result<interfaces::ActionPtr> NewActionByKind(uint16_t kind);

struct ParsedAction {
    interfaces::ActionPtr action;
    uint32_t seek = 0;  // behind the action
};

// Reads the big-endian kind at `seek` and the body behind it. Fails with "[ParseAction] seek out of buf
// len." unless a byte follows the kind, with NewActionByKind's error, or with the body's field error.
[[nodiscard]] sys::Result<ParsedAction> ParseAction(sys::ByteView buf, uint32_t seek);

}  // namespace tevrin::core::actions
