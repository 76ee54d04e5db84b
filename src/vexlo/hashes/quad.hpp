// Four 32-bit words handled as one: the word-parallel state of Hamsi-512, of Luffa-512's first four lanes
// and of JH-512's bit-sliced words. Written as plain loops, which the compiler keeps in one vector
// register; always inlined, because unrolled rounds exceed the compiler's inlining budget. Values only;
// any thread.
#pragma once

#include <bit>
#include <cstdint>

namespace tevrin::vexlo {

struct Quad {
    uint32_t w[4];
};

[[gnu::always_inline]] inline Quad operator^(Quad a, const Quad& b) {
    for (int i = 0; i < 4; ++i) a.w[i] ^= b.w[i];
    return a;
}
[[gnu::always_inline]] inline Quad operator&(Quad a, const Quad& b) {
    for (int i = 0; i < 4; ++i) a.w[i] &= b.w[i];
    return a;
}
[[gnu::always_inline]] inline Quad operator|(Quad a, const Quad& b) {
    for (int i = 0; i < 4; ++i) a.w[i] |= b.w[i];
    return a;
}
[[gnu::always_inline]] inline Quad operator~(Quad a) {
    for (int i = 0; i < 4; ++i) a.w[i] = ~a.w[i];
    return a;
}
template <int n>
[[gnu::always_inline]] inline Quad Rotl(Quad a) {
    for (int i = 0; i < 4; ++i) a.w[i] = std::rotl(a.w[i], n);
    return a;
}
template <int n>
[[gnu::always_inline]] inline Quad Shl(Quad a) {
    for (int i = 0; i < 4; ++i) a.w[i] <<= n;
    return a;
}

}  // namespace tevrin::vexlo
