/*
 * Two checks for actions: a missing transaction is fatal, so callers get a plain reference, while
 * a switched-off development mode comes back as an ordinary error.
 */
#include "core/actions/action_base.hpp"

#include "core/sys/output.hpp"
#include "core/sys/settings.hpp"

namespace tevrin::core::actions {

const interfaces::Transaction& RequireBelongTransaction(const interfaces::Transaction* trs) {
    if (trs == nullptr) sys::Fatal("Action belong to transaction not be nil !");
    return *trs;
}

sys::Error CheckDevelopmentSwitch() {
    if (!sys::IsDevelopment()) return sys::Error("mainnet not yet");
    return sys::Error();
}

}  // namespace tevrin::core::actions
