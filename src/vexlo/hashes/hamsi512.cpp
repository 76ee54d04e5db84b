#include "vexlo/hashes/hamsi512.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

#include "vexlo/hashes/block_feed.hpp"
#include "vexlo/hashes/bytes_order.hpp"
#include "vexlo/hashes/hamsi512_shared.hpp"
#include "vexlo/hashes/quad.hpp"

namespace tevrin::vexlo {
namespace {

constexpr int kWords = Hamsi512::kChainWords;
constexpr int kStateWords = kHamsiStateWords;
constexpr int kRounds = kHamsiRounds;
constexpr int kFinalRounds = kHamsiFinalRounds;
constexpr uint8_t kPadByte = kHamsiPadByte;

constexpr const uint32_t (&kInitialChain)[kWords] = kHamsiInitialChain;
constexpr const uint32_t (&kAlpha)[kStateWords] = kHamsiAlpha;
constexpr const uint32_t (&kAlphaFinal)[kStateWords] = kHamsiAlphaFinal;
constexpr const uint32_t (&kEvenRows)[32][kWords] = kHamsiEvenRows;

// Row of any message bit: an odd row is its even neighbour times the generator of GF(4), which moves the
// high half down and puts the sum of both halves on top.
constexpr void Row(int bit, uint32_t* row) {
    const uint32_t* even = kEvenRows[bit / 2];
    for (int w = 0; w < 8; ++w) {
        row[w] = bit % 2 == 0 ? even[w] : even[w + 8];
        row[w + 8] = bit % 2 == 0 ? even[w + 8] : even[w] ^ even[w + 8];
    }
}

// Expansion by nibbles (see HamsiNibbleRows).
using NibbleRows = HamsiNibbleRows;
constexpr NibbleRows MakeNibbleRows() {
    NibbleRows t{};
    for (int p = 0; p < 16; ++p) {
        for (int v = 0; v < 16; ++v) {
            for (int b = 0; b < 4; ++b) {
                if ((v >> b & 1) == 0) continue;
                uint32_t row[kWords] = {};
                Row(4 * p + b, row);
                for (int w = 0; w < kWords; ++w) t.rows[p][v][w] ^= row[w];
            }
        }
    }
    return t;
}
constexpr NibbleRows kNibbleRows = MakeNibbleRows();

inline void Expand(const uint8_t* block, uint32_t* m) {
    std::memset(m, 0, kWords * sizeof(uint32_t));
    for (int i = 0; i < 8; ++i) {
        const uint32_t* lo = kNibbleRows.rows[2 * i][block[i] & 15];
        const uint32_t* hi = kNibbleRows.rows[2 * i + 1][block[i] >> 4];
        for (int w = 0; w < kWords; ++w) m[w] ^= lo[w] ^ hi[w];
    }
}

// Lane picks of four state words, which the compiler turns into vector shuffles.
// Lane l of the result is lane l + k of x.
template <int k>
inline Quad Turn(const Quad& x) {
    return Quad{{x.w[k % 4], x.w[(k + 1) % 4], x.w[(k + 2) % 4], x.w[(k + 3) % 4]}};
}

// Lanes i0, i1 of x, then lanes j0, j1 of y.
template <int i0, int i1, int j0, int j1>
inline Quad Pick(const Quad& x, const Quad& y) {
    return Quad{{x.w[i0], x.w[i1], y.w[j0], y.w[j1]}};
}

// Lanes 0, 1 of x and y interleaved, or lanes 2, 3.
inline Quad LowWords(const Quad& x, const Quad& y) { return Quad{{x.w[0], y.w[0], x.w[1], y.w[1]}}; }
inline Quad HighWords(const Quad& x, const Quad& y) { return Quad{{x.w[2], y.w[2], x.w[3], y.w[3]}}; }

// The state is four rows of eight columns; each row is held as its even columns e (0, 2, 4, 6) and its
// odd columns o (1, 3, 5, 7). Then the S-box works on whole groups, the diagonal mixes need only lane
// turns, and the four mixes inside rows need one small transpose.
struct State {
    Quad e[4], o[4];
};

#include "vexlo/hashes/hamsi512_sbox.hpp"

// Always inlined, like the S-box: the state stays in registers only when a round is one body.
[[gnu::always_inline]] inline void Mix(Quad& a, Quad& b, Quad& c, Quad& d) {
    a = Rotl<13>(a);
    c = Rotl<3>(c);
    b = b ^ a ^ c;
    d = d ^ c ^ Shl<3>(a);
    b = Rotl<1>(b);
    d = Rotl<7>(d);
    a = a ^ b ^ d;
    c = c ^ d ^ Shl<7>(b);
    a = Rotl<5>(a);
    c = Rotl<22>(c);
}

// Round constants with the round number already in word 1, in the layout of State.
struct RoundConstants {
    State rounds[kFinalRounds];
};
constexpr RoundConstants MakeRoundConstants(const uint32_t* alpha) {
    RoundConstants t{};
    for (int r = 0; r < kFinalRounds; ++r) {
        for (int i = 0; i < kStateWords; ++i) {
            const uint32_t word = alpha[i] ^ (i == 1 ? uint32_t(r) : 0);
            State& s = t.rounds[r];
            (i % 2 == 0 ? s.e : s.o)[i / 8].w[i % 8 / 2] = word;
        }
    }
    return t;
}
constexpr RoundConstants kRoundConstants = MakeRoundConstants(kAlpha);
constexpr RoundConstants kFinalRoundConstants = MakeRoundConstants(kAlphaFinal);

// The state stays in memory between rounds and each round loads and stores whole groups: kept in
// variables across the loop, the compiler splits the groups into plain words.
void Rounds(State& s, int rounds, const RoundConstants& constants) {
    Quad* e = s.e;
    Quad* o = s.o;
    for (int r = 0; r < rounds; ++r) {
        const State& k = constants.rounds[r];
        e[0] = e[0] ^ k.e[0], e[1] = e[1] ^ k.e[1], e[2] = e[2] ^ k.e[2], e[3] = e[3] ^ k.e[3];
        o[0] = o[0] ^ k.o[0], o[1] = o[1] ^ k.o[1], o[2] = o[2] ^ k.o[2], o[3] = o[3] ^ k.o[3];
        SBox(e[0], e[1], e[2], e[3]);
        SBox(o[0], o[1], o[2], o[3]);
        // The eight diagonals: column i of row 0 with column i + q of row q. From an even column they
        // take e0, o1, e2 and o3, from an odd one o0, e1, o2 and e3.
        {
            Quad c = Turn<1>(e[2]), d = Turn<1>(o[3]);
            Mix(e[0], o[1], c, d);
            e[2] = Turn<3>(c), o[3] = Turn<3>(d);
        }
        {
            Quad b = Turn<1>(e[1]), c = Turn<1>(o[2]), d = Turn<2>(e[3]);
            Mix(o[0], b, c, d);
            e[1] = Turn<3>(b), o[2] = Turn<3>(c), e[3] = Turn<2>(d);
        }
        // Then one mix inside each row: row 0 on columns 0, 2, 5, 7, row 1 on 1, 3, 4, 6, row 2 on 0, 3, 5, 6
        // and row 3 on 1, 2, 4, 7 (a, b, c, d in that order). Gathered to a, b, c, d with row q in lane q,
        // mixed, and put back.
        {
            const Quad x0 = Pick<0, 1, 2, 3>(e[0], o[0]);            // a0 b0 c0 d0
            const Quad x1 = Pick<0, 1, 2, 3>(o[1], e[1]);            // a1 b1 c1 d1
            const Quad x2 = Pick<1, 2, 3, 0>(o[2], e[2]);            // b2 c2 d2 a2
            const Quad x3 = Pick<1, 2, 3, 0>(e[3], o[3]);            // b3 c3 d3 a3
            const Quad p = LowWords(x0, x1), q = HighWords(x0, x1);  // a0 a1 b0 b1, c0 c1 d0 d1
            const Quad r = LowWords(x2, x3), u = HighWords(x2, x3);  // b2 b3 c2 c3, d2 d3 a2 a3
            Quad a = Pick<0, 1, 2, 3>(p, u), b = Pick<2, 3, 0, 1>(p, r);
            Quad c = Pick<0, 1, 2, 3>(q, r), d = Pick<2, 3, 0, 1>(q, u);
            Mix(a, b, c, d);
            const Quad p2 = Pick<0, 1, 0, 1>(a, b), q2 = Pick<0, 1, 0, 1>(c, d);
            const Quad r2 = Pick<2, 3, 2, 3>(b, c), u2 = Pick<2, 3, 2, 3>(d, a);
            const Quad y0 = Pick<0, 2, 0, 2>(p2, q2), y1 = Pick<1, 3, 1, 3>(p2, q2);
            const Quad y2 = Pick<0, 2, 0, 2>(r2, u2), y3 = Pick<1, 3, 1, 3>(r2, u2);
            e[0] = Pick<0, 1, 2, 3>(y0, e[0]);
            o[0] = Pick<0, 1, 2, 3>(o[0], y0);
            o[1] = Pick<0, 1, 2, 3>(y1, o[1]);
            e[1] = Pick<0, 1, 2, 3>(e[1], y1);
            // Rows 2 and 3 change their outer or their middle lanes: two picks each.
            Quad t = Pick<3, 2, 1, 2>(y2, e[2]);
            e[2] = Pick<0, 2, 3, 1>(t, t);
            t = Pick<0, 1, 0, 3>(y2, o[2]);
            o[2] = Pick<2, 0, 1, 3>(t, t);
            t = Pick<3, 2, 1, 2>(y3, o[3]);
            o[3] = Pick<0, 2, 3, 1>(t, t);
            t = Pick<0, 1, 0, 3>(y3, e[3]);
            e[3] = Pick<2, 0, 1, 3>(t, t);
        }
    }
}

// One block already expanded into m. Row q of the state takes words 4q .. 4q + 3 of m and of the chaining
// value h, two at a time, m first in rows 0 and 2 and h first in rows 1 and 3; rows 0 and 2 feed back
// into h.
void Compress(uint32_t* h, const uint32_t* m, int rounds, const RoundConstants& constants) {
    State s;
    for (int q = 0; q < 4; ++q) {
        const uint32_t* first = q % 2 == 0 ? m + 4 * q : h + 4 * q;
        const uint32_t* second = q % 2 == 0 ? h + 4 * q : m + 4 * q;
        s.e[q] = Quad{{first[0], second[0], first[2], second[2]}};
        s.o[q] = Quad{{first[1], second[1], first[3], second[3]}};
    }
    Rounds(s, rounds, constants);
    for (int q = 0; q < 4; q += 2) {
        uint32_t* out = h + 4 * q;
        for (int l = 0; l < 4; ++l) out[2 * l] ^= s.e[q].w[l], out[2 * l + 1] ^= s.o[q].w[l];
    }
}

inline void CompressBlock(uint32_t* h, const uint8_t* block) {
    uint32_t m[kWords];
    Expand(block, m);
    Compress(h, m, kRounds, kRoundConstants);
}

inline void StoreDigest(const uint32_t* h, uint8_t* digest) {
    for (int i = 0; i < kWords; ++i) StoreBe32(digest + 4 * i, h[i]);
}

// The block holding the pad byte after `tail` message bytes, then the length block.
void Finish(uint32_t* h, const uint8_t* tail, size_t tail_size, uint64_t length, uint8_t* digest) {
    uint8_t block[Hamsi512::kBlockSize] = {};
    std::memcpy(block, tail, tail_size);
    block[tail_size] = kPadByte;
    CompressBlock(h, block);
    const uint64_t bits = length * 8;
    StoreBe64(block, bits);
    uint32_t m[kWords];
    Expand(block, m);
    Compress(h, m, kFinalRounds, kFinalRoundConstants);
    StoreDigest(h, digest);
}

// For 32-byte messages both last blocks are fixed: the pad byte alone (bit 7) and the length 256
// (bit 48), whose expansions are single rows.
constexpr size_t kShortSize = 32;  // bytes
constexpr const uint32_t* kShortPadRow = kNibbleRows.rows[1][8];
constexpr const uint32_t* kShortLengthRow = kNibbleRows.rows[12][1];

}  // namespace

void Hamsi512::Init() {
    std::memcpy(chain_, kInitialChain, sizeof chain_);
    buffered_ = 0;
    length_ = 0;
}

void Hamsi512::Update(const uint8_t* data, size_t size) {
    length_ += size;
    FeedBlocks(buffer_, buffered_, data, size,
               [this](const uint8_t* block) { CompressBlock(chain_, block); });
}

void Hamsi512::Final(uint8_t* digest) { Finish(chain_, buffer_, buffered_, length_, digest); }

void Hamsi512Digest(const uint8_t* data, size_t size, uint8_t* digest) {
    if (size == kShortSize) {
        uint32_t h[kWords];
        std::memcpy(h, kInitialChain, sizeof h);
        for (size_t i = 0; i < kShortSize; i += Hamsi512::kBlockSize) CompressBlock(h, data + i);
        Compress(h, kShortPadRow, kRounds, kRoundConstants);
        Compress(h, kShortLengthRow, kFinalRounds, kFinalRoundConstants);
        StoreDigest(h, digest);
        return;
    }
    StreamedDigest<Hamsi512>(data, size, digest);
}

const HamsiNibbleRows& HamsiNibbleRowsTable() { return kNibbleRows; }

}  // namespace tevrin::vexlo
