// Field values for tests, built field by field so that expected bytes do not depend on normalising:
// amounts from a fin text or exactly as given, byte strings of one repeated byte, placeholder signatures and real ones.
// Single test thread.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>
#include <utility>

#include "core/account/account.hpp"
#include "core/fields/amount.hpp"
#include "core/fields/bytes_n.hpp"
#include "core/fields/sign.hpp"
#include "core/sys/bytes.hpp"

namespace tevrin::testing {

// The normalised amount of a fin text such as "ㄜ306:247" (30.6 coins).
inline core::fields::Amount Fin(std::string_view text) {
    auto a = core::fields::NewAmountFromFinString(text);
    EXPECT_TRUE(a.ok()) << text;
    return a.ok() ? *a : core::fields::Amount{};
}

// An amount exactly as given, not normalised, as it may arrive on the wire.
inline core::fields::Amount Raw(uint8_t unit, int8_t dist, core::sys::Bytes numeral) {
    core::fields::Amount a;
    a.Unit = unit;
    a.Dist = dist;
    a.Numeral = std::move(numeral);
    return a;
}
// The same with the length byte taken from the numeral, negated for a negative amount.
inline core::fields::Amount Amt(uint8_t unit, core::sys::Bytes numeral, bool negative = false) {
    const int length = static_cast<int>(numeral.size());
    return Raw(unit, static_cast<int8_t>(negative ? -length : length), std::move(numeral));
}

template <uint32_t N>
core::fields::BytesN<N> Filled(uint8_t fill) {
    core::fields::BytesN<N> b;
    b.bytes.fill(fill);
    return b;
}

// A signature that verifies nothing: the key bytes and the signature bytes each one repeated byte.
inline core::fields::Sign FakeSign(uint8_t key, uint8_t sig) {
    return core::fields::Sign{Filled<33>(key), Filled<64>(sig)};
}

// The signature of `who` over a hash.
inline core::fields::Sign SignWith(const core::account::Account& who, const core::fields::Bytes32& hash) {
    auto sig = who.Private.Sign(hash);
    EXPECT_TRUE(sig.ok());
    return core::fields::Sign{who.PublicKey, sig.ok() ? *sig : core::fields::Bytes64{}};
}

}  // namespace tevrin::testing
