/*
 * Scales the fee's magnitude to purity steps in arbitrary precision, so only the final, capped
 * value has to fit 64 bits.
 */
#include "core/transactions/fee_purity.hpp"

#include <gmpxx.h>

namespace tevrin::core::transactions {

uint64_t CalculateFeePurity(const fields::Amount& fee, uint32_t size) {
    if (fee.Unit == 0 || fee.Dist <= 0 || fee.Unit < kFeePurityUnit) return 0;
    mpz_class value = fields::MagnitudeFromBytes(fee.Numeral);
    mpz_class scale;
    mpz_ui_pow_ui(scale.get_mpz_t(), 10, fee.Unit - kFeePurityUnit);
    value *= scale;
    // Sizes below 16 bytes give 0 or 1 and skip the division; 200 bytes divide by 25.
    const uint32_t divisor = size / kFeePuritySizeStep;
    if (divisor > 1) mpz_fdiv_q_ui(value.get_mpz_t(), value.get_mpz_t(), divisor);
    static_assert(sizeof(unsigned long) == sizeof(uint64_t));
    if (mpz_cmp_ui(value.get_mpz_t(), kFeePurityMax) > 0) return kFeePurityMax;
    return mpz_get_ui(value.get_mpz_t());
}

}  // namespace tevrin::core::transactions
