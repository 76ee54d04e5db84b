/*
 * Answers one text message of the feed with a batch of stored blocks. The message is parsed to a
 * start height first; if that fails the default reply is returned, otherwise blocks are read
 * upward from that height and joined behind a length prefix. Nothing is remembered between
 * messages and the reply does not state the next height, so a client has to work it out from the
 * blocks it got.
 */
#include "service/deprecated/block_feed.hpp"

#include <vector>

#include "core/interfaces/block_store.hpp"
#include "core/sys/decimal.hpp"
#include "core/sys/output.hpp"
#include "core/sys/sprintf.hpp"

namespace tevrin::service::deprecated {

namespace {

constexpr size_t kLengthPrefixSize = 4;  // bytes

// The parts are views into the text and must not outlive it. Adjacent spaces give empty parts, so
// n spaces make n + 1 parts.
std::vector<std::string_view> SplitAtSpaces(std::string_view text) {
    std::vector<std::string_view> parts;
    for (;;) {
        const size_t space = text.find(' ');
        parts.push_back(text.substr(0, space));
        if (space == std::string_view::npos) return parts;
        text.remove_prefix(space + 1);
    }
}

}  // namespace

std::optional<uint64_t> parseBlockFeedRequest(std::string_view message) {
    if (!message.starts_with(kBlockFeedRequest)) return std::nullopt;
    const std::vector<std::string_view> parts = SplitAtSpaces(message);
    // Exactly one space is accepted: "getblocks 5" gives two parts, while "getblocks" alone gives
    // one and is ignored.
    if (parts.size() != 2) return std::nullopt;
    const std::string_view digits = parts[1];
    return core::sys::ParseDecimal<uint64_t>(digits);
}

server::WebSocketReply answerBlockFeed(core::interfaces::BlockChain* chain, std::string_view message) {
    const std::optional<uint64_t> start = parseBlockFeedRequest(message);
    if (!start) return {};
    // Holds the place of the length, which is known only after the loop.
    std::string batch(kLengthPrefixSize, '\0');
    uint64_t total = 0;  // bytes
    uint64_t height = *start;
    // Held until the return, because the store pointer is obtained from it.
    core::interfaces::ChainStatePtr state = chain ? chain->State() : nullptr;
    core::interfaces::BlockStore* store = state ? state->BlockStore() : nullptr;
    if (store == nullptr) {
        core::sys::PrintLine(core::sys::Sprintf("%d block store is not set.", height));
    } else {
        // Tested before each read: with blocks of 300000 bytes the second brings the total to
        // 600000 and ends the loop.
        while (total <= kBlockFeedBatchSize) {
            auto read = store->ReadBlockBytesByHeight(height, 0);
            // A failed read or an empty block ends the batch but keeps the blocks already joined;
            // the end mark goes out only when there are none.
            if (!read.ok()) {
                core::sys::PrintLine(core::sys::Sprintf("%d %s", height, read.error().text()));
                break;
            }
            const core::sys::Bytes& block = read->second;
            if (block.empty()) {
                core::sys::PrintLine(core::sys::Sprintf("%d blkbodybts == nil", height));
                break;
            }
            batch.append(reinterpret_cast<const char*>(block.data()), block.size());
            total += block.size();
            height += 1;
        }
    }
    core::sys::PrintLine(
        core::sys::Sprintf("send block data by websocket, size: %d blocknum %d ~ %d", total, *start, height));
    if (total == 0) {
        core::sys::PrintLine("send endblocks.");
        return {server::WebSocketReply::Kind::kSendAndClose, std::string(kBlockFeedEnd)};
    }
    // Counts the block bytes without the prefix: 600000 is 0x000927C0, sent as 00 09 27 C0.
    const uint32_t length = static_cast<uint32_t>(total);
    batch[0] = static_cast<char>(length >> 24);
    batch[1] = static_cast<char>(length >> 16);
    batch[2] = static_cast<char>(length >> 8);
    batch[3] = static_cast<char>(length);
    return {server::WebSocketReply::Kind::kSend, std::move(batch)};
}

bool blockFeedOriginAccepted(std::string_view origin) {
    if (origin.empty()) return false;
    // A leading slash counts as a relative URL and needs no scheme.
    if (origin.front() == '/') return true;
    // An absolute URL: a scheme of a letter then letters, digits, "+", "-" or ".", then ":".
    const size_t colon = origin.find(':');
    if (colon == std::string_view::npos || colon == 0) return false;
    // The cast keeps negative char values out of isalpha, where they would be undefined behavior.
    if (!std::isalpha(static_cast<unsigned char>(origin[0]))) return false;
    for (char c : origin.substr(0, colon)) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return false;
    }
    return true;
}

}  // namespace tevrin::service::deprecated
