#include "mint/difficulty/worth.hpp"

#include <mpfr.h>

#include <algorithm>
#include <string_view>

#include "mint/difficulty/compact.hpp"
#include "core/sys/sprintf.hpp"

namespace tevrin::mint::difficulty {

namespace {

constexpr size_t kWorthBytes = 3;  // significant bytes of a work value
constexpr std::string_view kRateUnits = "KMGTPEZYBNDCX";
constexpr double kRateStep = 1000;  // one unit letter further

// An MPFR number freed when it goes out of scope.
class Float {
  public:
    explicit Float(mpfr_prec_t prec) { mpfr_init2(v_, prec); }
    ~Float() { mpfr_clear(v_); }
    Float(const Float&) = delete;
    Float& operator=(const Float&) = delete;
    mpfr_ptr get() { return v_; }

  private:
    mpfr_t v_;
};

}  // namespace

mpz_class CalculateHashWorth(core::sys::ByteView hash) {
    const size_t p = static_cast<size_t>(
        std::find_if(hash.begin(), hash.end(), [](uint8_t b) { return b != 0; }) - hash.begin());
    core::sys::Bytes buf(p + 1, 0);
    for (size_t i = 0; i < std::min(kWorthBytes, p + 1); ++i) {
        buf[i] = p + i < hash.size() ? static_cast<uint8_t>(~hash[p + i]) : 0;
    }
    if (buf[0] == 0) buf[0] = 1;
    return DifficultyHashToBig(buf);
}

mpz_class CalculateDifficultyWorth(uint32_t compact) {
    return CalculateHashWorth(DifficultyUint32ToHashEx(compact, 1).View());
}

std::string ConvertPowPowerToShowFormat(const mpz_class& rate) {
    double v = 0;
    {
        // Rounded to nearest: a plain conversion of the integer would cut its low bits.
        Float exact(std::max<mpfr_prec_t>(64, static_cast<mpfr_prec_t>(mpz_sizeinbase(rate.get_mpz_t(), 2))));
        mpfr_set_z(exact.get(), rate.get_mpz_t(), MPFR_RNDN);
        v = mpfr_get_d(exact.get(), MPFR_RNDN);
    }
    std::string_view unit;
    if (v > kRateStep) {
        for (size_t i = 0; i < kRateUnits.size(); ++i) {
            v /= kRateStep;
            unit = kRateUnits.substr(i, 1);
            if (v < kRateStep) break;
        }
    }
    return core::sys::Sprintf("%.3f%sH/s", v, unit);
}

}  // namespace tevrin::mint::difficulty
