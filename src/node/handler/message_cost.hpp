// What each data message costs its sender in the peer network's budget of frames (the network paces
// every connection by it, so that a peer cannot make this node do work without bound): requests that
// make this node read blocks or its pool weigh most. Constants and a pure function; any thread.
#pragma once

#include <cstdint>

#include "node/handler/message_types.hpp"

namespace tevrin::node::handler {

inline constexpr uint32_t kCostOfMessage = 1;           // units: a message handled without reading much
inline constexpr uint32_t kCostOfStatusRequest = 2;     // units: reads the latest block
inline constexpr uint32_t kCostOfHashListRequest = 10;  // units: reads up to 81 stored hashes
inline constexpr uint32_t kCostOfBlocksRequest = 50;    // units: reads up to 1000 stored blocks
inline constexpr uint32_t kCostOfPoolRequest = 50;      // units: copies the whole pool

inline uint32_t DataMessageCost(uint16_t type) {
    switch (type) {
        case kMsgStatusRequest:
            return kCostOfStatusRequest;
        case kMsgHashListRequest:
            return kCostOfHashListRequest;
        case kMsgBlocksRequest:
            return kCostOfBlocksRequest;
        case kMsgPoolRequest:
            return kCostOfPoolRequest;
        default:
            return kCostOfMessage;
    }
}

}  // namespace tevrin::node::handler
