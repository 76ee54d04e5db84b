/*
 * Derives the address from the stored public key alone, ignoring the signature.
 */
#include "core/fields/sign.hpp"

#include "core/account/address.hpp"

namespace tevrin::core::fields {

Bytes21 Sign::GetAddress() const { return account::AddressFromPublicKey(PublicKey.bytes); }

}  // namespace tevrin::core::fields
