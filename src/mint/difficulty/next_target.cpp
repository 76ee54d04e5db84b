/*
 * Works out the next target by decoding the last compact form, scaling it by the time the period
 * took when the height closes a period, and encoding it again. The height picks the generation of
 * compact form for both directions, and the block check picks by the same switch height.
 */
#include "mint/difficulty/next_target.hpp"

#include <algorithm>

#include "core/sys/output.hpp"
#include "mint/difficulty/constants.hpp"

namespace tevrin::mint::difficulty {

namespace {

constexpr __int128 kNanosPerSecond = 1000000000;

// old × (time the period took, clamped to a quarter and four times the goal, whole seconds) / goal.
mpz_class Scaled(const mpz_class& old, uint64_t period_start, uint64_t last, uint64_t target_time,
                 uint64_t interval) {
    const __int128 goal_seconds = static_cast<__int128>(target_time) * interval;
    const __int128 goal = goal_seconds * kNanosPerSecond;  // nanoseconds
    // The signed difference lets a last timestamp before the period's start come out negative, and
    // the clamp then raises it to a quarter of the goal. With 300 seconds and 288 blocks the goal
    // is 86400 seconds, so a span of 1000 counts as 21600.
    __int128 span = (static_cast<__int128>(static_cast<int64_t>(last)) - static_cast<int64_t>(period_start)) *
                    kNanosPerSecond;  // nanoseconds
    span = std::clamp(span, goal / 4, goal * 4);
    // The clamp works on nanoseconds, so a goal of 10 seconds has a lower bound of 2.5, which
    // becomes 2 here.
    const __int128 m = span / kNanosPerSecond;  // whole seconds, fraction dropped
    if (goal_seconds == 0) core::sys::Fatal("retarget period of zero seconds");
    mpz_class num(static_cast<unsigned long>(m));
    mpz_class den(static_cast<unsigned long>(goal_seconds));
    mpz_class scaled = old * num;
    // Multiplying before the floor division keeps the precision: 10 × 3 / 4 gives 7.
    mpz_fdiv_q(scaled.get_mpz_t(), scaled.get_mpz_t(), den.get_mpz_t());
    return scaled;
}

}  // namespace

NextTarget CalculateNextTarget(uint32_t last_compact, uint64_t height, uint64_t period_start, uint64_t last,
                               uint64_t target_time, uint64_t interval) {
    const uint32_t d = last_compact == 0 ? LowestDifficultyCompact : last_compact;
    // An interval of 0 means no retarget, and the test also keeps the remainder from dividing by
    // zero.
    const bool retarget = interval != 0 && height % interval == 0;
    NextTarget out;
    if (height >= DifficultyV2SwitchHeight) {
        // Lengthens the measured span by one block's time before it is clamped: 86100 seconds
        // count as 86400 at 300 seconds per block.
        if (height >= kSpanShiftHeight) last += target_time;
        const mpz_class old = DifficultyUint32ToBig(d);
        if (!retarget) {
            out.target = DifficultyBigToHash(old);
            out.compact = d;
        } else {
            // The target keeps the scaled value's bits beyond the 24 that the compact form holds.
            out.target = DifficultyBigToHash(Scaled(old, period_start, last, target_time, interval));
            out.compact = DifficultyHashToUint32(out.target.View());
        }
    } else if (!retarget) {
        out.target = Uint32ToHash_v1(d);
        out.compact = d;
    } else {
        const mpz_class scaled = Scaled(Uint32ToBig_v1(d), period_start, last, target_time, interval);
        // The order is the reverse of the second generation: the value is encoded first and the
        // target is read back from the compact form, so it carries that form's rounding.
        out.compact = Hash256ToUint32_v1(BigToHash256_v1(scaled).View());
        out.target = Uint32ToHash_v1(out.compact);
    }
    out.big = DifficultyHashToBig(out.target.View());
    return out;
}

Target Uint32ToHash(uint64_t height, uint32_t compact) {
    return height < DifficultyV2SwitchHeight ? Uint32ToHash_v1(compact)
                                             : DifficultyUint32ToHashEx(compact, 0);
}

bool CheckHashDifficultySatisfyByBlock(core::sys::ByteView hash, const core::interfaces::Block& block) {
    if (hash.size() != kHashSize) core::sys::Fatal("CheckHashDifficultySatisfy hx1, hx2 size must be 32.");
    const Target target = Uint32ToHash(block.GetHeight(), block.GetDifficulty());
    // Both sides are 32 bytes, so byte order equals numeric order. A hash equal to the target
    // passes.
    return !std::lexicographical_compare(target.bytes.begin(), target.bytes.end(), hash.begin(), hash.end());
}

}  // namespace tevrin::mint::difficulty
