/*
 * Turns the pool's configuration and account data into the console's JSON replies and its HTML
 * home page. For the address list, BuildAddressList orders the accounts and attaches power ratios,
 * ReadAddressListQuery reduces the request's form to a limit, a page and an optional address, and
 * RenderAddressList uses both results to pick the rows that RenderAddressRow writes. The home page
 * takes plain accounts instead and prints them in the order given. The functions share no mutable
 * state, so each result depends on the arguments alone.
 */
#include "miner/console/console_pages.hpp"

#include <algorithm>
#include <utility>

#include "core/fields/amount.hpp"
#include "core/sys/ini.hpp"
#include "core/sys/sprintf.hpp"
#include "service/server/html_text.hpp"

namespace tevrin::miner::console {

namespace {

using core::sys::Sprintf;
using service::server::HtmlEscape;

constexpr double kPercent = 100;  // fee fraction to percent

// All values of a parameter joined with no separator; empty when it was not given.
std::string JoinedValue(const service::server::FormValues& form, std::string_view name) {
    std::string joined;
    if (const std::vector<std::string>* values = form.All(name)) {
        for (const std::string& value : *values) joined += value;
    }
    return joined;
}

// The parameter as an integer, or the fallback when it is absent or not an integer.
int64_t IntParameter(const service::server::FormValues& form, std::string_view name, int64_t fallback) {
    if (!form.Has(name)) return fallback;
    // Repeated values are joined before parsing, so a page given as 1 and again as 2 reads as 12.
    return core::sys::IniKey::ParseInt(JoinedValue(form, name)).value_or(fallback);
}

}  // namespace

std::string RewardText(uint64_t amount) {
    const std::string digits = std::to_string(amount);
    std::string grouped;
    grouped.reserve(digits.size() + digits.size() / 3);
    for (size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in when the digits still to write are a multiple of three. For 1234567 that
        // happens at i = 1 (6 left) and i = 4 (3 left), giving 1,234,567. The test for i > 0 keeps
        // a comma off the front of a text such as 123456.
        if (i > 0 && (digits.size() - i) % 3 == 0) grouped.push_back(',');
        grouped.push_back(digits[i]);
    }
    return std::string(core::fields::kCoinMark) + grouped + std::string(kRewardTextUnit);
}

std::vector<AccountWithPowerRatio> BuildAddressList(std::vector<ConsoleAccount> accounts) {
    // The total covers all accounts before any paging, so a row's ratio is a share of the whole
    // pool and does not depend on the page that shows it.
    mpz_class total = 0;
    for (const ConsoleAccount& account : accounts) total += account.realtimePowWorth;
    // Most found blocks first. The stable sort keeps accounts with equal counts in their incoming
    // order, so ties do not move between pages while that order stays the same.
    std::stable_sort(accounts.begin(), accounts.end(), [](const ConsoleAccount& a, const ConsoleAccount& b) {
        return a.storeData.findBlocks > b.storeData.findBlocks;
    });
    std::vector<AccountWithPowerRatio> list;
    list.reserve(accounts.size());
    for (ConsoleAccount& account : accounts) {
        // Powers of 3 and 1 give 0.75 and 0.25. A total of zero would be a zero denominator, so
        // the ratio is then set to 0. The ratio must be computed before the next line moves the
        // account away.
        const double ratio = total == 0 ? 0.0 : mpq_class(account.realtimePowWorth, total).get_d();
        list.push_back({std::move(account), ratio});
    }
    return list;
}

std::string RenderConsoleJson(const minerpool::MinerPoolConfig& config, size_t total_addresses,
                              int64_t total_clients) {
    // FeePercentage holds a fraction: 0.05 is written as "5.00%". Ports and counts are bare JSON
    // numbers, the other members quoted text.
    const std::vector<std::string> parts = {
        Sprintf("\"fee_ratio\":\"%.2f%%\"", config.FeePercentage * kPercent),
        Sprintf("\"server_port\":%d", config.TcpListenPort),
        Sprintf("\"total_addresses\":%d", total_addresses),
        Sprintf("\"total_clients\":%d", total_clients),
        Sprintf("\"miner_account\":\"%s\"", config.RewardAccount.AddressReadable),
    };
    std::string json = "{";
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) json += ",";
        json += parts[i];
    }
    return json + "}";
}

AddressListQuery ReadAddressListQuery(const service::server::FormValues& form) {
    AddressListQuery query;
    // Only the upper end is bounded here. A zero or negative limit passes through, and
    // RenderAddressList answers it with an empty list unless an address was given.
    query.limit = std::min(IntParameter(form, "limit", kDefaultListLimit), kMaxListLimit);
    query.page = IntParameter(form, "page", kDefaultListPage);
    // A page before the first shows the first.
    if (query.page < 1) query.page = kDefaultListPage;
    query.hasAddress = form.Has("address");
    // An address overrides the limit and page read above. One that is given but empty still sets
    // both to 1, so RenderAddressList falls through to paging and shows just the first account.
    if (query.hasAddress) {
        query.limit = 1;
        query.page = 1;
        query.address = JoinedValue(form, "address");
    }
    return query;
}

std::string RenderAddressRow(const AccountWithPowerRatio& row) {
    const minerpool::AccountStoreData& data = row.Account.storeData;
    // The realtime power is an integer of arbitrary size, so it is passed as decimal text and
    // written unquoted, while the reward texts are quoted because they carry commas and a unit.
    const std::vector<std::string> members = {
        Sprintf("\"address\":\"%s\"", row.Account.address.ToReadable()),
        Sprintf("\"clients\":%d", row.Account.clients),
        Sprintf("\"realtime_power\":%s", row.Account.realtimePowWorth.get_str(10)),
        Sprintf("\"realtime_power_ratio\":%.6f", row.PowerRatio),
        Sprintf("\"find_blocks\":%d", data.findBlocks),
        Sprintf("\"find_coins\":%d", data.findCoins),
        Sprintf("\"complete_rewards\":\"%s\"", RewardText(data.completeRewards)),
        Sprintf("\"deserved_rewards\":\"%s\"", RewardText(data.deservedRewards)),
        Sprintf("\"unconfirmed_rewards\":\"%s\"", RewardText(data.unconfirmedRewards)),
        Sprintf("\"deserved_and_unconfirmed_rewards\":\"%s\"",
                RewardText(data.deservedRewards + data.unconfirmedRewards)),
    };
    std::string out = "{";
    for (size_t i = 0; i < members.size(); ++i) {
        if (i > 0) out += ",";
        out += "\t\t" + members[i];
    }
    return out + "\t}";
}

std::string RenderAddressList(const std::vector<AccountWithPowerRatio>& list, const AddressListQuery& query) {
    // The pointers refer into the caller's list, which stays unchanged during the call, so no
    // account is copied.
    std::vector<const AccountWithPowerRatio*> rows;
    // An address that matches no account leaves the rows empty, and the reply is then an empty
    // datalist, not an error.
    if (query.hasAddress && !query.address.empty()) {
        for (const AccountWithPowerRatio& entry : list) {
            if (entry.Account.address.ToReadable() == query.address) {
                rows.push_back(&entry);
                break;
            }
        }
    } else if (query.limit > 0) {
        // Compared by division so that a large page cannot overflow the start position.
        const uint64_t limit = static_cast<uint64_t>(query.limit);
        const uint64_t pages_before = static_cast<uint64_t>(query.page - 1);
        // The right side is the page count, rounded up. With 25 accounts and a limit of 10 it is
        // 3: page 3 covers indexes 20 to 24, its end cut to the list size, and page 4 gives no
        // rows.
        if (pages_before < (list.size() + limit - 1) / limit) {
            const size_t start = static_cast<size_t>(pages_before * limit);
            const size_t end = std::min(list.size(), start + static_cast<size_t>(limit));
            for (size_t i = start; i < end; ++i) rows.push_back(&list[i]);
        }
    }
    std::string json = "{\"datalist\":[";
    for (size_t i = 0; i < rows.size(); ++i) {
        if (i > 0) json += ",";
        json += RenderAddressRow(*rows[i]);
    }
    return json + "]}";
}

std::string RenderHomePage(const minerpool::MinerPoolConfig& config, int64_t total_clients,
                           const std::vector<ConsoleAccount>& accounts) {
    std::string page =
        "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>tevrin miner pool home</title>\n"
        "<style>table { border-collapse: collapse; } th, td { padding: 0 5px; }</style>\n"
        "</head>\n<body>\n<div>\n";
    page += "<p>" +
            HtmlEscape(Sprintf("FeeRatio: %.2f %%, Addr: %s", config.FeePercentage * kPercent,
                               config.RewardAccount.AddressReadable)) +
            "</p>\n";
    page += "<p>" + HtmlEscape(Sprintf("Port: %d", config.TcpListenPort)) + "</p>\n";
    page += "<p>" + HtmlEscape(Sprintf("TotalClients: %d", total_clients)) + "</p>\n";
    page +=
        "</div>\n<table border=\"1\">\n<tr><th>#</th><th>Address</th><th>Clients</th><th>PeriodPowWorth</th>"
        "<th>FindBlocks/Coins</th><th>CompleteRewards</th><th>DeservedRewards</th>"
        "<th>UnconfirmedRewards</th></tr>\n";
    size_t number = 0;
    for (const ConsoleAccount& account : accounts) {
        const minerpool::AccountStoreData& data = account.storeData;
        // The order must match the header cells above. Values are built as plain text because the
        // loop below escapes each cell, and escaping here too would do it twice.
        const std::vector<std::string> cells = {
            std::to_string(++number),
            account.address.ToReadable(),
            std::to_string(account.clients),
            account.realtimePowWorth.get_str(10),
            Sprintf("%d/%d", data.findBlocks, data.findCoins),
            RewardText(data.completeRewards),
            RewardText(data.deservedRewards),
            RewardText(data.unconfirmedRewards),
        };
        page += "<tr>";
        for (const std::string& cell : cells) page += "<td>" + HtmlEscape(cell) + "</td>";
        page += "</tr>\n";
    }
    return page + "</table>\n</body>\n</html>\n";
}

}  // namespace tevrin::miner::console
