// This network's own constants, all in one place: the genesis block's coinbase address and expected
// hash, the placeholder reward address of new coinbases and the three addresses credited at height 1.
// Immutable; read from any thread.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace tevrin::core::genesis {

// The public address the genesis coinbase names; it credits nobody, since genesis is never applied.
inline constexpr std::string_view kGenesisCoinbaseAddress = "1LMApsRhVRiDrta7wswDXqyLeLcvHk4nuw";

// The hash of the genesis block built from these constants, as 64 hexadecimal characters; every start
// checks that the block it builds has it.
inline constexpr std::string_view kGenesisBlockHash =
    "e1784091a67e23c20b759cf6398d5b7639f0061265d0f01dc7b81316aa05dc01";

// The placeholder reward address of a new block template's coinbase; the miner always replaces it.
inline constexpr std::string_view kCoinbasePlaceholderAddress = "1JMrwq2hyiQwTmhZmTrrXh4BH9Kvm8gEs5";

// The three addresses whose balances the block at height 1 sets before its own changes (the first gets
// the larger amount). Public addresses only; their keys are kept off the node.
inline constexpr std::array<std::string_view, 3> kHeightOneCreditAddresses = {
    "1GL2GinK4otGvthLTiygdqF9CjnKa75voi",
    "1MFQVMLumzeBtm12FHZbU3p9vzPmEU2keY",
    "1HTffwgCqDuFuLHLrBfxd23iVyszMYhLv5",
};

inline constexpr uint64_t kGenesisTimestamp = 1549250700;  // Unix seconds, 2019-02-04 11:25:00 UTC+8
inline constexpr uint32_t kGenesisNonce = 160117829;
inline constexpr std::string_view kGenesisCoinbaseMessage = "hardertodobetter";

}  // namespace tevrin::core::genesis
