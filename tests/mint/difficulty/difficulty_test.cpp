/*
 * Pins down how a 32-bit compact difficulty becomes a 256-bit target and back, how the target
 * moves at a retarget height, and how hashes are measured against it. Two generations of the
 * encoding exist, and the block height decides which one applies, so many cases state both results
 * side by side. The decode and encode tables come first because the retarget, hash check and worth
 * cases build on the same forms. Expected values are exact, including rounding, truncation and
 * saturation, since a single differing bit changes which blocks are accepted.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/sys/bytes.hpp"
#include "mint/difficulty/bits.hpp"
#include "mint/difficulty/compact.hpp"
#include "mint/difficulty/constants.hpp"
#include "mint/difficulty/next_target.hpp"
#include "mint/difficulty/worth.hpp"
#include "support/block_builder.hpp"
#include "support/hex.hpp"
#include "support/keys.hpp"

namespace tevrin::mint::difficulty {
namespace {

using core::sys::Bytes;
using core::sys::ToHex;
using testing::Hex;

// A 32-byte value given by its leading bytes in hexadecimal, zeros after.
std::string Padded(const std::string& lead) { return lead + std::string(64 - lead.size(), '0'); }
// A 32-byte value given by its last bytes in hexadecimal, zeros before.
std::string Tail(const std::string& last) { return std::string(64 - last.size(), '0') + last; }

mpz_class BigHex(const std::string& hex) { return mpz_class(hex, 16); }

TEST(DifficultyBits, PackingDropsThePartialByte) {
    const Bits bits = BytesToBits(Hex("a501"));
    ASSERT_EQ(bits.size(), 16u);
    // Bits run from the highest of each byte: a5 is 10100101 and 01 is 00000001. Three more bits
    // do not fill a byte, so packing 19 bits still gives two bytes.
    EXPECT_EQ(bits, (Bits{1, 0, 1, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1}));
    Bits longer = bits;
    longer.insert(longer.end(), {1, 1, 1});
    EXPECT_EQ(ToHex(BitsToBytes(longer)), "a501");
}

TEST(DifficultyCompact, Decodes) {
    struct Case {
        uint32_t compact;
        std::string v1;     // Uint32ToHash_v1
        std::string v2;     // fill 0
        std::string v2one;  // fill 1
    };
    const std::string ones(64, 'f');
    // The second generation puts 255 - b0 zero bits before the 24 low bits and fills the rest with
    // the given bit. For 0xFDFFFFFF that is two zeros and 24 ones, 3fffffc. The first generation's
    // values fit an extra 1 before the low bits and the loss of an unfinished last byte: two zeros
    // and 25 ones make 27 bits, of which three bytes remain, 3fffff.
    std::vector<Case> cases = {
        {0xFFFFFFFE, Padded("ffffff"), Padded("fffffe"), "fffffe" + ones.substr(6)},
        {0xFDFFFFFF, Padded("3fffff"), Padded("3fffffc"), "3" + ones.substr(1)},
        {0xF0800000, Padded("00018"), Padded("0001"), "0001000001" + ones.substr(10)},
        {0xFF000001, Padded("8"), Padded("000001"), "000001" + ones.substr(6)},
        // b0 = 23: the 24 bits end the target exactly; below that they run past its end and are cut.
        {0x17ABCDEF, Tail("d5e6f7"), Tail("abcdef"), Tail("abcdef")},
        {0x00ABCDEF, Tail("01"), Tail("01"), Tail("01")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.compact);
        EXPECT_EQ(Uint32ToHash_v1(c.compact).ToHex(), c.v1);
        EXPECT_EQ(Uint32ToHash256_v1(c.compact).ToHex(), c.v1);
        EXPECT_EQ(DifficultyUint32ToHashEx(c.compact, 0).ToHex(), c.v2);
        EXPECT_EQ(DifficultyUint32ToHashEx(c.compact, 1).ToHex(), c.v2one);
    }
}

TEST(DifficultyCompact, Encodes) {
    struct Case {
        std::string hash;
        uint32_t v1;
        uint32_t v2;
    };
    // The top byte is 255 minus the position of the first 1 bit, and the 24 bits from there
    // follow. In the 05 case that bit is at 253, so the second generation gives 02 and reads 101
    // plus 21 ones, BFFFFF. The first starts at 231 instead, giving 18 and 000002.
    std::vector<Case> cases = {
        {Padded("ffffff"), 0xFFFFFFFF, 0xFFFFFFFF},
        {Padded("3fffffc"), 0xFDFFFFFF, 0xFDFFFFFF},
        {Padded("0001"), 0xF0800000, 0xF0800000},
        // No 1 bit: the first generation starts at 0, the second wraps b0 to 0xFF and reads 1 bits.
        {Padded(""), 0xFF000000, 0xFFFFFFFF},
        // The first 1 bit in the last 24 bits: the first generation stops at 231, the second reads
        // 1 bits past the end.
        {Tail("05"), 0x18000002, 0x02BFFFFF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hash);
        EXPECT_EQ(Hash256ToUint32_v1(Hex(c.hash)), c.v1);
        EXPECT_EQ(DifficultyHashToUint32(Hex(c.hash)), c.v2);
    }
}

TEST(DifficultyCompact, SecondGenerationRoundTripsOnSignificantForms) {
    // At b0 = 23 there are 232 zeros and 24 bits, exactly 256, so nothing is cut. The low values
    // all have their top bit set, since encoding starts at the first 1 bit and would otherwise
    // move to a smaller b0.
    for (uint32_t b0 = 23; b0 <= 255; ++b0) {
        for (uint32_t low : {0x800000u, 0x800001u, 0xABCDEFu, 0xFFFFFFu}) {
            const uint32_t c = (b0 << 24) | low;
            EXPECT_EQ(DifficultyHashToUint32(DifficultyUint32ToHashEx(c, 0).View()), c) << std::hex << c;
            EXPECT_EQ(DifficultyBigToUint32(DifficultyUint32ToBig(c)), c) << std::hex << c;
        }
    }
}

TEST(DifficultyCompact, BigIntegers) {
    // The 1 in 0001 is bit 15 from the top, hence 2 to the power 255 - 15.
    EXPECT_EQ(DifficultyHashToBig(Hex(Padded("0001"))), mpz_class(1) << 240);
    EXPECT_EQ(DifficultyBigToHash(mpz_class(0x1234)).ToHex(), std::string(60, '0') + "1234");
    EXPECT_EQ(DifficultyBigToHash(0).ToHex(), Padded(""));
    // One past the largest 256-bit value saturates to all ones rather than wrapping to zero, which
    // would be an impossible target.
    EXPECT_EQ(DifficultyBigToHash(mpz_class(1) << 256).ToHex(), std::string(64, 'f'));
    EXPECT_EQ(BigToHash256_v1((mpz_class(1) << 256) - 1).ToHex(), std::string(64, 'f'));
    EXPECT_EQ(Uint32ToBig_v1(0xFFFFFFFE), BigHex("ffffff") << 232);
    EXPECT_EQ(BigToUint32_v1(BigHex("ffffff") << 232), 0xFFFFFFFFu);
}

TEST(DifficultyNextTarget, Retargets) {
    constexpr uint64_t T = 300, N = 288;
    constexpr uint64_t goal = T * N;  // 86,400 seconds
    constexpr uint64_t start = 1600000000;
    struct Case {
        std::string name;
        uint32_t last_compact;
        uint64_t height;
        uint64_t span;  // seconds from the period start to the last block
        uint32_t compact;
        std::string target;
    };
    // A retarget multiplies the old target by span / goal, with the span held between a quarter
    // and four times the goal. Take the re-expanded v1 case: 00018 halves to 0000c, which encodes
    // as EFC00000, and decoding that adds the extra 1 and gives 0000e. In the v2 rounding case
    // ffffff / 4 becomes 3fffff. The v2 saturation case shows that its target is the computed
    // number itself, as decoding FFFFFFFF with zeros would end in zeros.
    std::vector<Case> cases = {
        {"v1 not a retarget height", 0xFDFFFFFF, 289, 1, 0xFDFFFFFF, Padded("3fffff")},
        {"v1 zero is the lowest", 0, 290, 1, 0xFFFFFFFE, Padded("ffffff")},
        // Encode counts the leading 1 among the 24 bits that decode adds in front: the form moves on.
        {"v1 on time", 0xFFFFFFFE, 288, goal, 0xFFFFFFFF, Padded("ffffff")},
        {"v1 slow clamps to 4x", 0xFFFFFFFE, 576, 10 * goal, 0xFFFFFFFF, Padded("ffffff")},
        {"v1 instant clamps to 1/4", 0xFFFFFFFE, 288, 0, 0xFDFFFFFF, Padded("3fffff")},
        {"v1 target is the re-expanded form", 0xF0800000, 288, goal / 2, 0xEFC00000, Padded("0000e")},
        {"v2 not a retarget height", 0xF0800000, 46081, 1, 0xF0800000, Padded("0001")},
        {"v2 zero is the lowest", 0, 46081, 1, 0xFFFFFFFE, Padded("fffffe")},
        {"v2 on time", 0xF0800000, 46080, goal, 0xF0800000, Padded("0001")},
        {"v2 slow clamps to 4x", 0xF0800000, 46080, 10 * goal, 0xF2800000, Padded("0004")},
        {"v2 instant clamps to 1/4", 0xF0800000, 46080, 0, 0xEE800000, Padded("00004")},
        {"v2 backwards clamps to 1/4", 0xF0800000, 46080, static_cast<uint64_t>(-5), 0xEE800000,
         Padded("00004")},
        {"v2 rounds down", 0x17FFFFFF, 46080, 0, 0x15FFFFFF, Tail("3fffff")},
        {"v2 overflow saturates", 0xFFFFFFFE, 46080, 4 * goal, 0xFFFFFFFF, std::string(64, 'f')},
        {"v2 period of 3/2 goal", 0x17FFFFFF, 46080, goal + goal / 2, 0x18BFFFFF, Tail("017ffffe")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // For the backwards case the unsigned sum wraps to five seconds before the start. Treated
        // as a huge unsigned span it would clamp to 4x, so the expected quarter fixes the signed
        // reading.
        const NextTarget got = CalculateNextTarget(c.last_compact, c.height, start, start + c.span, T, N);
        EXPECT_EQ(got.compact, c.compact) << std::hex << got.compact;
        EXPECT_EQ(got.target.ToHex(), c.target);
        EXPECT_EQ(got.big, DifficultyHashToBig(got.target.View()));
    }
}

TEST(DifficultyNextTarget, SecondGenerationCountsTheLastBlockLaterFromItsShiftHeight) {
    // One block per period, so that both heights retarget: half the goal before the shift, 3/2 after.
    const uint64_t start = 1000, last = 1150;
    const NextTarget before = CalculateNextTarget(0x17FFFFFF, kSpanShiftHeight - 1, start, last, 300, 1);
    const NextTarget after = CalculateNextTarget(0x17FFFFFF, kSpanShiftHeight, start, last, 300, 1);
    // The real span is 150 of 300 seconds. From the shift height on it counts as 450, so the
    // target grows instead of shrinking. Both spans lie inside the clamp of 75 to 1200 and
    // therefore show up unchanged in the result.
    EXPECT_EQ(before.big, mpz_class(0xFFFFFF) * 150 / 300);
    EXPECT_EQ(after.big, mpz_class(0xFFFFFF) * 450 / 300);
}

TEST(DifficultyNextTarget, TargetByHeightSwitchesGeneration) {
    EXPECT_EQ(Uint32ToHash(DifficultyV2SwitchHeight - 1, 0xFFFFFFFE).ToHex(), Padded("ffffff"));
    EXPECT_EQ(Uint32ToHash(DifficultyV2SwitchHeight, 0xFFFFFFFE).ToHex(), Padded("fffffe"));
}

TEST(DifficultyNextTarget, BlockHashAgainstItsOwnTarget) {
    struct Case {
        uint64_t height;
        std::string hash;
        bool ok;
    };
    // A hash equal to the target passes and anything above it fails. The same compact value is
    // used throughout, so ffffff passes at height 100 and fails at the switch height purely
    // because the second generation decodes to fffffe.
    std::vector<Case> cases = {
        {100, Padded("ffffff"), true},  // equal to the first-generation target
        {100, Padded("ffffff01"), false},
        {DifficultyV2SwitchHeight, Padded("ffffff"), false},  // fffffe00... under the second
        {DifficultyV2SwitchHeight, Padded("fffffe"), true},
        {DifficultyV2SwitchHeight, Padded("00"), true},
    };
    for (const auto& c : cases) {
        auto block = testing::MakeBlock(c.height, {testing::MakeCoinbase(testing::TestAddress(1))});
        block->SetDifficulty(0xFFFFFFFE);
        EXPECT_EQ(CheckHashDifficultySatisfyByBlock(Hex(c.hash), *block), c.ok) << c.height << " " << c.hash;
    }
}

TEST(DifficultyDeathTest, WrongHashLengthsStopTheProgram) {
    auto block = testing::MakeBlock(1, {testing::MakeCoinbase(testing::TestAddress(1))});
    // The call runs in a child process, so its abort leaves this one running and the next check
    // can follow.
    EXPECT_DEATH(CheckHashDifficultySatisfyByBlock(Bytes(31), *block),
                 "CheckHashDifficultySatisfy hx1, hx2 size must be 32.");
    EXPECT_DEATH(Hash256ToUint32_v1(Bytes(33)), "hash length not be 33");
}

TEST(DifficultyWorth, HashWorth) {
    struct Case {
        std::string hash;
        mpz_class worth;
    };
    // The worth skips the leading zero bytes, inverts as many bytes as were skipped plus one, and
    // is at least 1. For 00000fabcd two bytes are skipped and 0f, ab, cd invert to f05432. Bytes
    // past the end count as 00 after inversion, which gives fe and 31 zero bytes for the hash of
    // 1.
    std::vector<Case> cases = {
        {Padded("00000fabcd"), BigHex("f05432")},
        {Padded("ff"), 1},
        {Padded("7f"), BigHex("80")},
        {Padded("0001"), BigHex("feff")},
        {Tail("01"), BigHex("fe") << (31 * 8)},
        {std::string(64, '0'), mpz_class(1) << 256},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hash);
        EXPECT_EQ(CalculateHashWorth(Hex(c.hash)), c.worth);
    }
    // Checks order across a byte boundary: 00ff gives 00ff inverted from ff00, or 255, just above
    // the 254 of 01.
    EXPECT_GT(CalculateHashWorth(Hex(Padded("00ff"))), CalculateHashWorth(Hex(Padded("01"))));
}

TEST(DifficultyWorth, DifficultyWorthReadsTheOneFilledTarget) {
    EXPECT_EQ(CalculateDifficultyWorth(0xFFFFFFFE), 1);
    // The target is two zero bytes, 800000 and then ones, so three bytes are inverted: 80, 00, 00
    // become 7fffff.
    EXPECT_EQ(CalculateDifficultyWorth(0xEF800000), BigHex("7fffff"));
    // Fill 0 would give fe ff ff here.
    EXPECT_EQ(CalculateDifficultyWorth(0xFF000001), BigHex("fe0000"));
}

TEST(DifficultyWorth, RateText) {
    struct Case {
        mpz_class rate;
        std::string text;
    };
    // The unit is settled before rounding to three decimals, so 999999999 shows as 1000.000M and
    // does not move on to G. Exactly 1000 keeps the plain unit, while 1001 already takes K.
    std::vector<Case> cases = {
        {0, "0.000H/s"},
        {999, "999.000H/s"},
        {1000, "1000.000H/s"},
        {1001, "1.001KH/s"},
        {1000000, "1.000MH/s"},
        {1234567890, "1.235GH/s"},
        {mpz_class("999999999", 10), "1000.000MH/s"},
        {mpz_class("10000000000000000000000000000000000000000000", 10),
         "10000.000XH/s"},  // no letter after X
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ConvertPowPowerToShowFormat(c.rate), c.text) << c.rate.get_str();
    }
}

}  // namespace
}  // namespace tevrin::mint::difficulty
