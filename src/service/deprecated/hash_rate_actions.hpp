// The hash-rate figures of the older HTTP interface: the actions "powpower", "hashrate",
// "hashrate_charts" and "hashrate_charts_v3" (added to the table by AddHashRateActions, declared in
// actions.hpp), estimated from the difficulties and timestamps of stored blocks. The home page shows the
// recent power too. Handlers run on the serving threads; they read the chain only through the context's
// engine and its state, and the third chart's cache through its mutex.
#pragma once

#include <gmpxx.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/interfaces/chain_state.hpp"
#include "core/sys/error.hpp"
#include "service/deprecated/actions.hpp"

namespace tevrin::service::deprecated {

inline constexpr size_t kChartSamples = 300;    // blocks sampled per chart list
inline constexpr uint64_t kChartScale = 10000;  // the largest chart value shows as about this
inline constexpr uint64_t kHashRateSpan = 48;   // blocks behind the tip for "hashrate"
inline constexpr uint64_t kChartsV3Span = 300;  // blocks behind the tip for "hashrate_charts_v3"

// "power" and "show", or "err".
ResultMap powPower(const ApiContext& ctx, const Params& params);
// "current_hashrate", "current_show", "target_hashrate" and "target_show", or "err".
ResultMap hashRate(const ApiContext& ctx, const Params& params);
// "jsondata": {"historys":[...],"days30":[...]}, or "err".
ResultMap hashRateCharts(const ApiContext& ctx, const Params& params);
// "jsondata" with the current and target rates and "days30", cached for kChartsCacheTime; or "err".
ResultMap hashRateChartsV3(const ApiContext& ctx, const Params& params);

// 300 work samples of the blocks up to `tip` (spread over the chain, or one per retarget period) and
// `extra` when given, scaled so that the largest shows as about 10000, oldest first; empty when the chain
// is shorter than 300 periods. Fails with the store's or the parse's error, or "block data read error".
[[nodiscard]] core::sys::Result<std::vector<std::string>> hashRateList(core::interfaces::ChainState& state,
                                                                       uint64_t tip, bool spread,
                                                                       const std::optional<mpz_class>& extra);

}  // namespace tevrin::service::deprecated
