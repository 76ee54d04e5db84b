// Luffa-512's S-box on four words, a0 the lowest bit, as a circuit of two-input operations on any word
// type W with ~, &, | and ^: the portable code (luffa512.cpp) runs it on its Quad and plain words, the
// AVX2 form (luffa512_avx2.cpp) on 256-bit registers. Each includes it inside its own unnamed namespace,
// so that each compiles its own copy for its instruction set. Always inlined: the compiler keeps the words
// in registers only when the whole step is one body. Values only; any thread.
#pragma once

template <typename W>
[[gnu::always_inline]] inline void SubCrumb(W& a0, W& a1, W& a2, W& a3) {
    W t = a0;
    a0 = a0 | a1;
    a2 = a2 ^ a3;
    a1 = ~a1;
    a0 = a0 ^ a3;
    a3 = a3 & t;
    a1 = a1 ^ a3;
    a3 = a3 ^ a2;
    a2 = a2 & a0;
    a0 = ~a0;
    a2 = a2 ^ a1;
    a1 = a1 | a3;
    t = t ^ a1;
    a3 = a3 ^ a2;
    a2 = a2 & a1;
    a1 = a1 ^ a0;
    a0 = t;
}
