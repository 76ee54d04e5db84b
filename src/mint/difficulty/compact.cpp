/*
 * Converts proof-of-work targets between the 4-byte compact form, 32 big-endian bytes and a big
 * integer. The compact conversions lay the target out as a string of bits, and the big-integer
 * functions go through the 32-byte form, so both routes round and cut alike. No state is shared; a
 * caller must keep to one generation for encoding and decoding, since the same compact value means
 * different targets in each.
 */
#include "mint/difficulty/compact.hpp"

#include <algorithm>

#include "core/fields/amount.hpp"
#include "core/sys/output.hpp"
#include "mint/difficulty/bits.hpp"
#include "mint/difficulty/constants.hpp"
#include "core/sys/sprintf.hpp"

namespace tevrin::mint::difficulty {

namespace {

constexpr size_t kTargetBits = kHashSize * 8;  // bits
constexpr size_t kCompactBits = 24;            // significant bits b1 b2 b3 of a compact form

void AppendCompactBits(Bits& bits, uint32_t compact) {
    for (int i = static_cast<int>(kCompactBits) - 1; i >= 0; --i) {
        bits.push_back(static_cast<uint8_t>((compact >> i) & 1));
    }
}

// The first 32 bytes of the packed bits, zero-filled when fewer.
Target FirstTargetBytes(const Bits& bits) {
    // BitsToBytes drops an incomplete last byte, so a first-generation form with b0 = 255 has 25
    // bits, of which 24 are kept and the lowest bit of b3 is lost.
    core::sys::Bytes packed = BitsToBytes(bits);
    Target out;
    std::copy_n(packed.begin(), std::min<size_t>(packed.size(), kHashSize), out.bytes.begin());
    return out;
}

// Position of the first 1 bit, or bits.size() when there is none.
size_t FirstOne(const Bits& bits) {
    return static_cast<size_t>(std::find(bits.begin(), bits.end(), 1) - bits.begin());
}

}  // namespace

// For example 0xF8123456 gives 7 zero bits, a 1 and the 24 bits: bytes 01 12 34 56, then zeros.
// Hash256ToUint32_v1 turns these into 0xF8891A2B, because it takes the leading 1 as the first of
// its 24 bits.
Target Uint32ToHash_v1(uint32_t compact) {
    const size_t zeros = 255 - (compact >> 24);
    Bits bits(zeros, 0);
    bits.push_back(1);
    AppendCompactBits(bits, compact);
    return FirstTargetBytes(bits);
}

Target Uint32ToHash256_v1(uint32_t compact) { return Uint32ToHash_v1(compact); }

uint32_t Hash256ToUint32_v1(core::sys::ByteView hash) {
    if (hash.size() != kHashSize) core::sys::Fatal(core::sys::Sprintf("hash length not be %d", hash.size()));
    const Bits bits = BytesToBits(hash);
    size_t a = FirstOne(bits);
    if (a == bits.size()) a = 0;
    // Keeps the 24 bits read below inside the hash. A hash of value 1 has its first 1 at 255, is
    // read from 231 and gives 0x18000000.
    a = std::min<size_t>(a, kTargetBits - kCompactBits - 1);  // at most 231
    uint32_t low = 0;
    for (size_t i = 0; i < kCompactBits; ++i) low = (low << 1) | bits[a + i];
    return (static_cast<uint32_t>(255 - a) << 24) | low;
}

// With fill 0, 0xF8123456 gives bytes 00 24 68 AC, then zeros. Encoding that gives 0xF591A2B0,
// another compact form of the same target, since the encoder starts at the first 1 bit.
Target DifficultyUint32ToHashEx(uint32_t compact, uint8_t fill) {
    const size_t zeros = 255 - (compact >> 24);
    Bits bits(zeros, 0);
    AppendCompactBits(bits, compact);
    // With b0 below 23 the bits already exceed 256; nothing is filled, and FirstTargetBytes cuts
    // the lowest ones.
    if (bits.size() < kTargetBits) bits.resize(kTargetBits, fill ? 1 : 0);
    return FirstTargetBytes(bits);
}

uint32_t DifficultyHashToUint32(core::sys::ByteView hash) {
    const Bits bits = BytesToBits(hash);
    const size_t i = FirstOne(bits);
    uint32_t low = 0;
    for (size_t k = 0; k < kCompactBits; ++k) {
        const uint8_t bit = i + k < bits.size() ? bits[i + k] : 1;
        low = (low << 1) | bit;
    }
    const uint8_t b0 = static_cast<uint8_t>(255 - i);  // modulo 256: no 1 bit at all gives 0xFF
    return (static_cast<uint32_t>(b0) << 24) | low;
}

mpz_class DifficultyHashToBig(core::sys::ByteView hash) {
    return core::fields::MagnitudeFromBytes(hash);
}

Target DifficultyBigToHash(const mpz_class& value) {
    Target out;
    if (sgn(value) <= 0) return out;
    // Bits rounded up to whole bytes: 256 needs 9 bits, so 2 bytes, and is written from byte 30 on
    // as 01 00. Zero has returned above.
    const size_t len = (mpz_sizeinbase(value.get_mpz_t(), 2) + 7) / 8;
    if (len > kHashSize) {
        out.bytes.fill(0xFF);
        return out;
    }
    size_t written = 0;
    mpz_export(out.bytes.data() + (kHashSize - len), &written, 1, 1, 1, 0, value.get_mpz_t());
    return out;
}

Target BigToHash256_v1(const mpz_class& value) { return DifficultyBigToHash(value); }

mpz_class Uint32ToBig_v1(uint32_t compact) { return DifficultyHashToBig(Uint32ToHash256_v1(compact).View()); }

uint32_t BigToUint32_v1(const mpz_class& value) { return Hash256ToUint32_v1(BigToHash256_v1(value).View()); }

mpz_class DifficultyUint32ToBig(uint32_t compact) {
    return DifficultyHashToBig(DifficultyUint32ToHashEx(compact, 0).View());
}

uint32_t DifficultyBigToUint32(const mpz_class& value) {
    return DifficultyHashToUint32(DifficultyBigToHash(value).View());
}

}  // namespace tevrin::mint::difficulty
