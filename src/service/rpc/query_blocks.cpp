// Handlers "last_block" and "block_intro" of "/query": the newest block, and one block's head, meta and
// coinbase summary.
#include <cstdint>
#include <string_view>

#include "core/blocks/block_v1.hpp"
#include "core/blocks/parse_block.hpp"
#include "core/fields/amount.hpp"
#include "core/interfaces/block_store.hpp"
#include "core/transactions/dispatch.hpp"
#include "mint/coinbase/reward_schedule.hpp"
#include "service/rpc/params.hpp"
#include "service/rpc/response.hpp"
#include "service/rpc/rpc_service.hpp"

namespace tevrin::service::rpc {

namespace {

// Body bytes read behind the 79-byte head: the meta and the start of the coinbase.
constexpr uint32_t kBlockIntroBytes = 131;  // bytes

}  // namespace

// The height is in every successful reply, and the other members are added when either "head" or
// "info" is true. Both flags have the same effect, and both default to false. The tip is read as
// head and meta, so nothing here may depend on the transactions.
void RpcService::lastBlock(const RpcRequest& r, server::Response& w) {
    auto current = state();
    if (!current.ok()) return ResponseError(w, current.error());
    core::sys::Result<core::interfaces::BlockPtr> tip = (*current)->ReadLastestBlockHeadAndMeta();
    if (!tip.ok()) return ResponseError(w, tip.error());
    core::interfaces::Block& block = **tip;
    nlohmann::json object{{"height", block.GetHeight()}};
    if (CheckParamBool(r.form, "head", false) || CheckParamBool(r.form, "info", false)) {
        object["hash"] = block.HashFresh().ToHex();
        object["timestamp"] = block.GetTimestamp();
        object["prev_hash"] = block.GetPrevHash().ToHex();
        object["mrkl_root"] = block.GetMrklRoot().ToHex();
        object["transaction_count"] = block.GetCustomerTransactionCount();
    }
    ResponseData(w, std::move(object));
}

// A given hash takes precedence over the height, and with neither parameter the block at height 0
// is looked up. The parameters are checked before the state is fetched, so a malformed request is
// refused without touching the chain.
void RpcService::blockIntro(const RpcRequest& r, server::Response& w) {
    const uint64_t height = CheckParamUint64(r.form, "height", 0);
    const std::string_view hash_text = r.form.First("hash");
    core::sys::Bytes hash;
    if (!hash_text.empty()) {
        core::sys::Result<core::sys::Bytes> decoded = DecodeHexText(hash_text);
        if (!decoded.ok()) return ResponseError(w, decoded.error());
        // From here on the hash is either empty or exactly as long as Bytes32 needs. The lookup
        // below relies on that when it tests for emptiness alone.
        if (decoded->size() != core::fields::Bytes32::kSize)
            return ResponseErrorString(w, "param <hash> format error");
        hash = std::move(decoded).value();
    }
    const bool unitmei = CheckParamBool(r.form, "unitmei", false);

    auto current = state();
    if (!current.ok()) return ResponseError(w, current.error());
    core::interfaces::BlockStore* store = (*current)->BlockStore();
    if (store == nullptr) return ResponseErrorString(w, "block store is not set.");
    core::sys::Bytes bytes;
    if (!hash.empty()) {
        core::sys::Result<core::sys::Bytes> read =
            store->ReadBlockBytesByHash(core::fields::Bytes32(core::sys::ByteView(hash)), kBlockIntroBytes);
        if (!read.ok()) return ResponseError(w, read.error());
        bytes = std::move(read).value();
    } else {
        auto read = store->ReadBlockBytesByHeight(height, kBlockIntroBytes);
        if (!read.ok()) return ResponseError(w, read.error());
        // The lookup by height also gives the block's hash. Storing it in the same variable lets
        // the reply take "hash" from one place on both paths; on the other path it is the caller's
        // own hash.
        hash = std::move(read->first);
        bytes = std::move(read->second);
    }
    // A read can succeed and still give no bytes, which means that there is no such block. This
    // has to be caught before parsing, or it would surface as a parse error.
    if (bytes.empty()) return ResponseErrorString(w, "block is not find");

    auto parsed = core::blocks::ParseExcludeTransactions(bytes, 0);
    if (!parsed.ok()) return ResponseError(w, parsed.error());
    const core::interfaces::Block& block = *parsed->first;
    // The coinbase is the first transaction and starts right behind the head and meta. At most 79
    // + 131 = 210 bytes were read, so a coinbase that needs more than that prefix ends in an error
    // reply.
    auto coinbase = core::transactions::ParseTransaction(bytes, core::blocks::kBlockHeadAndMetaSize);
    if (!coinbase.ok()) return ResponseError(w, coinbase.error());

    // The reward follows from the height, whatever the coinbase claims.
    core::fields::Amount reward;
    // The amount is put together by hand from a unit and a single numeral. Dist is 1 to match the
    // one element in Numeral, so a reward number of 3 becomes the numeral {3} in coin units.
    reward.Unit = core::fields::kCoinUnit;
    reward.Dist = 1;
    reward.Numeral = {mint::coinbase::BlockCoinBaseRewardNumber(block.GetHeight())};
    ResponseData(w, nlohmann::json{
                        {"version", block.Version()},
                        {"height", block.GetHeight()},
                        {"timestamp", block.GetTimestamp()},
                        {"hash", core::sys::ToHex(hash)},
                        {"prev_hash", block.GetPrevHash().ToHex()},
                        {"mrkl_root", block.GetMrklRoot().ToHex()},
                        {"transaction_count", block.GetCustomerTransactionCount()},
                        {"nonce", block.GetNonce()},
                        {"difficulty", block.GetDifficulty()},
                        {"coinbase",
                         {{"address", coinbase->first->GetAddress().ToReadable()},
                          {"reward", reward.ToMeiOrFinString(unitmei)}}},
                    });
}

}  // namespace tevrin::service::rpc
