/*
 * Derives the stored fee offer from the creating fee.
 */
#include "core/stores/diamond_smelt.hpp"

namespace tevrin::core::stores {

sys::Error DiamondSmelt::ParseApproxFeeOffer(const fields::Amount& fee) {
    // The result goes to a local first, so an error returns before ApproxFeeOffer changes.
    TEVRIN_ASSIGN_OR_RETURN(auto compressed, fee.CompressForMainNumLen(kApproxFeeOfferDigits, true));
    ApproxFeeOffer = std::move(compressed.first);
    return {};
}

}  // namespace tevrin::core::stores
