/*
 * Unpacks bytes by shifting right from bit 7 down and packs them by shifting left: 0xA0 becomes
 * 1,0,1,0,0,0,0,0 and back.
 */
#include "mint/difficulty/bits.hpp"

namespace tevrin::mint::difficulty {

Bits BytesToBits(core::sys::ByteView bytes) {
    Bits bits;
    bits.reserve(bytes.size() * 8);
    for (uint8_t b : bytes) {
        for (int i = 7; i >= 0; --i) bits.push_back(static_cast<uint8_t>((b >> i) & 1));
    }
    return bits;
}

core::sys::Bytes BitsToBytes(const Bits& bits) {
    // Integer division leaves out a partial byte: 20 bits give 2 bytes.
    core::sys::Bytes out(bits.size() / 8);
    for (size_t i = 0; i < out.size(); ++i) {
        uint8_t b = 0;
        for (size_t k = 0; k < 8; ++k) b = static_cast<uint8_t>((b << 1) | (bits[i * 8 + k] & 1));
        out[i] = b;
    }
    return out;
}

}  // namespace tevrin::mint::difficulty
