#include "core/coinbase/compound_interest.hpp"

namespace tevrin::core::coinbase {
namespace {

using fields::Amount;
using Wide = unsigned __int128;

constexpr uint64_t kExtraScale = 100000000;  // 10^8: the eight extra decimal places of the growth
constexpr unsigned kExtraDigits = 8;         // decimal places of kExtraScale
constexpr unsigned kMaxUnit = 255;           // largest power of ten a numeral carries
constexpr size_t kMaxNumeralBytes = 8;       // bytes of a numeral that can be scaled below the limit
// The grown numeral stays below 2^63; the product of one period is taken in 128 bits, so a four-byte
// numeral scaled by 10^8 grows without wrapping.
constexpr Wide kNumeralLimit = Wide{1} << 63;

}  // namespace

sys::Result<Amount> calculateInterestAndPrincipal(const Amount& base, const Amount& principal,
                                                  uint64_t periods, uint64_t rate) {
    // Below unit 8 the eight extra places would leave no unit: no interest.
    if (principal.Unit < kExtraDigits) return base;
    if (principal.Numeral.size() > kMaxNumeralBytes) return sys::Error("interest numeral too big");

    Wide n = 0;
    for (uint8_t byte : principal.Numeral) n = (n << 8) | byte;
    n *= kExtraScale;
    if (n >= kNumeralLimit) return sys::Error("interest numeral too big");
    for (uint64_t i = 0; i < periods && n != 0; ++i) {
        n = n * (kInterestRateScale + rate) / kInterestRateScale;
        if (n >= kNumeralLimit) return sys::Error("interest numeral too big");
    }

    unsigned unit = principal.Unit - kExtraDigits;
    while (unit < kMaxUnit && n % 10 == 0) {
        n /= 10;
        ++unit;
    }
    if (unit == 0) return sys::Error("DoAppendCompoundInterestProportionOfHeightV2 error");

    Amount grown;
    grown.Unit = static_cast<uint8_t>(unit);
    for (Wide rest = n; rest != 0; rest >>= 8) {
        grown.Numeral.insert(grown.Numeral.begin(), static_cast<uint8_t>(rest & 0xFF));
    }
    grown.Dist = static_cast<int8_t>(grown.Numeral.size());
    TEVRIN_ASSIGN_OR_RETURN(Amount interest, grown.Sub(principal));
    return base.Add(interest);
}

sys::Result<std::pair<Amount, Amount>> DoAppendCompoundInterestProportionOfHeightV2(
    const Amount& amount1, const Amount& amount2, uint64_t periods, uint64_t rate, uint8_t attribution) {
    if (periods == 0) return std::pair(amount1, amount2);
    if (amount1.Numeral.size() > kInterestMaxNumeralBytes ||
        amount2.Numeral.size() > kInterestMaxNumeralBytes) {
        return sys::Error("amount numeral bytes too long.");
    }
    switch (attribution) {
        case kInterestToEach: {
            TEVRIN_ASSIGN_OR_RETURN(Amount first,
                                    calculateInterestAndPrincipal(amount1, amount1, periods, rate));
            TEVRIN_ASSIGN_OR_RETURN(Amount second,
                                    calculateInterestAndPrincipal(amount2, amount2, periods, rate));
            return std::pair(std::move(first), std::move(second));
        }
        case kInterestToFirst: {
            TEVRIN_ASSIGN_OR_RETURN(Amount whole, amount1.Add(amount2));
            TEVRIN_ASSIGN_OR_RETURN(Amount first,
                                    calculateInterestAndPrincipal(amount1, whole, periods, rate));
            return std::pair(std::move(first), amount2);
        }
        case kInterestToSecond: {
            TEVRIN_ASSIGN_OR_RETURN(Amount whole, amount1.Add(amount2));
            TEVRIN_ASSIGN_OR_RETURN(Amount second,
                                    calculateInterestAndPrincipal(amount2, whole, periods, rate));
            return std::pair(amount1, std::move(second));
        }
        default:
            return sys::Error::Format("cannot support interestgiveto value: %d",
                                      static_cast<unsigned>(attribution));
    }
}

}  // namespace tevrin::core::coinbase
