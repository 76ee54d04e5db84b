/*
 * Turns block difficulties and timestamps into hash-rate figures and chart data, returned as maps
 * of text. Each handler resolves the current chain state and reads the tip head. A measured rate
 * divides the tip's work by the average block time since an older stored head, while a target rate
 * divides it by the configured block time. The chart handlers pass the state and tip height to
 * hashRateList, which samples older blocks from the block store. Failures travel as Result values
 * until a handler turns them into an "err" map. Only the V3 chart keeps data between requests, in
 * the context's caches under a mutex.
 */
#include "service/deprecated/hash_rate_actions.hpp"

#include <algorithm>
#include <mutex>
#include <utility>

#include "core/blocks/block_v1.hpp"
#include "core/blocks/parse_block.hpp"
#include "core/interfaces/block_store.hpp"
#include "core/sys/settings.hpp"
#include "mint/difficulty/worth.hpp"
#include "service/deprecated/context.hpp"

namespace tevrin::service::deprecated {

using core::interfaces::BlockPtr;
using core::interfaces::ChainState;
using core::sys::Error;
using core::sys::Result;
using mint::difficulty::CalculateDifficultyWorth;
using mint::difficulty::ConvertPowPowerToShowFormat;

namespace {

constexpr std::string_view kZeroRateShow = "0H/s";

// A failed action is a map whose single key is "err"; dealHome looks for that key to decide
// whether the power line can be shown.
ResultMap Err(const Error& err) { return {{"err", err.text()}}; }

// Timestamp of the stored block head at a height.
Result<uint64_t> HeadTimestamp(ChainState& state, uint64_t height) {
    // The store pointer may be null, so it is checked before the read; a read or parse failure is
    // handed on unchanged to the caller.
    core::interfaces::BlockStore* store = state.BlockStore();
    if (store == nullptr) return Error("block store is not set.");
    TEVRIN_ASSIGN_OR_RETURN(const core::sys::Bytes head, store->ReadBlockHeadBytesByHeight(height));
    TEVRIN_ASSIGN_OR_RETURN(const core::blocks::ParsedBlock parsed, core::blocks::ParseBlockHead(head, 0));
    return parsed.first->GetTimestamp();
}

// The work of the tip spread over the time the last `span` blocks took. An interval of 0 seconds (the
// blocks came faster than one a second) counts as 1, so that a burst shows the highest rate instead of
// dividing by zero.
Result<mpz_class> RateOver(ChainState& state, const BlockPtr& tip, const mpz_class& worth, uint64_t span) {
    // The tip must be higher than `span`, or the unsigned subtraction wraps to a huge height;
    // hashRate and hashRateChartsV3 compare the height with their span before they call.
    TEVRIN_ASSIGN_OR_RETURN(const uint64_t then, HeadTimestamp(state, tip->GetHeight() - span));
    // Whole seconds per block, rounded down: 48 blocks that took 14500 seconds give 302, and the
    // work is then divided by 302.
    uint64_t interval = (tip->GetTimestamp() - then) / span;
    if (interval == 0) interval = 1;
    return mpz_class(worth / mpz_class(std::to_string(interval)));
}

// Going through decimal text keeps all 64 bits even where unsigned long, the widest unsigned type
// mpz_class takes directly, is narrower than uint64_t.
mpz_class Big(uint64_t value) { return mpz_class(std::to_string(value)); }

// The values are joined without quotes, so decimal texts become JSON numbers once the caller puts
// brackets around them; an empty list gives "[]".
std::string Join(const std::vector<std::string>& values) {
    std::string out;
    for (size_t i = 0; i < values.size(); ++i) {
        if (i > 0) out += ',';
        out += values[i];
    }
    return out;
}

}  // namespace

ResultMap powPower(const ApiContext& ctx, const Params&) {
    Result<core::interfaces::ChainStatePtr> state = CurrentState(ctx);
    if (!state.ok()) return Err(state.error());
    Result<BlockPtr> tip = (*state)->ReadLastestBlockHeadAndMeta();
    if (!tip.ok()) return Err(tip.error());
    // A retarget period below 4 blocks would make the span 0; one block is the shortest span.
    const uint64_t span = std::max<uint64_t>(core::sys::RetargetInterval() / 4, 1);
    Result<uint64_t> then = HeadTimestamp(**state, (*tip)->GetHeight() - span);
    if (!then.ok()) return Err(then.error());
    // Average seconds per block over the span. With a retarget period of 288 blocks the span is
    // 72, so 21600 seconds between the two heads give 300.
    uint64_t d = ((*tip)->GetTimestamp() - *then) / span;
    if (d == 0) d = 1;
    const mpz_class power = CalculateDifficultyWorth((*tip)->GetDifficulty()) / Big(d);
    return {{"power", power.get_str()}, {"show", ConvertPowPowerToShowFormat(power)}};
}

ResultMap hashRate(const ApiContext& ctx, const Params&) {
    Result<core::interfaces::ChainStatePtr> state = CurrentState(ctx);
    if (!state.ok()) return Err(state.error());
    Result<BlockPtr> tip = (*state)->ReadLastestBlockHeadAndMeta();
    if (!tip.ok()) return Err(tip.error());
    // The same work figure feeds both rates, so current and target differ only in the block time
    // they divide by.
    const mpz_class worth = CalculateDifficultyWorth((*tip)->GetDifficulty());
    ResultMap out;
    // With no block 48 below the tip, other than possibly the first one, the current rate is
    // reported as zero; the target rate needs the tip alone and is still filled in.
    if ((*tip)->GetHeight() <= kHashRateSpan) {
        out["current_hashrate"] = "0";
        out["current_show"] = kZeroRateShow;
    } else {
        Result<mpz_class> current = RateOver(**state, *tip, worth, kHashRateSpan);
        if (!current.ok()) return Err(current.error());
        out["current_hashrate"] = current->get_str();
        out["current_show"] = ConvertPowPowerToShowFormat(*current);
    }
    // The rate at which blocks of the tip's difficulty would arrive exactly on the configured
    // block time.
    const mpz_class target = worth / Big(core::sys::TargetBlockTime());
    out["target_hashrate"] = target.get_str();
    out["target_show"] = ConvertPowPowerToShowFormat(target);
    return out;
}

Result<std::vector<std::string>> hashRateList(ChainState& state, uint64_t tip, bool spread,
                                              const std::optional<mpz_class>& extra) {
    const uint64_t interval = core::sys::RetargetInterval();
    // This bound also keeps the heights below from wrapping: the oldest sample lies 299 steps
    // back, and a tip of at least 300 periods is always higher than 299 periods.
    if (tip < kChartSamples * interval) return std::vector<std::string>();
    // Taking one off the spread step keeps the oldest sample above the start of the chain: a tip
    // of 300000 gives a step of 999, and the last height read is 300000 - 999 * 299 = 1299.
    const uint64_t step = spread ? tip / kChartSamples - 1 : interval;
    core::interfaces::BlockStore* store = state.BlockStore();
    if (store == nullptr) return Error("block store is not set.");
    std::vector<mpz_class> samples(kChartSamples);  // newest first
    for (size_t i = 0; i < kChartSamples; ++i) {
        TEVRIN_ASSIGN_OR_RETURN(const auto stored, store->ReadBlockBytesByHeight(
                                                       tip - step * i, core::blocks::kBlockHeadAndMetaSize));
        // The read asks for a fixed number of bytes, and a shorter answer is refused before the
        // parser sees it.
        if (stored.second.size() < core::blocks::kBlockHeadAndMetaSize) return Error("block data read error");
        TEVRIN_ASSIGN_OR_RETURN(const core::blocks::ParsedBlock parsed,
                                core::blocks::ParseExcludeTransactions(stored.second, 0));
        samples[i] = CalculateDifficultyWorth(parsed.first->GetDifficulty());
    }
    mpz_class largest = *std::max_element(samples.begin(), samples.end());
    // The extra value takes part in choosing the divisor, so it cannot overshoot the scale when it
    // exceeds the samples.
    if (extra && *extra > largest) largest = *extra;
    // Division rounds down, so the top value is only roughly 10000: a largest value of 25000000
    // gives divisor 2500 and shows as 10000, while 19999 gives divisor 1 and shows as 19999.
    mpz_class divisor = largest / Big(kChartScale);
    // Values all below the scale are shown as they are rather than divided by zero.
    if (divisor == 0) divisor = 1;
    std::vector<std::string> out;
    out.reserve(kChartSamples + 1);
    // Samples were gathered from the tip downwards; walking the index back to 0 puts the oldest
    // first and leaves `extra` as the newest point at the end.
    for (size_t i = kChartSamples; i-- > 0;) out.push_back(mpz_class(samples[i] / divisor).get_str());
    if (extra) out.push_back(mpz_class(*extra / divisor).get_str());
    return out;
}

ResultMap hashRateCharts(const ApiContext& ctx, const Params&) {
    Result<core::interfaces::ChainStatePtr> state = CurrentState(ctx);
    if (!state.ok()) return Err(state.error());
    Result<BlockPtr> tip = (*state)->ReadLastestBlockHeadAndMeta();
    if (!tip.ok()) return Err(tip.error());
    // Both lists are read afresh on each request, up to 300 block reads apiece. They are scaled
    // separately, so equal numbers in the two lists need not mean equal work.
    Result<std::vector<std::string>> historys =
        hashRateList(**state, (*tip)->GetHeight(), true, std::nullopt);
    if (!historys.ok()) return Err(historys.error());
    Result<std::vector<std::string>> days30 = hashRateList(**state, (*tip)->GetHeight(), false, std::nullopt);
    if (!days30.ok()) return Err(days30.error());
    return {{"jsondata", "{\"historys\":[" + Join(*historys) + "],\"days30\":[" + Join(*days30) + "]}"}};
}

ResultMap hashRateChartsV3(const ApiContext& ctx, const Params&) {
    ServiceCaches& caches = CachesOf(ctx);
    const int64_t now = NowOf(ctx);
    {
        // The braces release the mutex before the same thread takes it again for the rebuild;
        // holding a non-recursive mutex twice would deadlock. The returned map is copied while the
        // lock is still held.
        std::lock_guard lock(caches.charts_mu);
        if (caches.charts && now < caches.charts_time + kChartsCacheTime) return *caches.charts;
    }
    // Two requests that found the cache stale rebuild one after the other.
    std::lock_guard lock(caches.charts_mu);
    Result<core::interfaces::ChainStatePtr> state = CurrentState(ctx);
    if (!state.ok()) return Err(state.error());
    Result<BlockPtr> tip = (*state)->ReadLastestBlockHeadAndMeta();
    if (!tip.ok()) return Err(tip.error());
    const mpz_class worth = CalculateDifficultyWorth((*tip)->GetDifficulty());
    const mpz_class target_time = Big(core::sys::TargetBlockTime());
    std::string text;
    std::optional<mpz_class> extra;
    if ((*tip)->GetHeight() <= kChartsV3Span) {
        // The JSON object is left open here and in the other branch; the target figures and
        // "days30" are appended later, and the closing brace comes last.
        text = "{\"ret\":0,\"current_hashrate\":0,\"current_show\":\"0H/s\"";
    } else {
        Result<mpz_class> current = RateOver(**state, *tip, worth, kChartsV3Span);
        if (!current.ok()) return Err(current.error());
        // The samples are work per block, not per second, so the current rate is multiplied by the
        // target block time to put it on the same footing as the chart's other points.
        extra = *current * target_time;
        text = "{\"ret\":0,\"current_hashrate\":" + current->get_str() + ",\"current_show\":\"" +
               ConvertPowPowerToShowFormat(*current) + "\"";
    }
    const mpz_class target = worth / target_time;
    text += ",\"target_hashrate\":" + target.get_str() + ",\"target_show\":\"" +
            ConvertPowPowerToShowFormat(target) + "\"";
    Result<std::vector<std::string>> days30 = hashRateList(**state, (*tip)->GetHeight(), false, extra);
    if (!days30.ok()) return Err(days30.error());
    text += ",\"days30\":[" + Join(*days30) + "]}";
    // The cache is written only after all reads have succeeded, so an error is not cached and the
    // next request tries again.
    caches.charts = ResultMap{{"jsondata", std::move(text)}};
    caches.charts_time = now;
    return *caches.charts;
}

// The lower-case keys are the action names, kept apart from the function names so that a handler
// can be renamed without changing the interface.
void AddHashRateActions(ActionTable& table) {
    table["powpower"] = powPower;
    table["hashrate"] = hashRate;
    table["hashrate_charts"] = hashRateCharts;
    table["hashrate_charts_v3"] = hashRateChartsV3;
}

}  // namespace tevrin::service::deprecated
