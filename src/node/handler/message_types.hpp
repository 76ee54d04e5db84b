// The data message types of the peer protocol (the message type inside frame 255): the chain sync
// messages 1 to 6 and the relay messages 7 to 10. Constants only; any thread.
#pragma once

#include <cstdint>

namespace tevrin::node::handler {

inline constexpr uint16_t kMsgStatusRequest = 1;
inline constexpr uint16_t kMsgStatus = 2;
inline constexpr uint16_t kMsgHashListRequest = 3;
inline constexpr uint16_t kMsgHashList = 4;
inline constexpr uint16_t kMsgBlocksRequest = 5;
inline constexpr uint16_t kMsgBlocks = 6;
inline constexpr uint16_t kMsgTransaction = 7;
inline constexpr uint16_t kMsgNewBlock = 8;
inline constexpr uint16_t kMsgPoolRequest = 9;
inline constexpr uint16_t kMsgPoolTransactions = 10;

}  // namespace tevrin::node::handler
