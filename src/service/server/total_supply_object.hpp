// The supply statistics record rendered as the key-value object that both HTTP interfaces return:
// counts as whole numbers, coin and bitcoin quantities as doubles (at most 8 decimal places) or as texts
// with 4 decimal places, and the derived circulation. A pure function; the caller's record must not
// change while it is rendered.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <variant>

#include "core/stores/total_supply.hpp"

namespace tevrin::service::server {

using SupplyNumber = std::variant<uint64_t, double>;

struct TotalSupplyObject {
    std::map<std::string, SupplyNumber> numbers;  // filled unless texts were asked for
    std::map<std::string, std::string> texts;     // filled when texts were asked for
};

// Fills exactly one of the two maps: the texts when `as_strings`, else the numbers.
TotalSupplyObject RenderTotalSupplyObject(const core::stores::TotalSupply& record, bool as_strings);

}  // namespace tevrin::service::server
