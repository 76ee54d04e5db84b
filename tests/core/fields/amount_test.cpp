/*
 * Checks amounts, held as a numeral times a power of ten, from construction through wire bytes,
 * arithmetic, fin and mei text to the two lossy shortenings. The helpers at the top build amounts
 * by three routes: Raw sets the fields unchecked, Held computes a matching length byte but leaves
 * trailing zeros, and Fin goes through the parser and so normalises. Tables pair such inputs with
 * an expected text that stands for either a value or an error. Expected numbers come from GMP
 * integers and rationals, or from the small rounding model RoundToBits, so the float results are
 * compared with a second calculation.
 */
#include "core/fields/amount.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tevrin::core::fields {
namespace {

using sys::Bytes;
using sys::ToHex;

mpz_class Pow(unsigned long base, unsigned long exp) {
    mpz_class r;
    mpz_ui_pow_ui(r.get_mpz_t(), base, exp);
    return r;
}

// Big-endian bytes without leading zeros: 1000 needs 10 bits, so 2 bytes, 03 E8. Zero is handled
// first because GMP reports one digit for it, which would give a 00 byte instead of an empty
// numeral.
Bytes MagnitudeBytes(const mpz_class& m) {
    if (sgn(m) == 0) return {};
    Bytes out((mpz_sizeinbase(m.get_mpz_t(), 2) + 7) / 8);
    mpz_export(out.data(), nullptr, 1, 1, 1, 0, m.get_mpz_t());
    return out;
}

// Checks nothing, so a row can hold forms that normalising would not produce: a Dist of 0 beside a
// filled numeral, leading zero bytes, or 10 at unit 247 in place of 1 at 248.
Amount Raw(uint8_t unit, int8_t dist, Bytes numeral) {
    Amount a;
    a.Unit = unit;
    a.Dist = dist;
    a.Numeral = std::move(numeral);
    return a;
}

// An amount of numeral × 10^unit held as given (not normalised); a negative numeral gives a negative Dist.
Amount Held(const mpz_class& numeral, uint8_t unit) {
    // The magnitude alone goes into the bytes and the sign moves to Dist: -25 becomes one byte 19
    // with Dist -1. Keep positive numerals to 127 bytes, since a length of 128 does not fit int8_t
    // and would read as -128.
    Bytes bytes = MagnitudeBytes(abs(numeral));
    int8_t dist = static_cast<int8_t>(sgn(numeral) < 0 ? -static_cast<int>(bytes.size()) : bytes.size());
    return Raw(unit, dist, std::move(bytes));
}

// A text that fails to parse is recorded as a test failure, and the empty amount is returned so
// that the table being built can still be completed.
Amount Fin(const std::string& text) {
    auto a = NewAmountFromFinString(text);
    EXPECT_TRUE(a.ok()) << text << ": " << a.error().text();
    return a.ok() ? a.value() : Amount{};
}

// What a result shows in a table: its fin text, or its error text.
template <typename T>
std::string Shown(const sys::Result<T>& r, std::string (*show)(const T&)) {
    // Folding success and failure into one string lets a table row expect either with a single
    // comparison.
    return r.ok() ? show(r.value()) : "error: " + r.error().text();
}
std::string FinOf(const Amount& a) { return a.ToFinString(); }

// 2^1016 ends in 6, so this ends in 3, and 2^1023 + 1 ends in 9. With a final zero, normalising
// could move it into the unit and shorten the numeral, and the rows on either side of the 127-byte
// limit would no longer test the limit.
const mpz_class kBig127 = Pow(2, 1016) - 3;  // 127 bytes, no trailing decimal zero
const mpz_class kBig128 = Pow(2, 1023) + 1;  // 128 bytes, no trailing decimal zero

TEST(Amount, Normalising) {
    struct Case {
        mpz_class value;
        uint8_t unit;
        std::string want;  // fin text or error
    };
    // Normalising moves trailing decimal zeros from the numeral into the unit until none is left
    // or the unit reaches 255. 10^300 at unit 0 gives up 255 zeros and keeps 10^45. 7 × 10^20 at
    // unit 250 can give up five and stays at 7 × 10^15. Zero drops its unit: 0 at 240 becomes 0:0.
    // The size limit applies after the move, so 10^307, 128 bytes long at first, passes as 10^52.
    std::vector<Case> cases = {
        {Pow(10, 300), 0, Held(Pow(10, 45), 255).ToFinString()},
        {1000, 0, "ㄜ1:3"},
        {-25, 0, "ㄜ-25:0"},
        {0, 0, "ㄜ0:0"},
        {0, 240, "ㄜ0:0"},
        {-120, 240, "ㄜ-12:241"},
        {7 * Pow(10, 20), 250, "ㄜ7,000,000,000,000,000:255"},  // the unit stops at 255
        {kBig127, 0, Held(kBig127, 0).ToFinString()},
        {kBig128, 0, "error: Amount too big"},
        {kBig128 * 10, 3, "error: Amount too big"},
        {Pow(10, 307), 0, Held(Pow(10, 52), 255).ToFinString()},  // 128 bytes before the zeros move
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.get_str() + " unit " + std::to_string(c.unit));
        auto a = NewAmountByBigIntWithUnit(c.value, c.unit);
        EXPECT_EQ(Shown(a, FinOf), c.want);
        if (!a.ok()) continue;
        // Moving zeros may change the form but not the value.
        EXPECT_EQ(a->GetValue(), c.value * Pow(10, c.unit));
        // Dist carries both the sign and the byte count of the numeral, so a zero amount must have
        // Dist 0 and no bytes.
        EXPECT_EQ(a->Dist, sgn(c.value) * static_cast<int>(a->Numeral.size()));
        EXPECT_TRUE(a->Numeral.empty() || a->Numeral[0] != 0);
        // The constructor without a unit must agree field for field with unit 0, so rows with
        // another unit are let through.
        EXPECT_TRUE(c.unit != 0 || a->Equal(NewAmountByBigInt(c.value).value()));
    }
    // The wire form is the unit byte, the signed length byte, then the magnitude. 248 is f8, and
    // -1 differs from 1 in the length byte alone, ff instead of 01. Zero has no numeral and takes
    // two bytes.
    EXPECT_EQ(ToHex(NewAmountByUnit248(1).Serialize()), "f80101");
    EXPECT_EQ(ToHex(NewAmountByUnit248(-1).Serialize()), "f8ff01");
    EXPECT_EQ(ToHex(NewAmountByUnit248(0).Serialize()), "0000");
    // INT64_MIN has no positive counterpart in int64_t, so its magnitude, 2^63, has to be formed
    // in a wider type.
    EXPECT_EQ(NewAmountByUnit248(INT64_MIN).GetValue(), mpz_class(INT64_MIN) * Pow(10, 248));
}

TEST(Amount, WireForm) {
    struct Case {
        std::string hex;
        uint32_t seek;
        std::string want;  // "unit dist numeral-hex @position" or the error
    };
    // 256 hex digits are 128 bytes, the longest numeral a signed length byte can announce, and
    // then with a negative sign.
    std::string d128(256, 'a');
    // Two bytes must remain after seek before the length can be read, and |Dist| more after that.
    // f80101 read from 2 has one byte left, and f80201 promises two numeral bytes but has one.
    // Length 80 means -128, whose absolute value does not fit int8_t, and parsing ends at 2 + 128
    // = 130. A seek beyond the buffer gives the same error as a short one.
    std::vector<Case> cases = {
        {"f80101", 0, "248 1 01 @3"},
        {"aabbf8ff05cc", 2, "248 -1 05 @5"},
        {"0000", 0, "0 0  @2"},
        {"f880" + d128, 0, "248 -128 " + d128 + " @130"},
        {"f8", 0, "buf length not less than 2."},
        {"f80101", 2, "buf length not less than 2."},
        {"f80101", 3, "buf length not less than 2."},
        {"f80101", 100, "buf length not less than 2."},
        {"f80201", 0, "buf length error."},
        {"f880" + d128.substr(2), 0, "buf length error."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hex + " @" + std::to_string(c.seek));
        Bytes buf;
        ASSERT_TRUE(sys::FromHex(c.hex, buf));
        Amount a;
        auto end = a.Parse(buf, c.seek);
        if (!end.ok()) {
            EXPECT_EQ(end.error().text(), c.want);
            continue;
        }
        EXPECT_EQ(std::to_string(a.Unit) + " " + std::to_string(a.Dist) + " " + ToHex(a.Numeral) + " @" +
                      std::to_string(*end),
                  c.want);
        // Serialising must reproduce exactly the bytes between seek and the returned position,
        // without those before or after.
        Bytes consumed(buf.begin() + c.seek, buf.begin() + *end);
        EXPECT_EQ(a.Serialize(), consumed);
        EXPECT_EQ(a.Size(), consumed.size());
        // The byte already in the buffer shows that SerializeTo appends instead of replacing.
        Bytes appended = {0x99};
        a.SerializeTo(appended);
        EXPECT_EQ(appended.size(), 1 + consumed.size());
        std::fill(buf.begin(), buf.end(), 0x77);  // the parsed numeral owns its bytes
        EXPECT_EQ(a.Serialize(), consumed);
    }
}

TEST(Amount, ArithmeticAndComparison) {
    Amount big = Held(kBig127, 0);
    struct Op {
        Amount a, b;
        bool sub;
        std::string want;
    };
    // Operands are brought to a common unit and the result is normalised: 1:248 + 1:240 is 10^8 +
    // 1 at unit 240, while 5:245 + 5:245 is 10:245 and so 1:246. 9:255 + 1:255 stays 10:255, as
    // the unit can go no higher. Doubling kBig127 gives 1017 bits, which need 128 bytes, so it
    // fails whether reached by adding or by subtracting the negative.
    std::vector<Op> ops = {
        {Fin("ㄜ1:248"), Fin("ㄜ1:248"), false, "ㄜ2:248"},
        {Fin("ㄜ1:248"), Fin("ㄜ1:248"), true, "ㄜ0:0"},
        {Fin("ㄜ5:244"), Fin("ㄜ-5:244"), false, "ㄜ0:0"},
        {Fin("ㄜ1:248"), Fin("ㄜ1:240"), false, "ㄜ100,000,001:240"},
        {Fin("ㄜ1:240"), Fin("ㄜ1:248"), true, "ㄜ-99,999,999:240"},
        {Fin("ㄜ5:245"), Fin("ㄜ5:245"), false, "ㄜ1:246"},
        {Fin("ㄜ9:255"), Fin("ㄜ1:255"), false, "ㄜ10:255"},
        {Fin("ㄜ-3:248"), Fin("ㄜ-4:248"), true, "ㄜ1:248"},
        {Raw(247, 1, {10}), Fin("ㄜ1:248"), false, "ㄜ2:248"},  // unnormalised input
        {Raw(0, 1, {5}), Raw(0, 1, {5}), false, "ㄜ1:1"},
        {Raw(9, 0, {5}), Fin("ㄜ3:1"), false, "ㄜ3:1"},  // Dist 0 counts as 0 whatever the numeral
        {big, big, false, "error: Amount too big"},
        {big, Held(-kBig127, 0), true, "error: Amount too big"},
        {big, big, true, "ㄜ0:0"},
    };
    for (const auto& c : ops) {
        SCOPED_TRACE(c.a.ToFinString() + (c.sub ? " - " : " + ") + c.b.ToFinString());
        auto r = c.sub ? c.a.Sub(c.b) : c.a.Add(c.b);
        EXPECT_EQ(Shown(r, FinOf), c.want);
        if (r.ok()) {
            // The exact integers check the value apart from the text. The casts give both branches
            // one type, because GMP expressions for + and - have different types.
            mpz_class want = c.sub ? mpz_class(c.a.GetValue() - c.b.GetValue())
                                   : mpz_class(c.a.GetValue() + c.b.GetValue());
            EXPECT_EQ(r->GetValue(), want);
        }
    }

    struct Cmp {
        Amount a, b;
        int order;  // sign of a - b
        bool equal;
    };
    // Order follows the value, but Equal looks at how the amount is held: 10 at 247 and 1 at 248
    // are neither less nor more than each other, yet not Equal. A caller that needs equality of
    // value must not use Equal on amounts that may be unnormalised.
    std::vector<Cmp> cmps = {
        {Fin("ㄜ1:248"), Raw(247, 1, {10}), 0, false},
        {Fin("ㄜ1:248"), NewAmountByUnit248(1), 0, true},
        {Fin("ㄜ-1:248"), Fin("ㄜ1:240"), -1, false},
        {Fin("ㄜ-2:248"), Fin("ㄜ-1:248"), -1, false},
        {Fin("ㄜ100,000,001:240"), Fin("ㄜ1:248"), 1, false},
        {Fin("ㄜ1:255"), big, -1, false},
        {Raw(0, 1, {5}), Amount{}, 1, false},
        {Raw(3, 0, {5}), Amount{}, 0, false},
        {Raw(3, -1, {0}), Raw(200, 1, {0}), 0, false},
    };
    for (const auto& c : cmps) {
        SCOPED_TRACE(c.a.ToFinString() + " vs " + c.b.ToFinString());
        EXPECT_EQ(c.a.LessThan(c.b), c.order < 0);
        EXPECT_EQ(c.a.MoreThan(c.b), c.order > 0);
        // Swapping the operands must mirror the order, so a row with order 0 has to give false
        // both ways round.
        EXPECT_EQ(c.b.LessThan(c.a), c.order > 0);
        EXPECT_EQ(c.a.Equal(c.b), c.equal);
    }

    // The field tests and the sign of the value differ for unit 0 and for zero numerals.
    struct Test {
        Amount a;
        bool positive, negative, empty;
        int sign;  // of the value
    };
    // The field tests look at Unit and Dist, not at the numeral. Unit 0 or Dist 0 counts as empty,
    // so 5 at unit 0 is empty although its value is positive. Dist -1 over a zero byte at unit 3
    // is negative although its value is 0. ValueSign follows the number instead, even past a
    // leading zero byte, as in {0, 1}.
    std::vector<Test> tests = {
        {Fin("ㄜ1:248"), true, false, false, 1},   {Fin("ㄜ-1:1"), false, true, false, -1},
        {Amount{}, false, false, true, 0},         {Raw(0, 1, {5}), false, false, true, 1},
        {Raw(0, -1, {5}), false, false, true, -1}, {Raw(5, 0, {}), false, false, true, 0},
        {Raw(3, -1, {0}), false, true, false, 0},  {Raw(0, -2, {0, 0}), false, false, true, 0},
        {Raw(0, 1, {0}), false, false, true, 0},   {Raw(0, -2, {0, 1}), false, false, true, -1},
    };
    for (const auto& c : tests) {
        SCOPED_TRACE(ToHex(c.a.Serialize()));
        EXPECT_EQ(c.a.IsPositive(), c.positive);
        EXPECT_EQ(c.a.IsNegative(), c.negative);
        EXPECT_EQ(c.a.IsEmpty(), c.empty);
        EXPECT_EQ(c.a.IsNotEmpty(), !c.empty);
        EXPECT_EQ(c.a.ValueSign(), c.sign);
        EXPECT_EQ(c.a.ValueSign(), sgn(c.a.GetValue()));
    }

    Amount original = Fin("ㄜ7:248");
    Amount copy = original.Copy();
    // Changes a numeral byte in place, which would show in the original if the two shared storage.
    copy.Numeral[0] = 8;
    EXPECT_EQ(original.ToFinString(), "ㄜ7:248");
}

TEST(Amount, FinText) {
    struct Write {
        Amount a;
        std::string mark, want;
    };
    // Writing groups the numeral's digits in threes but does not normalise: the bytes 03 E8 at
    // unit 5 print as 1,000:5, not 1:8. The mark is placed before the sign and may be empty.
    std::vector<Write> writes = {
        {Held(1234567, 240), "ㄜ", "ㄜ1,234,567:240"},
        {NewAmountByUnit248(-1), "TVR", "TVR-1:248"},
        {Held(1234, 244), "ㄜ", "ㄜ1,234:244"},
        {Held(123, 1), "", "123:1"},
        {Held(123456, 9), "ㄜ", "ㄜ123,456:9"},
        {Raw(5, 2, {0x03, 0xE8}), "ㄜ", "ㄜ1,000:5"},
        {Amount{}, "ㄜ", "ㄜ0:0"},
    };
    for (const auto& c : writes) EXPECT_EQ(c.a.ToFinStringWithMark(c.mark), c.want);
    EXPECT_EQ(NewAmountByUnit248(1).ToFinString(), "ㄜ1:248");

    struct Read {
        std::string text, want;
    };
    // Spaces and commas are dropped, but a tab or line break is an error. The prefix comes before
    // the sign, so -ㄜ5 fails. The unit must lie in 0 to 255, with leading zeros and a sign allowed
    // if the value fits. The result is normalised: 00120 at 240 reads as 12:241.
    std::vector<Read> reads = {
        {"tvr1,000:248", "ㄜ1:251"},
        {"ㄜ-5:244", "ㄜ-5:244"},
        {"TVZ12:240", "ㄜ12:240"},
        {" ㄜ 1 , 234 : 244 ", "ㄜ1,234:244"},
        {"ㄜ00120:0000240", "ㄜ12:241"},
        {"ㄜ+5:+3", "ㄜ5:3"},
        {"ㄜ5:-0", "ㄜ5:0"},
        {"ㄜ--5:244", "ㄜ5:244"},  // the numeral's own sign is negated again
        {"ㄜ-0:248", "ㄜ0:0"},
        {"ㄜ0:0", "ㄜ0:0"},
        {"ㄜ" + kBig128.get_str() + ":0", "error: Amount too big"},
        {"-ㄜ5:244", "error: format error"},
        {"TVRㄜ5:248", "error: format error"},  // one prefix at most
        {"5:256", "error: format error"},
        {"5:-1", "error: format error"},
        {"5", "error: format error"},
        {":248", "error: format error"},
        {"5:", "error: format error"},
        {"5:248:1", "error: format error"},
        {"1.5:248", "error: format error"},
        {"ㄜ5\t:248", "error: format error"},
        {"ㄜ5:24\n8", "error: format error"},
        {"ㄜ0x5:248", "error: format error"},
        {"", "error: format error"},
    };
    for (const auto& c : reads) {
        SCOPED_TRACE(c.text);
        auto a = NewAmountFromFinString(c.text);
        EXPECT_EQ(Shown(a, FinOf), c.want);
        // An accepted text, written out and read again, must give the same fields and not merely
        // the same value.
        EXPECT_TRUE(!a.ok() || Fin(a->ToFinString()).Equal(*a));
    }
}

// Independent model of a base-2 float: rounds a rational to `bits` significant bits, ties to even.
mpq_class RoundToBits(const mpq_class& q, unsigned long bits) {
    // Zero has no leading bit to scale to, so it leaves before the exponent is estimated.
    if (sgn(q) == 0) return q;
    mpq_class a = abs(q);
    // The difference in bit lengths is floor(log2 a) or one more. For 2/3 both parts have 2 bits,
    // so e is 0 while the true exponent is -1.
    long e = static_cast<long>(mpz_sizeinbase(a.get_num_mpz_t(), 2)) -
             static_cast<long>(mpz_sizeinbase(a.get_den_mpz_t(), 2));
    mpq_class scaled;
    auto scale = [&](long shift) {  // scaled = a × 2^shift
        if (shift >= 0)
            mpq_mul_2exp(scaled.get_mpq_t(), a.get_mpq_t(), shift);
        else
            mpq_div_2exp(scaled.get_mpq_t(), a.get_mpq_t(), -shift);
    };
    // Scales a so that its integer part has exactly `bits` bits. For 2/3 and 3 bits the first
    // shift of 2 gives 8/3, below 4, so the shift becomes 3 and 16/3 lies in the wanted range from
    // 4 up to 8.
    long shift = static_cast<long>(bits) - 1 - e;
    scale(shift);
    if (scaled < Pow(2, bits - 1)) scale(++shift);  // the estimate of e may be one too high
    mpz_class whole;
    mpz_fdiv_q(whole.get_mpz_t(), scaled.get_num_mpz_t(), scaled.get_den_mpz_t());
    mpq_class rest = scaled - mpq_class(whole);
    // The fraction left over decides: 16/3 leaves 1/3 and stays 5, so 2/3 becomes 5/8. On an exact
    // half the odd whole number goes up: to 2 bits, 5/2 stays 2 and 7/2 becomes 4.
    if (rest > mpq_class(1, 2) || (rest == mpq_class(1, 2) && mpz_odd_p(whole.get_mpz_t()))) whole += 1;
    mpq_class r(whole);
    // Undoes the shift exactly, since a rational takes any power of two without rounding.
    if (shift >= 0)
        mpq_div_2exp(r.get_mpq_t(), r.get_mpq_t(), shift);
    else
        mpq_mul_2exp(r.get_mpq_t(), r.get_mpq_t(), -shift);
    return sgn(q) < 0 ? mpq_class(-r) : r;
}

TEST(Amount, MeiFloat) {
    struct Case {
        Amount a;
        bool stepsMatter;  // per-step rounding gives another double than rounding the exact product once
    };
    std::vector<Case> cases = {
        {NewAmountByUnit248(1), false},
        {Held(1, 240), false},
        {Held(23183, 240), true},
        {Held(-23183, 240), true},
        {Held(2067, 200), true},
        {Held(mpz_class("18446744073709549897"), 255), true},
        {Held(Pow(2, 100) + 1, 0), false},  // unscaled, at its own 101-bit precision
        {Held(Pow(2, 100) + 1, 250), false},
        {Raw(0, 1, {5}), false},
    };
    // The model must multiply by this double and not by 1/10, because the tiny difference between
    // them can reach the rounded result.
    const mpq_class tenth(0.1);  // exactly the double nearest 0.1
    for (const auto& c : cases) {
        SCOPED_TRACE(c.a.ToFinString());
        // Dividing out 10^Unit is exact and recovers the numeral. Its bit length sets the working
        // precision, with 64 as the minimum: 2^100 + 1 needs 101 bits.
        mpz_class numeral = abs(c.a.GetValue() / Pow(10, c.a.Unit));
        unsigned long precision = std::max<unsigned long>(64, mpz_sizeinbase(numeral.get_mpz_t(), 2));
        mpq_class stepped(numeral), exact(numeral);
        if (c.a.Dist < 0) stepped = exact = -stepped;
        // Moves the unit to 248 one factor of ten at a time, rounding after each: unit 240 takes
        // eight steps by tenth, unit 255 seven by ten. Unit 0 skips both loops, so its numeral is
        // taken as it stands.
        for (int i = 248; c.a.Unit != 0 && i < c.a.Unit; ++i) {
            stepped = RoundToBits(stepped * 10, precision);
            exact *= 10;
        }
        for (int i = c.a.Unit; c.a.Unit != 0 && i < 248; ++i) {
            stepped = RoundToBits(stepped * tenth, precision);
            exact *= tenth;
        }
        BigFloat f = c.a.ToMeiBigFloat();
        EXPECT_EQ(f.precision(), static_cast<mpfr_prec_t>(precision));
        EXPECT_EQ(mpfr_cmp_q(f.get(), stepped.get_mpq_t()), 0);
        double want = RoundToBits(stepped, 53).get_d();  // exact: 53 bits fit a double
        EXPECT_EQ(c.a.ToMei(), want);
        // Confirms that the row is still a useful one: where stepsMatter is true, an
        // implementation that rounded once at the end would return a different double.
        EXPECT_EQ(want != RoundToBits(exact, 53).get_d(), c.stepsMatter);
    }
    // The unscaled reading of unit 0 gives 5.0 here, whereas the mei text of the same amount is
    // "0".
    EXPECT_EQ(Raw(0, 1, {5}).ToMei(), 5.0);
    EXPECT_EQ(Fin("ㄜ3:251").ToMei(), 3000.0);
}

TEST(Amount, MeiText) {
    struct Write {
        Amount a;
        std::string want;
    };
    // The text keeps up to nine fraction digits, rounds halves to even and drops trailing zeros.
    // 15 at 238 is 1.5 units of the ninth digit and goes to 2, 25 is 2.5 and also goes to 2, and
    // 35 is 3.5 and goes to 4. A negative amount that rounds to nothing prints "0" without a sign.
    std::vector<Write> writes = {
        {NewAmountByUnit248(1), "1"},
        {Held(1, 244), "0.0001"},
        {Held(123, 246), "1.23"},
        {Held(-15, 247), "-1.5"},
        {Held(333333333, 239), "0.333333333"},
        {Held(123456789, 239), "0.123456789"},
        {Held(5, 238), "0"},  // half of the last digit, to even
        {Held(15, 238), "0.000000002"},
        {Held(25, 238), "0.000000002"},
        {Held(35, 238), "0.000000004"},
        {Held(251, 237), "0.000000003"},
        {Held(251, 236), "0"},
        {Held(-5, 238), "0"},
        {Held(mpz_class("999999999999"), 236), "1"},
        {Raw(246, 1, {100}), "1"},
        {Held(Pow(10, 45), 255), "1" + std::string(52, '0')},
        {Held(1, 255), "10000000"},
        {Raw(0, 1, {5}), "0"},
        {Amount{}, "0"},
    };
    for (const auto& c : writes) {
        SCOPED_TRACE(c.a.ToFinString());
        EXPECT_EQ(c.a.ToMeiString(), c.want);
    }
    EXPECT_EQ(Held(123, 246).ToMeiOrFinString(true), "1.23");
    EXPECT_EQ(Held(123, 246).ToMeiOrFinString(false), "ㄜ123:246");

    struct Read {
        std::string text, want;
    };
    // Reading keeps eight fraction digits, cuts the rest and normalises at unit 240, so 0.29 is
    // 29,000,000 there and becomes 29:246. The scaled number must fit 64 bits:
    // 184467440737.09551615 gives 2^64 - 1, and one more in the last digit is out of range. A
    // leading minus is refused even for zero.
    std::vector<Read> reads = {
        {"0.00000001", "ㄜ1:240"},
        {"1", "ㄜ1:248"},
        {"0.29", "ㄜ29:246"},
        {"0.57", "ㄜ57:246"},
        {"+2.5", "ㄜ25:247"},
        {"5.", "ㄜ5:248"},
        {".5", "ㄜ5:247"},
        {"007.10", "ㄜ71:247"},
        {"0.123456789", "ㄜ12,345,678:240"},  // cut past 8 fraction digits
        {"0", "ㄜ0:0"},
        {"184467440737.09551615", "ㄜ18,446,744,073,709,551,615:240"},
        {"184467440737.09551616", "error: mei amount <184467440737.09551616> is out of range"},
        {"99999999999999999999", "error: mei amount <99999999999999999999> is out of range"},
        {"", "error: mei amount is empty"},
        {"-1", "error: mei amount <-1> must not be negative"},
        {"-0", "error: mei amount <-0> must not be negative"},
    };
    // These rows are built in a loop because the error quotes the rejected text.
    for (std::string bad :
         {"NaN", "inf", "+Inf", "1e5", " 1", "1 ", "1,5", ".", "+", "1.2.3", "0x10", "+-1"}) {
        reads.push_back({bad, "error: mei amount <" + bad + "> is not a decimal number"});
    }
    for (const auto& c : reads) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Shown(NewAmountFromMeiStringUnsafe(c.text), FinOf), c.want);
    }
}

TEST(Amount, Compressions) {
    using Pair = std::pair<Amount, bool>;
    auto show = [](const Pair& p) { return p.first.ToFinString() + (p.second ? " changed" : " same"); };
    struct Compress {
        Amount a;
        int digits;
        bool roundUp;
        std::string want;
    };
    // Digits are dropped from the end, with the unit going up by one for each, until the count
    // fits. Rounding up adds one whenever a digit goes, not once at the end: 99999:244 becomes
    // 10000:245, which is again too long, and then 1001:246. Without it the tail is cut and the
    // result normalised, so 100000:250 ends as 1:255. Needing a unit above 255 is an error.
    std::vector<Compress> compress = {
        {Held(123456, 240), 4, true, "ㄜ1,235:242 changed"},
        {Held(9999, 244), 4, true, "ㄜ9,999:244 same"},
        {Held(99999, 244), 4, true, "ㄜ1,001:246 changed"},
        {Held(1234500, 240), 4, false, "ㄜ1,234:243 changed"},
        {Held(100000, 250), 4, false, "ㄜ1:255 changed"},
        {Held(-123456, 240), 4, true, "ㄜ1,235:242 changed"},
        {Held(12345, 254), 4, true, "ㄜ1,235:255 changed"},
        {Held(123456, 254), 4, true, "error: bill.Unit too much long."},
        {Held(5, 248), 0, true, "error: bill.Unit too much long."},  // no count fits no digit
        {Held(5, 248), 0, false, "error: bill.Unit too much long."},
        {Held(Pow(10, 40), 0), 40, true, "ㄜ1,000,000,000,000,000,000,000,000,000,000,000,000,001:1 changed"},
        {Held(Pow(10, 40) - 1, 0), 40, true, Held(Pow(10, 40) - 1, 0).ToFinString() + " same"},
        {Amount{}, 4, true, "ㄜ0:0 same"},
    };
    for (const auto& c : compress) {
        SCOPED_TRACE(c.a.ToFinString() + " to " + std::to_string(c.digits));
        auto r = c.a.CompressForMainNumLen(c.digits, c.roundUp);
        EXPECT_EQ(r.ok() ? show(*r) : "error: " + r.error().text(), c.want);
        // An amount reported as unchanged must keep its fields, not just its value.
        EXPECT_TRUE(!r.ok() || r->second || r->first.Equal(c.a));
    }

    struct Ellipsis {
        Amount a;
        std::string want;  // wire form and flag, or the error
    };
    // 10^22 has 74 bits and so needs 10 bytes, one more than fits.
    Amount ten = Held(Pow(10, 22), 200);  // 10 bytes
    // Eleven bytes leave nine for the numeral after unit and length. Decimal digits are cut until
    // it fits, and each raises the unit by one. 2^80 takes three cuts, to 71 bits, so unit 252
    // ends at 255 and unit 253 fails.
    std::vector<Ellipsis> ellipsis = {
        {Held(Pow(2, 72) - 1, 100), "64 09 ffffffffffffffffff same"},
        {ten, "c9 09 " + ToHex(MagnitudeBytes(Pow(10, 21))) + " changed"},  // ends in zero: not normalised
        {Held(-Pow(10, 22), 200), "c9 f7 " + ToHex(MagnitudeBytes(Pow(10, 21))) + " changed"},
        {Held(Pow(2, 80), 252), "ff 09 " + ToHex(MagnitudeBytes(Pow(2, 80) / 1000)) + " changed"},
        {Held(Pow(2, 80), 253), "error: Amount is too big."},
        {Held(Pow(10, 22), 255), "error: Amount is too big."},
    };
    for (const auto& c : ellipsis) {
        SCOPED_TRACE(c.a.ToFinString());
        auto r = c.a.EllipsisDecimalFor11SizeStore();
        std::string got = "error: " + r.error().text();
        if (r.ok()) {
            const Amount& b = r->first;
            // The fields are shown raw because fin text would hide the length byte: f7 is -9, a
            // negative numeral of nine bytes.
            got = ToHex(Bytes{b.Unit}) + " " + ToHex(Bytes{static_cast<uint8_t>(b.Dist)}) + " " +
                  ToHex(b.Numeral) + (r->second ? " changed" : " same");
            EXPECT_LE(b.Size(), 11u);
        }
        EXPECT_EQ(got, c.want);
    }
}

}  // namespace
}  // namespace tevrin::core::fields
