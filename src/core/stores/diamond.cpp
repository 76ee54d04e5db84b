/*
 * Starts an owner record from the address alone, leaving Status at its default.
 */
#include "core/stores/diamond.hpp"

namespace tevrin::core::stores {

Diamond NewDiamond(const fields::Bytes21& owner) {
    Diamond d;
    d.Address = owner;
    return d;
}

}  // namespace tevrin::core::stores
