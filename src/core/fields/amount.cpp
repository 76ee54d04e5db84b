/*
 * Converts coin amounts between their wire bytes, big integers, floats and text, and does exact
 * arithmetic on them. An amount is a big-endian magnitude in Numeral, a power of ten in Unit, and
 * Dist, whose sign is the amount's sign and whose absolute value is the byte count of Numeral.
 * Arithmetic lifts the bytes into GMP integers, brings both operands to one unit and returns
 * through Normalise, which picks the shortest numeral and rejects one that Dist could not
 * describe. Parse bypasses that step and keeps the fields as received, so the readers here must
 * cope with numerals that are not normalised. The table of powers of ten is shared by all calls
 * and is constant once built.
 */
#include "core/fields/amount.hpp"

#include <algorithm>
#include <array>

#include "core/fields/serialized.hpp"
#include "core/sys/output.hpp"

namespace tevrin::core::fields {

using sys::Bytes;
using sys::ByteView;
using sys::Error;
using sys::Result;

namespace {

constexpr unsigned kMaxUnit = 255;                           // largest power of ten a numeral carries
// Dist is a signed byte, so 127 is the largest length that it can hold with either sign.
constexpr size_t kMaxNumeralBytes = 127;                     // bytes of a normalised numeral
constexpr size_t kCompactNumeralBytes = 9;                   // bytes of a numeral in the compact store
constexpr unsigned long kTenPow19 = 10000000000000000000UL;  // largest power of ten in 64 bits
constexpr unsigned kTenPow19Digits = 19;
constexpr unsigned kMinMeiPrecision = 64;  // bits
constexpr unsigned kMeiFractionDigits = 9;
constexpr unsigned kMeiTextUnit = kCoinUnit - kMeiFractionDigits;  // unit of the last shown digit
// Fraction digits between one coin and the smallest step that coin text can express.
constexpr unsigned kMeiReadFractionDigits = kCoinUnit - kMeiStepUnit;
constexpr size_t kWireHeadBytes = 2;  // Unit and Dist

// 10^0 .. 10^255, built once; every unit difference fits.
const mpz_class& TenPow(unsigned k) {
    // Initialisation of a function-local static is thread-safe, so concurrent first calls build
    // the table once. The index is not checked: k must be at most 255, which any Unit or
    // difference of two Units satisfies.
    static const std::array<mpz_class, kMaxUnit + 1> table = [] {
        std::array<mpz_class, kMaxUnit + 1> t;
        t[0] = 1;
        for (size_t i = 1; i < t.size(); ++i) t[i] = t[i - 1] * 10;
        return t;
    }();
    return table[k];
}

size_t ByteLength(const mpz_class& magnitude) {
    // mpz_sizeinbase gives 1 for zero, which would turn zero into a one-byte numeral; here zero
    // takes no bytes.
    if (sgn(magnitude) == 0) return 0;
    return (mpz_sizeinbase(magnitude.get_mpz_t(), 2) + 7) / 8;
}

mpz_class Magnitude(const Amount& a) { return MagnitudeFromBytes(a.Numeral); }

mpz_class SignedNumeral(const Amount& a) {
    // A Dist of 0 means zero whatever Numeral holds. Otherwise only the sign of Dist is used here;
    // the length comes from Numeral itself.
    if (a.Dist == 0) return 0;
    mpz_class m = Magnitude(a);
    if (a.Dist < 0) m = -m;
    return m;
}

// value × 10^unit base units, with the numeral's trailing decimal zeros moved into the unit (up to 255).
Result<Amount> Normalise(const mpz_class& value, unsigned unit) {
    int sign = sgn(value);
    // Zero has a single form, the default Amount, so the unit passed in is dropped.
    if (sign == 0) return Amount{};
    mpz_class m = abs(value);
    mpz_ptr z = m.get_mpz_t();
    // Cheap binary checks first: a multiple of 10^k has at least k low zero bits.
    while (unit + kTenPow19Digits <= kMaxUnit && mpz_scan1(z, 0) >= kTenPow19Digits &&
           mpz_divisible_ui_p(z, kTenPow19)) {
        mpz_divexact_ui(z, z, kTenPow19);
        unit += kTenPow19Digits;
    }
    // Takes the remaining zeros one at a time, after the loop above has removed them in blocks of
    // 19. For example, 1200 at unit 5 becomes 12 at unit 7. At unit 255 the zeros stay in the
    // numeral, because Unit is one byte.
    while (unit < kMaxUnit && mpz_even_p(z) && mpz_divisible_ui_p(z, 10)) {
        mpz_divexact_ui(z, z, 10);
        ++unit;
    }
    size_t length = ByteLength(m);
    // Checked only after the zeros are gone, so a long value with many trailing zeros can still
    // fit. It must come before the cast to Dist, which would wrap for a longer numeral.
    if (length > kMaxNumeralBytes) return Error("Amount too big");
    Amount a;
    a.Unit = static_cast<uint8_t>(unit);
    a.Dist = static_cast<int8_t>(sign > 0 ? static_cast<int>(length) : -static_cast<int>(length));
    a.Numeral = MagnitudeBytes(m);
    return a;
}

// Both numerals brought to the smaller unit; the result is in that unit.
Result<Amount> Combine(const Amount& a, const Amount& b, bool subtract) {
    // Going to the smaller unit keeps the sum exact, since it only multiplies. For example, 5 at
    // unit 3 plus 7 at unit 1 is 500 + 7 = 507 at unit 1.
    unsigned unit = std::min(a.Unit, b.Unit);
    mpz_class x = SignedNumeral(a);
    if (a.Unit > unit) x *= TenPow(a.Unit - unit);
    mpz_class y = SignedNumeral(b);
    if (b.Unit > unit) y *= TenPow(b.Unit - unit);
    if (subtract) {
        x -= y;
    } else {
        x += y;
    }
    return Normalise(x, unit);
}

int CompareValues(const Amount& a, const Amount& b) {
    mpz_class x = SignedNumeral(a);
    mpz_class y = SignedNumeral(b);
    int sx = sgn(x);
    int sy = sgn(y);
    // Differing signs, or two zeros, settle the order without scaling. Past this point both values
    // have the same sign, and only the one with the larger unit is multiplied.
    if (sx != sy) return sx < sy ? -1 : 1;
    if (sx == 0) return 0;
    if (a.Unit > b.Unit) x *= TenPow(a.Unit - b.Unit);
    if (b.Unit > a.Unit) y *= TenPow(b.Unit - a.Unit);
    return cmp(x, y);
}

bool IsDigits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Splits an optional leading sign off; true when it was "-".
bool TakeSign(std::string_view& s) {
    // Takes one sign at most; in "+-5" the second one stays behind and fails the caller's digit
    // check.
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        bool negative = s[0] == '-';
        s.remove_prefix(1);
        return negative;
    }
    return false;
}

// A decimal unit with optional sign, 0 to 255.
bool ReadUnit(std::string_view s, unsigned& unit) {
    bool negative = TakeSign(s);
    if (!IsDigits(s)) return false;
    unsigned value = 0;
    for (char c : s) {
        value = value * 10 + static_cast<unsigned>(c - '0');
        // Checking after each digit keeps value from overflowing on a long text. Leading zeros
        // pass, as does "-0", while any other negative unit is refused below.
        if (value > kMaxUnit) return false;
    }
    if (negative && value != 0) return false;
    unit = value;
    return true;
}

// A decimal integer with optional sign. Validated by hand: GMP alone would skip white space.
bool ReadInteger(std::string_view s, mpz_class& out) {
    bool negative = TakeSign(s);
    if (!IsDigits(s)) return false;
    // The view is copied because set_str needs a terminated string.
    if (out.set_str(std::string(s), 10) != 0) return false;
    if (negative) out = -out;
    return true;
}

// count = count × 10 + digit; false on passing 2^64 - 1.
bool PushDigit(uint64_t& count, unsigned digit) {
    // After a failure count holds a wrapped value, so the caller must discard it.
    return !__builtin_mul_overflow(count, uint64_t{10}, &count) &&
           !__builtin_add_overflow(count, uint64_t{digit}, &count);
}

}  // namespace

BigFloat::BigFloat(mpfr_prec_t precision) { mpfr_init2(value_, precision); }

BigFloat::~BigFloat() { mpfr_clear(value_); }

BigFloat::BigFloat(BigFloat&& other) noexcept {
    // The new object needs an initialised value to swap away, because the destructor of the
    // moved-from object will still clear what it holds.
    mpfr_init2(value_, MPFR_PREC_MIN);
    mpfr_swap(value_, other.value_);
}

BigFloat& BigFloat::operator=(BigFloat&& other) noexcept {
    // The old value goes to other and is released by its destructor, so nothing is cleared here.
    mpfr_swap(value_, other.value_);
    return *this;
}

void Amount::SerializeTo(Bytes& out) const {
    out.push_back(Unit);
    // Writes Dist as it stands, as a two's complement byte. It must match the size of Numeral, or
    // a reader would take the wrong number of bytes.
    out.push_back(static_cast<uint8_t>(Dist));
    out.insert(out.end(), Numeral.begin(), Numeral.end());
}

Bytes Amount::Serialize() const { return SerializedBytes(*this); }

Result<uint32_t> Amount::Parse(ByteView buf, uint32_t seek) {
    // Testing seek first keeps the subtraction from wrapping when seek lies behind the end.
    if (seek > buf.size() || buf.size() - seek < kWireHeadBytes) return Error("buf length not less than 2.");
    Unit = buf[seek];
    Dist = static_cast<int8_t>(buf[seek + 1]);
    // Widening to int before negating lets a Dist of -128 give a length of 128. For example, the
    // bytes 248, 1, 5 read as Unit 248, Dist 1 and Numeral {5}, and the returned position is seek
    // + 3.
    size_t length = static_cast<size_t>(Dist < 0 ? -static_cast<int>(Dist) : static_cast<int>(Dist));
    size_t start = size_t{seek} + kWireHeadBytes;
    // Unit and Dist are already overwritten when this fails, while Numeral keeps its old content,
    // so the object must not be used after an error.
    if (buf.size() - start < length) return Error("buf length error.");
    Numeral.assign(buf.begin() + start, buf.begin() + start + length);
    return static_cast<uint32_t>(start + length);
}

mpz_class Amount::GetValue() const {
    mpz_class v = SignedNumeral(*this);
    if (Unit > 0 && sgn(v) != 0) v *= TenPow(Unit);
    return v;
}

int Amount::ValueSign() const {
    // A parsed numeral may consist of zero bytes under a nonzero Dist, so the sign of Dist alone
    // does not prove a nonzero value.
    if (Dist == 0 || std::all_of(Numeral.begin(), Numeral.end(), [](uint8_t b) { return b == 0; })) return 0;
    return Dist < 0 ? -1 : 1;
}

Result<Amount> Amount::Add(const Amount& other) const { return Combine(*this, other, false); }

Result<Amount> Amount::Sub(const Amount& other) const { return Combine(*this, other, true); }

bool Amount::LessThan(const Amount& other) const { return CompareValues(*this, other) < 0; }

bool Amount::MoreThan(const Amount& other) const { return CompareValues(*this, other) > 0; }

bool Amount::Equal(const Amount& other) const {
    // Compares the representation, not the value: 10 at unit 0 and 1 at unit 1 are not Equal,
    // though neither is LessThan the other.
    return Unit == other.Unit && Dist == other.Dist && Numeral == other.Numeral;
}

std::string Amount::ToFinStringWithMark(std::string_view mark) const {
    std::string digits = Magnitude(*this).get_str(10);
    std::string out(mark);
    if (Dist < 0) out += '-';
    for (size_t i = 0; i < digits.size(); ++i) {
        // Counts from the right, so 1234567 becomes 1,234,567.
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    out += ':';
    out += std::to_string(Unit);
    return out;
}

BigFloat Amount::ToMeiBigFloat() const {
    mpz_class m = Magnitude(*this);
    size_t bits = sgn(m) == 0 ? 0 : mpz_sizeinbase(m.get_mpz_t(), 2);
    // Precision grows with the numeral, so that a numeral wider than 64 bits is loaded without
    // rounding.
    BigFloat f(static_cast<mpfr_prec_t>(std::max<size_t>(kMinMeiPrecision, bits)));
    mpfr_ptr x = f.get();
    mpfr_set_z(x, m.get_mpz_t(), MPFR_RNDN);  // exact at this precision
    if (Dist < 0) mpfr_neg(x, x, MPFR_RNDN);
    if (Unit == 0) return f;
    // Step by step, each product rounded: the ledger statistics depend on these exact doubles.
    for (int i = kCoinUnit; i < Unit; ++i) mpfr_mul_ui(x, x, 10, MPFR_RNDN);
    // The double 0.1 is not exactly one tenth, so dividing by ten, or scaling once by a power,
    // could give different low bits.
    for (int i = Unit; i < kCoinUnit; ++i) mpfr_mul_d(x, x, 0.1, MPFR_RNDN);
    return f;
}

std::string Amount::ToMeiString() const {
    mpz_class m = Dist == 0 ? mpz_class(0) : Magnitude(*this);
    // Count of 10^-9 coins, rounded half to even.
    if (Unit >= kMeiTextUnit) {
        m *= TenPow(Unit - kMeiTextUnit);
    } else {
        const mpz_class& divisor = TenPow(kMeiTextUnit - Unit);
        mpz_class rest;
        mpz_tdiv_qr(m.get_mpz_t(), rest.get_mpz_t(), m.get_mpz_t(), divisor.get_mpz_t());
        // Doubling the remainder compares it with half the divisor without fractions. With a
        // divisor of 10, 25 gives quotient 2 and stays 2, while 35 gives 3, which is odd, and
        // becomes 4.
        rest *= 2;
        int c = cmp(rest, divisor);
        if (c > 0 || (c == 0 && mpz_odd_p(m.get_mpz_t()))) m += 1;
    }
    std::string digits = m.get_str(10);
    // Pads to at least ten digits so that one stands before the point: a count of 5 becomes
    // 0000000005 and prints as 0.000000005.
    if (digits.size() <= kMeiFractionDigits) digits.insert(0, kMeiFractionDigits + 1 - digits.size(), '0');
    // No minus sign is shown when the value has rounded to zero.
    std::string out = Dist < 0 && sgn(m) != 0 ? "-" : "";
    size_t point = digits.size() - kMeiFractionDigits;
    out.append(digits, 0, point);
    size_t last = digits.find_last_not_of('0');
    // Trailing zeros of the fraction are dropped, and the point too when nothing is left behind
    // it; a count of 1500000000 prints as 1.5.
    if (last != std::string::npos && last >= point) {
        out += '.';
        out.append(digits, point, last + 1 - point);
    }
    return out;
}

Result<std::pair<Amount, bool>> Amount::CompressForMainNumLen(int digits, bool roundUp) const {
    mpz_class n = Magnitude(*this);
    // sizeinbase may overstate the digit count by one, never understate it.
    if (digits >= 1 && mpz_sizeinbase(n.get_mpz_t(), 10) <= static_cast<size_t>(digits)) {
        return std::pair{Copy(), false};
    }
    mpz_class limit;
    // The return above has already handled any digits at or beyond the numeral's own length, so
    // the power stays small even for a huge argument.
    if (digits >= 1) mpz_ui_pow_ui(limit.get_mpz_t(), 10, static_cast<unsigned long>(digits));
    // A decimal text always has a digit, so no count fits below 1.
    auto fits = [&] { return digits >= 1 && n < limit; };
    if (fits()) return std::pair{Copy(), false};
    unsigned steps = 0;
    do {
        // Stopping once the unit cannot grow bounds the loop (a limit below one digit never fits).
        if (Unit + steps >= kMaxUnit) return Error("bill.Unit too much long.");
        mpz_tdiv_q_ui(n.get_mpz_t(), n.get_mpz_t(), 10);
        // The increment happens at every step, not once at the end: 1001 cut to two digits goes to
        // 101 and then to 11, with the unit raised by 2.
        if (roundUp) n += 1;
        ++steps;
    } while (!fits());
    TEVRIN_ASSIGN_OR_RETURN(Amount shorter, NewAmountByBigIntWithUnit(n, static_cast<uint8_t>(Unit + steps)));
    return std::pair{std::move(shorter), true};
}

Result<std::pair<Amount, bool>> Amount::EllipsisDecimalFor11SizeStore() const {
    if (Numeral.size() <= kCompactNumeralBytes) return std::pair{Copy(), false};
    mpz_class n = Magnitude(*this);
    unsigned unit = Unit;
    do {
        // Each pass cuts one decimal digit towards zero and raises the unit by one to match. For
        // example, 2^72 needs ten bytes, and one pass brings it to nine.
        if (unit >= kMaxUnit) return Error("Amount is too big.");
        mpz_tdiv_q_ui(n.get_mpz_t(), n.get_mpz_t(), 10);
        ++unit;
    } while (ByteLength(n) > kCompactNumeralBytes);
    // Built directly rather than through Normalise, so the numeral may keep trailing decimal
    // zeros.
    Amount out;
    out.Unit = static_cast<uint8_t>(unit);
    int length = static_cast<int>(ByteLength(n));
    out.Dist = static_cast<int8_t>(Dist < 0 ? -length : length);
    out.Numeral = MagnitudeBytes(n);
    return std::pair{std::move(out), true};
}

Result<Amount> NewAmountByBigInt(const mpz_class& value) { return Normalise(value, 0); }

Result<Amount> NewAmountByBigIntWithUnit(const mpz_class& value, uint8_t unit) {
    return Normalise(value, unit);
}

Amount NewAmountByUnit248(int64_t coins) {
    static_assert(sizeof(long) == sizeof(int64_t));
    Result<Amount> a = NewAmountByBigIntWithUnit(mpz_class(static_cast<long>(coins)), kCoinUnit);
    // An int64_t numeral takes at most 8 bytes, far below the limit of Normalise, so failure here
    // would mean a broken invariant rather than bad input.
    if (!a.ok()) sys::Fatal("whole-coin amount cannot be normalised");
    return std::move(a).value();
}

Result<Amount> NewAmountFromFinString(std::string_view text) {
    std::string s;
    s.reserve(text.size());
    // Cleaning comes first, so prefixes match in either case and separators may stand anywhere.
    // For example, "tvz -1,250:246" is read as -1250 at unit 246 and normalised to -125 at unit
    // 247.
    for (char c : text) {
        if (c == ' ' || c == ',') continue;
        s += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
    std::string_view rest = s;
    if (rest.starts_with("TVZ") || rest.starts_with("TVR")) {
        rest.remove_prefix(3);
    } else if (rest.starts_with(kCoinMark)) {
        rest.remove_prefix(kCoinMark.size());
    }
    bool negative = false;
    if (rest.starts_with('-')) {
        rest.remove_prefix(1);
        negative = true;
    }
    size_t colon = rest.find(':');
    unsigned unit = 0;
    mpz_class numeral;
    // Exactly one colon must separate the numeral from the unit.
    if (colon == std::string_view::npos || rest.find(':', colon + 1) != std::string_view::npos ||
        !ReadUnit(rest.substr(colon + 1), unit) || !ReadInteger(rest.substr(0, colon), numeral)) {
        return Error("format error");
    }
    if (negative) numeral = -numeral;
    return NewAmountByBigIntWithUnit(numeral, static_cast<uint8_t>(unit));
}

Result<Amount> NewAmountFromMeiStringUnsafe(std::string_view text) {
    if (text.empty()) return Error("mei amount is empty");
    if (text[0] == '-') return Error::Format("mei amount <%s> must not be negative", text);
    std::string_view s = text;
    if (s[0] == '+') s.remove_prefix(1);
    size_t point = s.find('.');
    std::string_view whole = s.substr(0, point);
    std::string_view fraction = point == std::string_view::npos ? std::string_view() : s.substr(point + 1);
    // One side of the point may be empty, so ".5" and "5." are accepted, but a lone "." is not.
    bool decimal = (!whole.empty() || !fraction.empty()) && (whole.empty() || IsDigits(whole)) &&
                   (fraction.empty() || IsDigits(fraction));
    if (!decimal) return Error::Format("mei amount <%s> is not a decimal number", text);
    uint64_t count = 0;
    bool fits = true;
    // Once a digit overflows, fits stays false and PushDigit is not called again, so a wrapped
    // count cannot look valid later.
    for (char c : whole) fits = fits && PushDigit(count, static_cast<unsigned>(c - '0'));
    // Digits past the smallest step are cut.
    for (unsigned i = 0; i < kMeiReadFractionDigits; ++i) {
        // A short fraction is padded with zeros, so count always ends up in units of the smallest
        // step. The range check therefore applies to the scaled count, not to the whole coins.
        unsigned digit = i < fraction.size() ? static_cast<unsigned>(fraction[i] - '0') : 0;
        fits = fits && PushDigit(count, digit);
    }
    if (!fits) return Error::Format("mei amount <%s> is out of range", text);
    static_assert(sizeof(unsigned long) == sizeof(uint64_t));
    return NewAmountByBigIntWithUnit(mpz_class(static_cast<unsigned long>(count)), kMeiStepUnit);
}

Bytes MagnitudeBytes(const mpz_class& magnitude) {
    Bytes out(ByteLength(magnitude));
    if (!out.empty()) {
        size_t written = 0;
        // Writes most significant byte first, into a buffer of exactly the needed length, so there
        // are no leading zero bytes: 256 gives {1, 0}. Zero gives an empty result.
        mpz_export(out.data(), &written, 1, 1, 1, 0, magnitude.get_mpz_t());
    }
    return out;
}

mpz_class MagnitudeFromBytes(ByteView bytes) {
    mpz_class m;
    // Leading zero bytes do not change the value, so converting back with MagnitudeBytes can give
    // a shorter string than the one read.
    if (!bytes.empty()) mpz_import(m.get_mpz_t(), bytes.size(), 1, 1, 1, 0, bytes.data());
    return m;
}

}  // namespace tevrin::core::fields
