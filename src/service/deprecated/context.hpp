// What the older HTTP interface's handlers reach through their context beyond its interfaces: the two
// caches (the last home page, rebuilt at most every 5 seconds, and the last reply of "hashrate_charts_v3",
// every 300 seconds), the clock and the engine's current state. The caches are owned by the service, or
// are the process-wide pair when a context names none; handlers on any serving thread use them under
// their mutexes.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "core/interfaces/block_store.hpp"
#include "core/interfaces/chain_state.hpp"
#include "core/sys/error.hpp"
#include "service/deprecated/actions.hpp"

namespace tevrin::service::deprecated {

inline constexpr int64_t kHomePageCacheTime = 5;  // seconds
inline constexpr int64_t kChartsCacheTime = 300;  // seconds

struct ServiceCaches {
    std::mutex page_mu;     // guards page and page_time; held for a whole check and rebuild
    std::string page;       // empty until the first page was built
    int64_t page_time = 0;  // Unix seconds when the last rebuild began

    std::mutex charts_mu;             // guards charts and charts_time
    std::optional<ResultMap> charts;  // the last reply built without error
    int64_t charts_time = 0;          // Unix seconds of the request that built it
};

// The context's caches, or the process-wide ones.
ServiceCaches& CachesOf(const ApiContext& ctx);
// The context's clock, or the system clock.
int64_t NowOf(const ApiContext& ctx);
// The engine's current state; "block chain state is not ready." when there is no engine or no state.
[[nodiscard]] core::sys::Result<core::interfaces::ChainStatePtr> CurrentState(const ApiContext& ctx);
// The block store under the current state. Fails as CurrentState or with "block store is not set.".
[[nodiscard]] core::sys::Result<core::interfaces::BlockStore*> CurrentBlockStore(const ApiContext& ctx);

}  // namespace tevrin::service::deprecated
