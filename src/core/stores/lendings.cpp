/*
 * Closes a lending record in place. Each SetRansomedStatus writes the flag, height and amount
 * through one shared template, then stores the redeemer in the way its record kind needs. A second
 * call on the same record overwrites the values of the first.
 */
#include "core/stores/lendings.hpp"

namespace tevrin::core::stores {

namespace {

// What every redemption sets besides the redeemer.
template <typename Lending>
void MarkRansomed(Lending& lending, uint64_t height, const fields::Amount& amount) {
    // RansomGroup takes part in the record's field list only while this flag is set, so the
    // height, amount and redeemer depend on it to be written out.
    lending.IsRansomed = true;
    lending.RansomBlockHeight = height;
    lending.RansomAmount = amount;
}

// The redeemer is written out only when someone other than the borrower redeemed.
fields::OptionalAddress RedeemerIfPublic(const fields::Bytes21& borrower, const fields::Bytes21& redeemer) {
    return redeemer == borrower ? fields::OptionalAddress::Empty() : fields::OptionalAddress::Of(redeemer);
}

}  // namespace

sys::Error DiamondSystemLending::SetRansomedStatus(uint64_t height, const fields::Amount& amount,
                                                   const fields::Bytes21& redeemer) {
    MarkRansomed(*this, height, amount);
    RansomAddressIfPublicOperation = RedeemerIfPublic(MainAddress, redeemer);
    return {};
}

sys::Error BitcoinSystemLending::SetRansomedStatus(uint64_t height, const fields::Amount& amount,
                                                   const fields::Bytes21& redeemer) {
    MarkRansomed(*this, height, amount);
    RansomAddressIfPublicOperation = RedeemerIfPublic(MainAddress, redeemer);
    return {};
}

sys::Error UserLending::SetRansomedStatus(uint64_t height, const fields::Amount& amount,
                                          const fields::Bytes21& redeemer) {
    MarkRansomed(*this, height, amount);
    // Unlike the optional address of the system lendings, this field is a plain 21-byte address,
    // so the redeemer is stored even when it is the mortgagor.
    RansomAddress = redeemer;
    return {};
}

}  // namespace tevrin::core::stores
