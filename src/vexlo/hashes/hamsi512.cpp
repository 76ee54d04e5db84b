#include "vexlo/hashes/hamsi512.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

#include "vexlo/hashes/block_feed.hpp"
#include "vexlo/hashes/bytes_order.hpp"
#include "vexlo/hashes/quad.hpp"

namespace tevrin::vexlo {
namespace {

constexpr int kWords = Hamsi512::kChainWords;
constexpr int kStateWords = 32;
constexpr int kRounds = 6;        // per message block and for the block holding the pad byte
constexpr int kFinalRounds = 12;  // for the length block
constexpr uint8_t kPadByte = 0x80;

constexpr uint32_t kInitialChain[kWords] = {
    0x73746565, 0x6c706172, 0x6b204172, 0x656e6265, 0x72672031, 0x302c2062, 0x75732032, 0x3434362c,
    0x20422d33, 0x30303120, 0x4c657576, 0x656e2d48, 0x65766572, 0x6c65652c, 0x2042656c, 0x6769756d,
};

// Round constants of the ordinary blocks and of the length block.
constexpr uint32_t kAlpha[kStateWords] = {
    0xff00f0f0, 0xccccaaaa, 0xf0f0cccc, 0xff00aaaa, 0xccccaaaa, 0xf0f0ff00, 0xaaaacccc, 0xf0f0ff00,
    0xf0f0cccc, 0xaaaaff00, 0xccccff00, 0xaaaaf0f0, 0xaaaaf0f0, 0xff00cccc, 0xccccf0f0, 0xff00aaaa,
    0xccccaaaa, 0xff00f0f0, 0xff00aaaa, 0xf0f0cccc, 0xf0f0ff00, 0xccccaaaa, 0xf0f0ff00, 0xaaaacccc,
    0xaaaaff00, 0xf0f0cccc, 0xaaaaf0f0, 0xccccff00, 0xff00cccc, 0xaaaaf0f0, 0xff00aaaa, 0xccccf0f0,
};
constexpr uint32_t kAlphaFinal[kStateWords] = {
    0xcaf9639c, 0x0ff0f9c0, 0x639c0ff0, 0xcaf9f9c0, 0x0ff0f9c0, 0x639ccaf9, 0xf9c00ff0, 0x639ccaf9,
    0x639c0ff0, 0xf9c0caf9, 0x0ff0caf9, 0xf9c0639c, 0xf9c0639c, 0xcaf90ff0, 0x0ff0639c, 0xcaf9f9c0,
    0x0ff0f9c0, 0xcaf9639c, 0xcaf9f9c0, 0x639c0ff0, 0x639ccaf9, 0x0ff0f9c0, 0x639ccaf9, 0xf9c00ff0,
    0xf9c0caf9, 0x639c0ff0, 0xf9c0639c, 0x0ff0caf9, 0xcaf90ff0, 0xf9c0639c, 0xcaf9f9c0, 0x0ff0639c,
};

// Expansion rows of the even message bits 0, 2, ..., 62, in that order (bit k is bit k % 8 of byte k / 8).
constexpr uint32_t kEvenRows[32][kWords] = {
    {0xef0b0270, 0x3afd0000, 0x5dae0000, 0x69490000, 0x9b0f3c06, 0x4405b5f9, 0x66140a51, 0x924f5d0a,
     0xc96b0030, 0xe7250000, 0x2f840000, 0x264f0000, 0x08695bf9, 0x6dfcf137, 0x509f6984, 0x9e69af68},
    {0x145a3c00, 0xb9e90000, 0x61270000, 0xf1610000, 0xce613d6c, 0xb0493d78, 0x47a96720, 0xe18e24c5,
     0x23671400, 0xc8b90000, 0xf4c70000, 0xfb750000, 0x73cd2465, 0xf8a6a549, 0x02c40a3f, 0xdc24e61f},
    {0x54285c00, 0xeaed0000, 0xc5d60000, 0xa1c50000, 0xb3a26770, 0x94a5c4e1, 0x6bb0419d, 0x551b3782,
     0x9cbb1800, 0xb0d30000, 0x92510000, 0xed930000, 0x593a4345, 0xe114d5f4, 0x430633da, 0x78cace29},
    {0x29449c00, 0x64e70000, 0xf24b0000, 0xc2f30000, 0x0ede4e8f, 0x56c23745, 0xf3e04259, 0x8d0d9ec4,
     0x466d0c00, 0x08620000, 0xdd5d0000, 0xbadd0000, 0x6a927942, 0x441f2b93, 0x218ace6f, 0xbf2c0be2},
    {0xf6800005, 0x3443c000, 0x24070000, 0x8f3d0000, 0x21373bfb, 0x0ab8d5ae, 0xcdc58b19, 0xd795ba31,
     0xa67f0001, 0x71378000, 0x19fc0000, 0x96db0000, 0x3a8b6dfd, 0xebcaaef3, 0x2c6d478f, 0xac8e6c88},
    {0xf7750009, 0xcf3cc000, 0xc3d60000, 0x04920000, 0x029519a9, 0xf8e836ba, 0x7a87f14e, 0x9e16981a,
     0xd46a0000, 0x8dc8c000, 0xa5af0000, 0x4a290000, 0xfc4e427a, 0xc9b4866c, 0x98369604, 0xf746c320},
    {0x774400f0, 0xf15a0000, 0xf5b20000, 0x34140000, 0x89377e8c, 0x5a8bec25, 0x0bc3cd1e, 0xcf3775cb,
     0xf46c0050, 0x96180000, 0x14a50000, 0x031f0000, 0x42947eb8, 0x66bf7e19, 0x9ca470d2, 0x8a341574},
    {0xe8870170, 0x9d720000, 0x12db0000, 0xd4220000, 0xf2886b27, 0xa921e543, 0x4ef8b518, 0x618813b1,
     0xb4370060, 0x0c4c0000, 0x56c20000, 0x5cae0000, 0x94541f3f, 0x3b3ef825, 0x1b365f3d, 0xf3d45758},
    {0x0c720000, 0x49e50f00, 0x42790000, 0x5cea0000, 0x33aa301a, 0x15822514, 0x95a34b7b, 0xb44b0090,
     0xfe220000, 0xa7580500, 0x25d10000, 0xf7600000, 0x893178da, 0x1fd4f860, 0x4ed0a315, 0xa123ff9f},
    {0x45180000, 0xa5b51700, 0xf96a0000, 0x3b480000, 0x1ecc142c, 0x231395d6, 0x16bca6b0, 0xdf33f4df,
     0xb83d0000, 0x16710600, 0x379a0000, 0xf5b10000, 0x228161ac, 0xae48f145, 0x66241616, 0xc5c1eb3e},
    {0x75a40000, 0xc28b2700, 0x94a40000, 0x90f50000, 0xfb7857e0, 0x49ce0bae, 0x1767c483, 0xaedf667e,
     0xd1660000, 0x1bbc0300, 0x9eec0000, 0xf6940000, 0x03024527, 0xcf70fcf2, 0xb4431b17, 0x857f3c2b},
    {0x75c90003, 0x0e10c000, 0xd1200000, 0xbaea0000, 0x8bc42f3e, 0x8758b757, 0xbb28761d, 0x00b72e2b,
     0xeecf0001, 0x6f564000, 0xf33e0000, 0xa79e0000, 0xbdb57219, 0xb711ebc5, 0x4a3b40ba, 0xfeabf254},
    {0x86790000, 0x3f390002, 0xe19ae000, 0x98560000, 0x9565670e, 0x4e88c8ea, 0xd3dd4944, 0x161ddab9,
     0x30b70000, 0xe5d00000, 0xf4f46000, 0x42c40000, 0x63b83d6a, 0x78ba9460, 0x21afa1ea, 0xb0a51834},
    {0x14190000, 0x23ca003c, 0x50df0000, 0x44b60000, 0x1b6c67b0, 0x3cf3ac75, 0x61e610b0, 0xdbcadb80,
     0xe3430000, 0x3a4e0014, 0xf2c60000, 0xaa4e0000, 0xdb1e42a6, 0x256bbe15, 0x123db156, 0x3a4e99d7},
    {0x54500000, 0x0671005c, 0x25ae0000, 0x6a1e0000, 0x2ea54edf, 0x664e8512, 0xbfba18c3, 0x7e715d17,
     0xbc8d0000, 0xfc3b0018, 0x19830000, 0xd10b0000, 0xae1878c4, 0x42a69856, 0x0012da37, 0x2c3b504e},
    {0x69510000, 0xd4e1009c, 0xc3230000, 0xac2f0000, 0xe4950bae, 0xcea415dc, 0x87ec287c, 0xbce1a3ce,
     0xc6730000, 0xaf8d000c, 0xa4c10000, 0x218d0000, 0x23111587, 0x7913512f, 0x1d28ac88, 0x378dd173},
    {0xcc140000, 0xa5630000, 0x5ab90780, 0x3b500000, 0x4bd013ff, 0x879b3418, 0x694348c1, 0xca5a87fe,
     0x819e0000, 0xec570000, 0x66320280, 0x95f30000, 0x5da92802, 0x48f43cbc, 0xe65aa22d, 0x8e67b7fa},
    {0x78230000, 0x12fc0000, 0xa93a0b80, 0x90a50000, 0x713e2879, 0x7ee98924, 0xf08ca062, 0x636f8bab,
     0x02af0000, 0xb7280000, 0xba1c0300, 0x56980000, 0xba8d45d3, 0x8048c667, 0xa95c149a, 0xf4f6ea7b},
    {0xac480000, 0x1ba60000, 0x45fb1380, 0x03430000, 0x5a85316a, 0x1fb250b6, 0xfe72c7fe, 0x91e478f6,
     0x1e4e0000, 0xdecf0000, 0x6df80180, 0x77240000, 0xec47079e, 0xf4a0694e, 0xcda31812, 0x98aa496e},
    {0xaec30000, 0x9c4f0001, 0x79d1e000, 0x2c150000, 0x45cc75b3, 0x6650b736, 0xab92f78f, 0xa312567b,
     0xdb250000, 0x09290000, 0x49aac000, 0x81e10000, 0xcafe6b59, 0x42793431, 0x43566b76, 0xe86cba2e},
    {0x58430000, 0x807e0000, 0x78330001, 0xc66b3800, 0xe7375cdc, 0x79ad3fdd, 0xac73fe6f, 0x3a4479b1,
     0x1d5a0000, 0x2b720000, 0x488d0000, 0xaf611800, 0x25cb2ec5, 0xc879bfd0, 0x81a20429, 0x1e7536a6},
    {0xa53b0000, 0x14260000, 0x4e30001e, 0x7cae0000, 0x8f9e0dd5, 0x78dfaa3d, 0xf73168d8, 0x0b1b4946,
     0x07ed0000, 0xb2500000, 0x8774000a, 0x970d0000, 0x437223ae, 0x48c76ea4, 0xf4786222, 0x9075b1ce},
    {0x88980000, 0x1f940000, 0x7fcf002e, 0xfb4e0000, 0xf158079a, 0x61ae9167, 0xa895706c, 0xe6107494,
     0x0bc20000, 0xdb630000, 0x7e88000c, 0x15860000, 0x91fd48f3, 0x7581bb43, 0xf460449e, 0xd8b61463},
    {0x52500000, 0x29540000, 0x6a61004e, 0xf0ff0000, 0x9a317eec, 0x452341ce, 0xcf568fe5, 0x5303130f,
     0x538d0000, 0xa9fc0000, 0x9ef70006, 0x56ff0000, 0x0ae4004e, 0x92c5cdf9, 0xa9444018, 0x7f975691},
    {0xe6280000, 0x4c4b0000, 0xa8550000, 0xd3d002e0, 0xd86130b8, 0x98a7b0da, 0x289506b4, 0xd75a4897,
     0xf0c50000, 0x59230000, 0x45820000, 0xe18d00c0, 0x3b6d0631, 0xc2ed5699, 0xcbe0fe1c, 0x56a7b19f},
    {0xb4310000, 0x77330000, 0xb15d0000, 0x7fd004e0, 0x78a26138, 0xd116c35d, 0xd256d489, 0x4e6f74de,
     0xe3060000, 0xbdc10000, 0x87130000, 0xbff20060, 0x2eba0a1a, 0x8db53751, 0x73c5ab06, 0x5bd61539},
    {0x02f20000, 0xa2810000, 0x873f0000, 0xe36c7800, 0x1e1d74ef, 0x073d2bd6, 0xc4c23237, 0x7f32259e,
     0xbadd0000, 0x13ad0000, 0xb7e70000, 0xf7282800, 0xdf45144d, 0x361ac33a, 0xea5a8d14, 0x2a2c18f0},
    {0x1e6c0000, 0xc4420000, 0x8a2e0000, 0xbcb6b800, 0x2c4413b6, 0x8bfdd3da, 0x6a0c1bc8, 0xb99dc2eb,
     0x92560000, 0x1eda0000, 0xea510000, 0xe8b13000, 0xa93556a5, 0xebfb6199, 0xb15c2254, 0x33c5244f},
    {0x033d0000, 0x08b30000, 0xf33a0000, 0x3ac20007, 0x51298a50, 0x6b6e661f, 0x0ea5cfe3, 0xe6da7ffe,
     0xa8da0000, 0x96be0000, 0x5c1d0000, 0x07da0002, 0x7d669583, 0x1f98708a, 0xbb668808, 0xda878000},
    {0x01930000, 0xe7820000, 0xedfb0000, 0xcf0c000b, 0x8dd08d58, 0xbca3b42e, 0x063661e1, 0x536f9e7b,
     0x92280000, 0xdc850000, 0x57fa0000, 0x56dc0003, 0xbae92316, 0x5aefa30c, 0x90cef752, 0x7b1675d7},
    {0x5fa80000, 0x56030000, 0x43ae0000, 0x64f30013, 0x257e86bf, 0x1311944e, 0x541e95bf, 0x8ea4db69,
     0x00440000, 0x7f480000, 0xda7c0000, 0x2a230001, 0x3badc9cc, 0xa9b69c87, 0x030a9e60, 0xbe0a679e},
    {0xee930000, 0xd6070000, 0x92c10000, 0x2b9801e0, 0x9451287c, 0x3b6cfb57, 0x45312374, 0x201f6a64,
     0x7b280000, 0x57420000, 0xa9e50000, 0x634300a0, 0x9edb442f, 0x6d9995bb, 0x27f83b03, 0xc7ff60f0},
};

// Row of any message bit: an odd row is its even neighbour times the generator of GF(4), which moves the
// high half down and puts the sum of both halves on top.
constexpr void Row(int bit, uint32_t* row) {
    const uint32_t* even = kEvenRows[bit / 2];
    for (int w = 0; w < 8; ++w) {
        row[w] = bit % 2 == 0 ? even[w] : even[w + 8];
        row[w + 8] = bit % 2 == 0 ? even[w + 8] : even[w] ^ even[w + 8];
    }
}

// Expansion by nibbles: kNibbleRows[p][v] is the sum of the rows of the bits set in the value v of
// nibble p (bits 4p .. 4p + 3 of the block read as a little-endian 64-bit number). 16 KiB.
struct NibbleRows {
    alignas(64) uint32_t rows[16][16][kWords];
};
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

// The S-box on the words of one column, a from row 0 giving the lowest bit.
// Always inlined, like Mix: the state stays in registers only when a round is one body.
[[gnu::always_inline]] inline void SBox(Quad& a, Quad& b, Quad& c, Quad& d) {
    const Quad bc = b ^ c, ac = a & c, bd = b & d, ad = a & d;
    const Quad v = a ^ bc ^ (ac & b);
    const Quad q = (c & (b ^ d)) ^ (ad & bc);
    const Quad na = bc ^ d ^ ac;
    const Quad nb = v ^ ad ^ q;
    const Quad nc = a ^ b ^ d ^ bd ^ q;
    d = ~(v ^ bd);
    a = na, b = nb, c = nc;
}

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

}  // namespace tevrin::vexlo
