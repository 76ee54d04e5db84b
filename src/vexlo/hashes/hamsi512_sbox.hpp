// Hamsi-512's S-box on the words of one column, a from row 0 giving the lowest bit, as a circuit of
// two-input operations on any word type V with ~, &, ^: the portable code (hamsi512.cpp) runs it on its
// Quad, the AVX2 form (hamsi512_avx2.cpp) on 256-bit registers. Each includes it inside its own unnamed
// namespace, so that each compiles its own copy for its instruction set. Always inlined: the state stays
// in registers only when a round is one body. Values only; any thread.
#pragma once

template <typename V>
[[gnu::always_inline]] inline void SBox(V& a, V& b, V& c, V& d) {
    const V bc = b ^ c, ac = a & c, bd = b & d, ad = a & d;
    const V v = a ^ bc ^ (ac & b);
    const V q = (c & (b ^ d)) ^ (ad & bc);
    const V na = bc ^ d ^ ac;
    const V nb = v ^ ad ^ q;
    const V nc = a ^ b ^ d ^ bd ^ q;
    d = ~(v ^ bd);
    a = na, b = nb, c = nc;
}
