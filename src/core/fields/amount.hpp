// Amount: the ledger's coin quantity, a signed numeral times a power of ten of base units
// (one coin is 10^248 base units), with its wire form, exact arithmetic and two text forms.
// Built by parsers, constructors and arithmetic anywhere; a plain value, safe to copy between threads.
#pragma once

#include <gmpxx.h>
#include <mpfr.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "core/sys/bytes.hpp"
#include "core/sys/error.hpp"

namespace tevrin::core::fields {

inline constexpr int kCoinUnit = 248;     // power of ten of one coin, in base units
inline constexpr int kMeiStepUnit = 240;  // power of ten of the smallest mei text step, in base units
inline constexpr std::string_view kCoinMark = "ㄜ";

// A base-2 big float that owns its MPFR value; movable, not copyable.
class BigFloat {
  public:
    explicit BigFloat(mpfr_prec_t precision);  // bits; the value starts as NaN
    ~BigFloat();
    BigFloat(BigFloat&& other) noexcept;
    BigFloat& operator=(BigFloat&& other) noexcept;
    BigFloat(const BigFloat&) = delete;
    BigFloat& operator=(const BigFloat&) = delete;

    mpfr_ptr get() { return value_; }
    mpfr_srcptr get() const { return value_; }
    mpfr_prec_t precision() const { return mpfr_get_prec(value_); }
    // Rounded to the nearest double, ties to even.
    double ToDouble() const { return mpfr_get_d(value_, MPFR_RNDN); }

  private:
    mpfr_t value_;
};

class Amount {
  public:
    uint8_t Unit = 0;    // power of ten of the numeral
    int8_t Dist = 0;     // numeral length in bytes, negative for a negative amount, 0 when empty
    sys::Bytes Numeral;  // magnitude, unsigned big-endian

    // Wire form: Unit, Dist (two's complement), the numeral bytes.
    void SerializeTo(sys::Bytes& out) const;
    sys::Bytes Serialize() const;
    // Reads the amount at `seek`; gives the position behind it. On failure Unit and Dist may be filled.
    [[nodiscard]] sys::Result<uint32_t> Parse(sys::ByteView buf, uint32_t seek);
    uint32_t Size() const { return static_cast<uint32_t>(2 + Numeral.size()); }

    // Signed value in base units; a Dist of 0 gives 0.
    mpz_class GetValue() const;

    // Exact sum or difference, normalised; fails with "Amount too big".
    [[nodiscard]] sys::Result<Amount> Add(const Amount& other) const;
    [[nodiscard]] sys::Result<Amount> Sub(const Amount& other) const;

    // Value comparisons.
    bool LessThan(const Amount& other) const;
    bool MoreThan(const Amount& other) const;
    // Field equality: an unnormalised amount differs from its normalised form.
    bool Equal(const Amount& other) const;

    // -1, 0 or 1: the sign of GetValue(), read from the fields without building the value. Unlike the
    // field tests below, a unit-0 amount with a negative length and a non-zero numeral is negative.
    int ValueSign() const;

    // An amount of Unit 0 is neither positive nor negative and counts as empty.
    bool IsPositive() const { return Unit != 0 && Dist > 0; }
    bool IsNegative() const { return Unit != 0 && Dist < 0; }
    bool IsNotEmpty() const { return Unit != 0 && Dist != 0 && !Numeral.empty(); }
    bool IsEmpty() const { return !IsNotEmpty(); }

    Amount Copy() const { return *this; }

    // Exact text: mark, "-" when negative, the numeral with "," every three digits, ":", the unit.
    std::string ToFinStringWithMark(std::string_view mark) const;
    std::string ToFinString() const { return ToFinStringWithMark(kCoinMark); }

    // Whole coins as the ledger statistics compute them: the numeral at precision
    // max(64, its bit length), then scaled step by step with rounding; Unit 0 stays unscaled.
    BigFloat ToMeiBigFloat() const;
    double ToMei() const { return ToMeiBigFloat().ToDouble(); }
    // Whole coins in decimal, exactly rounded to 9 fraction digits (ties to even), trailing zeros cut.
    std::string ToMeiString() const;
    std::string ToMeiOrFinString(bool mei) const { return mei ? ToMeiString() : ToFinString(); }

    // Cuts the numeral's magnitude to at most `digits` decimal digits, raising the unit; the flag tells
    // whether it changed. Fails with "bill.Unit too much long." when the unit would pass 255.
    [[nodiscard]] sys::Result<std::pair<Amount, bool>> CompressForMainNumLen(int digits, bool roundUp) const;
    // Drops decimal digits until the numeral fits 9 bytes (not normalised again); the flag tells whether
    // it changed. Fails with "Amount is too big." when the unit would pass 255.
    [[nodiscard]] sys::Result<std::pair<Amount, bool>> EllipsisDecimalFor11SizeStore() const;
};

// A non-negative big integer as big-endian bytes without leading zeros (none for 0), and back.
sys::Bytes MagnitudeBytes(const mpz_class& magnitude);
mpz_class MagnitudeFromBytes(sys::ByteView bytes);

// Normalised amount of `value` base units; fails with "Amount too big" past 127 numeral bytes.
[[nodiscard]] sys::Result<Amount> NewAmountByBigInt(const mpz_class& value);
// Normalised amount of value × 10^unit base units; fails like NewAmountByBigInt.
[[nodiscard]] sys::Result<Amount> NewAmountByBigIntWithUnit(const mpz_class& value, uint8_t unit);
// Whole coins; every 64-bit count fits.
Amount NewAmountByUnit248(int64_t coins);
// Reads fin text ("ㄜ1,234:244", "TVR-1:248", ...); fails with "format error" or "Amount too big".
[[nodiscard]] sys::Result<Amount> NewAmountFromFinString(std::string_view text);
// Reads a decimal count of whole coins typed by a user, exact to 8 fraction digits (further digits are
// cut); fails on negative, empty, non-decimal or out-of-range text.
[[nodiscard]] sys::Result<Amount> NewAmountFromMeiStringUnsafe(std::string_view text);

}  // namespace tevrin::core::fields
