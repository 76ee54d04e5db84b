/*
 * Builds balance records in memory; putting them into the state is left to callers.
 */
#include "core/stores/balance.hpp"

namespace tevrin::core::stores {

Balance NewEmptyBalance() { return Balance{}; }

Balance NewBalanceWithAmount(const fields::Amount& amount) {
    Balance b;
    b.Tevrin = amount;
    return b;
}

}  // namespace tevrin::core::stores
