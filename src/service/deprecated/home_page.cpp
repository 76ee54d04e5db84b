#include "service/deprecated/home_page.hpp"

#include <ctime>
#include <mutex>
#include <vector>

#include "core/interfaces/block_chain.hpp"
#include "core/sys/settings.hpp"
#include "core/sys/sprintf.hpp"
#include "miner/memtxpool/mem_tx_pool.hpp"
#include "service/deprecated/context.hpp"
#include "service/deprecated/hash_rate_actions.hpp"
#include "service/server/html_text.hpp"

namespace tevrin::service::deprecated {

using core::sys::Sprintf;

namespace {

constexpr uint64_t kSecondsPerHour = 3600;
constexpr uint64_t kSecondsPerMinute = 60;
// The names year, quarter, month and week fit when a retarget period lasts about a day, as 288
// blocks of 300 seconds do (86400 seconds).
constexpr uint64_t kYearPeriods = 360;    // retarget periods
constexpr uint64_t kQuarterPeriods = 90;  // retarget periods
constexpr uint64_t kMonthPeriods = 30;    // retarget periods
constexpr uint64_t kWeekPeriods = 7;      // retarget periods
constexpr double kBytesPerKb = 1024;

std::string LocalTime(uint64_t unix_seconds) {
    const std::time_t t = static_cast<std::time_t>(unix_seconds);
    std::tm local{};
    // The reentrant form writes to a caller-owned struct, which matters because pages and other
    // requests run on several threads. The text follows the time zone of the host. tm_year counts
    // from 1900 and tm_mon from 0, hence the additions.
    localtime_r(&t, &local);
    return Sprintf("%04d/%02d/%02d %02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                   local.tm_hour, local.tm_min, local.tm_sec);
}

// One window's figures: the average block time and its text.
struct Window {
    uint64_t average = 0;  // seconds
    std::string shown;     // "mm:ss" of the average within the hour
};

// The average block time since the start of the retarget period of `start`, over `length` blocks;
// 0 when that period's timestamp cannot be read (the chain is shorter than the window).
Window getMiao(core::interfaces::BlockChain& chain, uint64_t tip_time, uint64_t length, uint64_t start) {
    // The length is 0 when the tip sits exactly on a retarget boundary and the last window holds
    // no blocks yet; 1 keeps the division below defined.
    if (length == 0) length = 1;
    if (start == 0) start = 1;
    Window w;
    if (core::sys::Result<uint64_t> from = chain.ReadPrev288BlockTimestamp(start + 1); from.ok()) {
        w.average = (tip_time - *from) / length;
    }
    // Whole hours are dropped from the text: an average of 3725 seconds leaves 125 and shows as
    // "02:05". The page prints the full seconds beside it.
    const uint64_t within = w.average % kSecondsPerHour;
    w.shown = Sprintf("%02d:%02d", within / kSecondsPerMinute, within % kSecondsPerMinute);
    return w;
}

std::string Join(const std::vector<std::string>& names, std::string_view sep) {
    std::string out;
    for (size_t i = 0; i < names.size(); ++i) {
        if (i > 0) out += sep;
        out += names[i];
    }
    return out;
}

}  // namespace

std::string dealHome(const ApiContext& ctx) {
    ServiceCaches& caches = CachesOf(ctx);
    std::lock_guard lock(caches.page_mu);
    const int64_t now = NowOf(ctx);
    if (!caches.page.empty() && now < caches.page_time + kHomePageCacheTime) return caches.page;
    caches.page_time = now;

    core::sys::Result<core::interfaces::ChainStatePtr> state = CurrentState(ctx);
    if (!state.ok()) return state.error().text();
    core::sys::Result<core::interfaces::BlockPtr> read_tip = (*state)->ReadLastestBlockHeadAndMeta();
    if (!read_tip.ok()) return read_tip.error().text();
    const core::interfaces::BlockPtr& tip = *read_tip;
    auto diamond = (*state)->ReadLastestDiamond();
    if (!diamond.ok()) return diamond.error().text();

    std::vector<std::string> lines;
    lines.push_back(Sprintf(
        "height: %d, tx: %d, hash: %s, difficulty: %d, create_time: %s, diamond number: %d", tip->GetHeight(),
        tip->GetCustomerTransactionCount(), tip->Hash().ToHex(), tip->GetDifficulty(),
        LocalTime(tip->GetTimestamp()), *diamond ? (*diamond)->Number.value : 0));

    if (ResultMap power = powPower(ctx, {}); !power.contains("err")) {
        lines.push_back(Sprintf("real time pow power: %s", power["show"]));
    }

    const uint64_t n = core::sys::RetargetInterval();
    const uint64_t t = core::sys::TargetBlockTime();
    const uint64_t height = tip->GetHeight();
    const uint64_t tip_time = tip->GetTimestamp();
    const auto window = [&](uint64_t length, uint64_t start) {
        return getMiao(*ctx.blockchain, tip_time, length, start);
    };
    const auto ratio = [&](const Window& w) { return static_cast<float>(w.average) / static_cast<float>(t); };
    const Window year = window(kYearPeriods * n, height - kYearPeriods * n);
    const Window quarter = window(kQuarterPeriods * n, height - kQuarterPeriods * n);
    const Window month = window(kMonthPeriods * n, height - kMonthPeriods * n);
    const Window week = window(kWeekPeriods * n, height - kWeekPeriods * n);
    uint64_t last_start = n * (height / n);
    if (last_start == 0) last_start = 1;
    const uint64_t last_length = height % n;
    const Window last = window(last_length, last_start);
    lines.push_back(Sprintf(
        "block average time, last year: %s ( %ds/%ds = %.2f), last quarter: %s ( %ds/%ds = %.2f), month: %s "
        "( %ds/%ds = %.4f), week: %s ( %ds/%ds = %.4f), last from %d+%d: %s ( %ds/%ds = %f)",
        year.shown, year.average, t, ratio(year), quarter.shown, quarter.average, t, ratio(quarter),
        month.shown, month.average, t, ratio(month), week.shown, week.average, t, ratio(week), last_start,
        last_length, last.shown, last.average, t, ratio(last)));

    if (const auto* pool = dynamic_cast<const miner::memtxpool::MemTxPool*>(ctx.txpool)) {
        const miner::memtxpool::MemTxPool::Summary summary = pool->Summarize(kHomePageMaxDiamonds);
        lines.push_back(Sprintf("txpool length: %d, size: %fkb, diamond: %s", summary.count,
                                static_cast<double>(summary.size) / kBytesPerKb,
                                Join(summary.diamonds, " / ")));
    }
    if (ctx.backend) lines.push_back(ctx.backend->AllPeersDescribe());

    // Peer and diamond names come from outside; escaped, they show as they are and cannot add markup.
    std::string page = "<html>";
    for (const std::string& line : lines) {
        page += server::HtmlEscape(line);
        page += kHomePageLineEnd;
    }
    page += "</html>";
    caches.page = page;
    return page;
}

}  // namespace tevrin::service::deprecated
