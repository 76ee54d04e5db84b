// The WebSocket block feed of the older HTTP interface: a client asks "getblocks <height>" and gets one
// binary message of a 4-byte big-endian length and the stored blocks from that height on, back to back,
// until their total passes kBlockFeedBatchSize; "endblocks" (and the close) when there is no block there.
// Other messages are ignored. Called by the service's WebSocket handler on a serving thread, one message
// of a connection at a time; blocks are read only through the engine's current state's block store.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/interfaces/block_chain.hpp"
#include "service/server/http_server.hpp"

namespace tevrin::service::deprecated {

inline constexpr uint64_t kBlockFeedBatchSize = 524288;  // bytes; the block that passes it is still sent
inline constexpr std::string_view kBlockFeedRequest = "getblocks";
inline constexpr std::string_view kBlockFeedEnd = "endblocks";

// The start height of a request, or nothing for a message to ignore.
std::optional<uint64_t> parseBlockFeedRequest(std::string_view message);

// The answer to one client message.
server::WebSocketReply answerBlockFeed(core::interfaces::BlockChain* chain, std::string_view message);

// Whether an upgrade request's Origin header is a URL, as the feed's handshake requires.
bool blockFeedOriginAccepted(std::string_view origin);

}  // namespace tevrin::service::deprecated
