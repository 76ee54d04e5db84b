/*
 * Hands the line to the page parser as a page of one line and accepts the outcome only when
 * exactly one entry comes back.
 */
#include "mint/coinbase/btc_move_item.hpp"

#include <string>
#include <vector>

namespace tevrin::mint::coinbase {

std::optional<core::stores::SatoshiGenesis> ParseSatoshiGenesisByItemString(std::string_view line, uint64_t) {
    const std::vector<core::stores::SatoshiGenesis> entries =
        core::stores::SatoshiGenesisPageParseForShow({std::string(line)});
    if (entries.size() != 1) return std::nullopt;
    return entries.front();
}

}  // namespace tevrin::mint::coinbase
