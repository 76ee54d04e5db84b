// Reading one line of the bitcoin-move log as the log source sends it. Pure, any thread; the chain
// state calls it for each line fetched over HTTP.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/stores/satoshi_genesis.hpp"

namespace tevrin::mint::coinbase {

// The entry of one line in the eight-field text form, or none when the line is not a valid entry.
// The transfer number is not used.
std::optional<core::stores::SatoshiGenesis> ParseSatoshiGenesisByItemString(std::string_view line,
                                                                            uint64_t transfer_number);

}  // namespace tevrin::mint::coinbase
