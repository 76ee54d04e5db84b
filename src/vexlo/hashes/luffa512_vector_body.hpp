// The body of Luffa-512's vector forms, luffa512_avx2.cpp and luffa512_avx512.cpp: all five lanes side by
// side in 256-bit registers, register i holding word i of every lane. Only those files include it, each
// inside its own unnamed namespace after <immintrin.h>, <cstring> and luffa512_shared.hpp, so that all of
// it is compiled for that file's instruction set alone. Before the include the file defines what differs
// between the sets:
//   template <int n> __m256i Rotl(__m256i x)  each 32-bit word rotated left by n
//   template <int n> __m256i RotlXor(__m256i a, __m256i x)  Rotl<n>(a) ^ x
//   __m256i RotlByLane(__m256i x)  the word of lane j rotated left by j, the spare slots left alone
//   void SubCrumb(__m256i& a0, __m256i& a1, __m256i& a2, __m256i& a3)  the S-box on four words, a0 the
//                                                                       lowest bit
// It gives VectorDigest, the same digest as Luffa512Digest for every message; any thread.
#pragma once

constexpr size_t kBlockSize = 32;  // bytes
constexpr int kWords = kLuffaLaneWords;
constexpr int kSlots = 8;  // 32-bit slots of a register; lane j sits in slot j, slots 5..7 are spare

// Word i of every lane, lane j in slot j; the spare slots are zero.
struct Transposed {
    alignas(32) uint32_t words[kWords][kSlots];
};
struct StepConstants {
    Transposed c0, c4;  // by step instead of word
};
constexpr StepConstants kStepConstants = [] {
    StepConstants t{};
    for (int r = 0; r < kLuffaSteps; ++r) {
        for (int j = 0; j < kLuffaLanes; ++j) {
            t.c0.words[r][j] = kLuffaStepConst0[j][r];
            t.c4.words[r][j] = kLuffaStepConst4[j][r];
        }
    }
    return t;
}();
constexpr Transposed kInitial = [] {
    Transposed t{};
    for (int i = 0; i < kWords; ++i)
        for (int j = 0; j < kLuffaLanes; ++j) t.words[i][j] = kLuffaInitialState[j][i];
    return t;
}();

inline __m256i Load(const void* p) { return _mm256_load_si256(static_cast<const __m256i*>(p)); }

[[gnu::always_inline]] inline void MixWord(__m256i& u, __m256i& v) {
    v = v ^ u;
    u = RotlXor<2>(u, v);
    v = RotlXor<14>(v, u);
    u = RotlXor<10>(u, v);
    v = Rotl<1>(v);
}

// The tweak and the eight steps, on every lane at once.
[[gnu::always_inline]] inline void Permute(__m256i* w) {
    __m256i w0 = w[0], w1 = w[1], w2 = w[2], w3 = w[3];
    __m256i w4 = w[4], w5 = w[5], w6 = w[6], w7 = w[7];
    // Lane j rotates words 4..7 by j.
    w4 = RotlByLane(w4), w5 = RotlByLane(w5), w6 = RotlByLane(w6), w7 = RotlByLane(w7);
#pragma GCC unroll 8
    for (int r = 0; r < kLuffaSteps; ++r) {
        SubCrumb(w0, w1, w2, w3);
        SubCrumb(w5, w6, w7, w4);
        MixWord(w0, w4);
        MixWord(w1, w5);
        MixWord(w2, w6);
        MixWord(w3, w7);
        w0 = w0 ^ Load(kStepConstants.c0.words[r]);
        w4 = w4 ^ Load(kStepConstants.c4.words[r]);
    }
    w[0] = w0, w[1] = w1, w[2] = w2, w[3] = w3, w[4] = w4, w[5] = w5, w[6] = w6, w[7] = w7;
}

// Multiplies every lane (W = __m256i) or one lane (W = uint32_t) by 2 in place: word moves and three sums
// of the top word.
template <typename W>
[[gnu::always_inline]] inline void Mul2(W* x) {
    const W top = x[7];
    x[7] = x[6], x[6] = x[5], x[5] = x[4], x[4] = x[3] ^ top;
    x[3] = x[2] ^ top, x[2] = x[1], x[1] = x[0] ^ top, x[0] = top;
}

// The sum of the five lanes in every slot.
[[gnu::always_inline]] inline __m256i LaneSum(__m256i x) {
    x = x & _mm256_setr_epi32(-1, -1, -1, -1, -1, 0, 0, 0);
    x = x ^ _mm256_permute2x128_si256(x, x, 1);
    x = x ^ _mm256_shuffle_epi32(x, 0x4e);
    return x ^ _mm256_shuffle_epi32(x, 0xb1);
}

// Message injection; `message` is null in the blank rounds.
[[gnu::always_inline]] inline void Inject(__m256i* w, const Transposed* message) {
    __m256i t[kWords];
#pragma GCC unroll 8
    for (int i = 0; i < kWords; ++i) t[i] = LaneSum(w[i]);
    Mul2(t);
#pragma GCC unroll 8
    for (int i = 0; i < kWords; ++i) w[i] = w[i] ^ t[i];
    // Lane j from itself and lane j + 1 (lane 4 from lane 0), then from the other neighbour.
    const __m256i next = _mm256_setr_epi32(1, 2, 3, 4, 0, 5, 6, 7);
    const __m256i previous = _mm256_setr_epi32(4, 0, 1, 2, 3, 5, 6, 7);
    __m256i shifted[kWords];
#pragma GCC unroll 8
    for (int i = 0; i < kWords; ++i) shifted[i] = _mm256_permutevar8x32_epi32(w[i], next);
    Mul2(w);
#pragma GCC unroll 8
    for (int i = 0; i < kWords; ++i) {
        w[i] = w[i] ^ shifted[i];
        shifted[i] = _mm256_permutevar8x32_epi32(w[i], previous);
    }
    Mul2(w);
#pragma GCC unroll 8
    for (int i = 0; i < kWords; ++i) w[i] = w[i] ^ shifted[i];
    if (message == nullptr) return;
#pragma GCC unroll 8
    for (int i = 0; i < kWords; ++i) w[i] = w[i] ^ Load(message->words[i]);
}

// The message words, lane j getting them times 2^j.
void SpreadMessage(const uint8_t* block, Transposed& m) {
    uint32_t x[kWords];
    for (int i = 0; i < kWords; ++i) {
        x[i] = uint32_t{block[4 * i]} << 24 | uint32_t{block[4 * i + 1]} << 16 |
               uint32_t{block[4 * i + 2]} << 8 | uint32_t{block[4 * i + 3]};
    }
    std::memset(&m, 0, sizeof m);
    for (int j = 0; j < kLuffaLanes; ++j) {
        for (int i = 0; i < kWords; ++i) m.words[i][j] = x[i];
        Mul2(x);
    }
}

void Absorb(__m256i* w, const uint8_t* block) {
    Transposed m;
    SpreadMessage(block, m);
    Inject(w, &m);
    Permute(w);
}

// A blank round, then the sum of the lanes as 32 digest bytes.
void BlankRound(__m256i* w, uint8_t* out) {
    Inject(w, nullptr);
    Permute(w);
#pragma GCC unroll 8
    for (int i = 0; i < kWords; ++i) {
        const uint32_t h = static_cast<uint32_t>(_mm256_cvtsi256_si32(LaneSum(w[i])));
        out[4 * i] = static_cast<uint8_t>(h >> 24);
        out[4 * i + 1] = static_cast<uint8_t>(h >> 16);
        out[4 * i + 2] = static_cast<uint8_t>(h >> 8);
        out[4 * i + 3] = static_cast<uint8_t>(h);
    }
}

// The one-shot digest of any message, for the file's entry point.
void VectorDigest(const uint8_t* data, size_t size, uint8_t* digest) {
    __m256i w[kWords];
#pragma GCC unroll 8
    for (int i = 0; i < kWords; ++i) w[i] = Load(kInitial.words[i]);
    for (; size >= kBlockSize; data += kBlockSize, size -= kBlockSize) Absorb(w, data);
    uint8_t last[kBlockSize] = {};
    if (size > 0) std::memcpy(last, data, size);
    last[size] = kLuffaPadByte;
    Absorb(w, last);
    BlankRound(w, digest);
    BlankRound(w, digest + kBlockSize);
}
