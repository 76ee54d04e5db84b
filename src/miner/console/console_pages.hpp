// The mining pool console's replies as plain functions: the settings JSON, the address list with its
// paging parameters, the HTML overview, and their text helpers. Pure apart from the pool reads they are
// given; MinerConsole calls them from its serving threads, tests call them directly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "miner/console/pool_view.hpp"
#include "service/server/form_values.hpp"

namespace tevrin::miner::console {

inline constexpr int64_t kDefaultListLimit = 20;  // rows
inline constexpr int64_t kMaxListLimit = 100;     // rows
inline constexpr int64_t kDefaultListPage = 1;
inline constexpr std::string_view kRewardTextUnit = ":240";  // amounts are counted in 10^-8 coin

// An account with its share of the work of all accounts listed.
struct AccountWithPowerRatio {
    ConsoleAccount Account;
    double PowerRatio = 0;
};

// "ㄜ", the amount with "," before every group of three digits from the right, then ":240".
std::string RewardText(uint64_t amount);

// The accounts sorted by found blocks, most first (equal counts keep their order), each with its worth
// divided by the sum of all worths (0 when that sum is 0).
std::vector<AccountWithPowerRatio> BuildAddressList(std::vector<ConsoleAccount> accounts);

// {"fee_ratio":"F%","server_port":P,"total_addresses":A,"total_clients":C,"miner_account":"M"}.
std::string RenderConsoleJson(const minerpool::MinerPoolConfig& config, size_t total_addresses,
                              int64_t total_clients);

// The paging parameters of the address list, read from the request's form values (several values of one
// name joined with no separator).
struct AddressListQuery {
    int64_t limit = kDefaultListLimit;  // at most kMaxListLimit
    int64_t page = kDefaultListPage;    // at least 1
    bool hasAddress = false;            // the parameter `address` was given, even empty
    std::string address;
};
AddressListQuery ReadAddressListQuery(const service::server::FormValues& form);

// {"datalist":[rows]}: the one account whose address is asked for, or the page of the list.
std::string RenderAddressList(const std::vector<AccountWithPowerRatio>& list, const AddressListQuery& query);

// One row of the address list as the reply writes it.
std::string RenderAddressRow(const AccountWithPowerRatio& row);

// The HTML overview of the pool: settings, counts and one table row per account, in the given order.
std::string RenderHomePage(const minerpool::MinerPoolConfig& config, int64_t total_clients,
                           const std::vector<ConsoleAccount>& accounts);

}  // namespace tevrin::miner::console
