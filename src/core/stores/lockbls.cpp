/*
 * Starts a lock-up record with its receiver set, the rest defaulted.
 */
#include "core/stores/lockbls.hpp"

namespace tevrin::core::stores {

Lockbls NewEmptyLockbls(const fields::Bytes21& master) {
    Lockbls l;
    l.MasterAddress = master;
    return l;
}

}  // namespace tevrin::core::stores
