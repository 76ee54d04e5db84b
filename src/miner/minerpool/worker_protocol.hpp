// The mining pool's raw worker protocol: no frames, a message is known by the number of bytes received
// since the last one. Sizes and texts shared by the pool's connection reader and the tests' worker.
#pragma once

#include <chrono>
#include <cstddef>
#include <string_view>

#include "miner/message/pow_master_msg.hpp"

namespace tevrin::miner::minerpool {

// Worker to pool.
inline constexpr size_t kRegistrationSize = 21;  // bytes: the reward address
inline constexpr size_t kPingSize = 9;           // bytes: "ping" and a 5-byte big-endian height
inline constexpr size_t kPingHeightSize = 5;     // bytes
inline constexpr size_t kResultSize = message::kPowMasterMsgSize;  // bytes
inline constexpr std::string_view kPing = "ping";

// Pool to worker.
inline constexpr std::string_view kPong = "pong";
inline constexpr std::string_view kEndCurrentMining = "end_current_mining";
inline constexpr std::string_view kTooManyConnect = "too_many_connect";
inline constexpr std::string_view kNotReadyYet = "not_ready_yet";

// Bytes read at once from a worker.
inline constexpr size_t kReadChunkSize = 2048;
// More bytes than the longest message can never become one: the connection is closed.
inline constexpr size_t kMaxPendingBytes = kResultSize;

}  // namespace tevrin::miner::minerpool
