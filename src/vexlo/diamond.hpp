// The diamond half of vexlo: the attempt from the previous diamond's block hash, a nonce, the miner's
// address and (above number 20000) a custom message to a 16-character result text; name and result
// checks; the difficulty by number; the search loop of the diamond miner. Pure functions, any thread.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "vexlo/vexlo.hpp"

namespace tevrin::vexlo {

inline constexpr size_t kDiamondNameSize = 6;       // bytes
inline constexpr size_t kDiamondResultSize = 16;    // characters
inline constexpr size_t kDiamondNonceSize = 8;      // bytes
inline constexpr size_t kDiamondAddressSize = 21;   // bytes
inline constexpr size_t kDiamondMessageSize = 32;   // bytes
inline constexpr uint32_t kDiamondMessageFromNumber = 20001;  // numbers from here on hash the custom message

struct DiamondAttempt {
    Hash32 sha3{};   // SHA3-256 of the stuff
    Hash32 hash{};   // its vexlo hash
    std::string result;  // 16 characters of "0WTYUIAHXVMEKBSZN"
};

// min(number / 8192 + 1, 16).
int DiamondRounds(uint32_t number);

// One attempt. `custom_message` is used only for numbers above 20000 (pass 32 bytes then).
DiamondAttempt Diamond(uint32_t number, std::span<const uint8_t, kHashSize> prev_block_hash,
                       std::span<const uint8_t, kDiamondNonceSize> nonce,
                       std::span<const uint8_t, kDiamondAddressSize> address,
                       std::span<const uint8_t> custom_message);

// The 16-character result text of a vexlo hash.
std::string diamond_hash(std::span<const uint8_t, kHashSize> hash);

// The diamond name and true when the text names a diamond (ten "0" then a name), else "" and false.
std::pair<std::string, bool> IsDiamondHashResultString(std::string_view text);

// True when the text is exactly six of the sixteen diamond letters.
bool IsDiamondValueString(std::string_view text);

// True when both hashes meet the difficulty of the diamond number.
bool CheckDiamondDifficulty(uint32_t number, std::span<const uint8_t, kHashSize> sha3,
                            std::span<const uint8_t, kHashSize> hash);

struct DiamondSearchResult {
    std::array<uint8_t, kDiamondNonceSize> nonce{};     // 8 zero bytes when nothing was found
    std::array<char, kDiamondResultSize> result{};      // 16 zero bytes when nothing was found
};

// Searches outer values [first_outer, end_outer), inner values 1 .. 4294967293 each; polls `stop` every
// 1000 attempts.
DiamondSearchResult MinerTevrinDiamond(uint32_t first_outer, uint32_t end_outer, uint32_t number,
                                       const std::atomic<uint8_t>& stop,
                                       std::span<const uint8_t, kHashSize> prev_block_hash,
                                       std::span<const uint8_t, kDiamondAddressSize> address,
                                       std::span<const uint8_t> custom_message);

}  // namespace tevrin::vexlo
