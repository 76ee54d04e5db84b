// Block queries of the older interface: block summaries, the tip, one block in detail and the
// confirmation state of a transaction; and the group's entry in the table.
#include "service/deprecated/block_queries.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/blocks/block_v1.hpp"
#include "core/blocks/parse_block.hpp"
#include "core/interfaces/block_store.hpp"
#include "core/transactions/dispatch.hpp"
#include "service/deprecated/ledger_queries_support.hpp"

namespace tevrin::service::deprecated {

namespace {

// Bounds the work of one request, as each summary costs a store read and two parses.
constexpr uint64_t kMaxBlockSummaries = 100;  // blocks per request
// Body bytes read behind the head: the meta and the start of the coinbase.
constexpr uint32_t kSummaryBodyBytes = 131;  // bytes
constexpr size_t kTxHashHexLength = 64;      // characters
constexpr std::string_view kCoinbaseMark = "[coinbase]";

// The error's own text becomes the reply, so store and parse messages reach the client unchanged.
ResultMap Err(const core::sys::Error& err) { return {{"err", err.text()}}; }

}  // namespace

ResultMap getBlockAbstractList(const ApiContext& ctx, const Params& params) {
    const std::string* start_text = FindParam(params, "start_height");
    const std::string* end_text = FindParam(params, "end_height");
    if (start_text == nullptr || end_text == nullptr) return {{"err", "start_height or end_height must"}};
    const std::optional<uint64_t> start = core::sys::ParseDecimal<uint64_t>(*start_text);
    const std::optional<uint64_t> end = core::sys::ParseDecimal<uint64_t>(*end_text);
    if (!start || !end) return {{"err", "start_height or end_height param error"}};
    // An end more than one below the start counts as too many, and so does a range whose count does not
    // fit 64 bits (start 0, end 2^64-1), which would otherwise wrap to none.
    const bool too_many = *end >= *start ? *end - *start >= kMaxBlockSummaries : *start - *end > 1;
    if (too_many) return {{"err", "start_height - end_height cannot more than 100"}};
    const uint64_t count = *end + 1 - *start;  // 0 when the end is one below the start
    auto store = CurrentBlockStore(ctx);
    if (!store.ok()) return Err(store.error());

    std::vector<std::string> summaries;
    summaries.reserve(count);
    for (uint64_t i = 0; i < count; ++i) {
        const uint64_t height = *end - i;
        auto read = (*store)->ReadBlockBytesByHeight(height, kSummaryBodyBytes);
        if (!read.ok()) return Err(read.error());
        const auto& [hash, bytes] = *read;
        if (hash.empty() || bytes.empty()) return {{"err", "block height not find."}};
        auto block = core::blocks::ParseExcludeTransactions(bytes, 0);
        if (!block.ok()) return Err(block.error());
        auto coinbase = core::transactions::ParseTransaction(bytes, core::blocks::kBlockHeadAndMetaSize);
        if (!coinbase.ok()) return Err(coinbase.error());
        const core::interfaces::Block& b = *block->first;
        const core::interfaces::Transaction& cb = *coinbase->first;
        const std::string rewards = JsonObjectText()
                                        .Text("amount", RewardFinText(b.GetHeight()))
                                        .Text("address", cb.GetAddress().ToReadable())
                                        .Text("message", cb.GetMessage().ValueShow())
                                        .Finish();
        summaries.push_back(JsonObjectText()
                                .Text("hash", core::sys::ToHex(hash))
                                .Number("txs", b.GetCustomerTransactionCount())
                                .Number("time", b.GetTimestamp())
                                .Number("height", b.GetHeight())
                                .Number("nonce", b.GetNonce())
                                .Number("bits", b.GetDifficulty())
                                .Raw("rewards", rewards)
                                .Finish());
    }
    return {{"jsondata", JsonObjectText().Raw("datas", JsonRawArray(summaries)).Finish()}};
}

// Needs no block store: head and meta of the tip come straight from the current state.
ResultMap getLastBlockHeight(const ApiContext& ctx, const Params&) {
    auto state = CurrentState(ctx);
    if (!state.ok()) return Err(state.error());
    auto tip = (*state)->ReadLastestBlockHeadAndMeta();
    if (!tip.ok()) return Err(tip.error());
    const core::interfaces::Block& b = **tip;
    return {{"jsondata", JsonObjectText()
                             .Number("height", b.GetHeight())
                             .Number("txs", b.GetCustomerTransactionCount())
                             .Number("timestamp", b.GetTimestamp())
                             .Finish()}};
}

// Describes one block, named by height or by hash. Both ways fill the same two variables, hash_hex
// and bytes, so everything from the parse on is shared.
ResultMap getBlockIntro(const ApiContext& ctx, const Params& params) {
    const std::string* id = FindParam(params, "id");
    if (id == nullptr) return {{"err", "param id must."}};
    const bool with_transactions = HasParam(params, "gettrshxs");

    std::string hash_hex;
    core::sys::Bytes bytes;
    // A decimal number is taken as a height. Only an id that does not parse as one is tried as a
    // 32-byte hash in hex.
    if (const std::optional<uint64_t> height = core::sys::ParseDecimal<uint64_t>(*id)) {
        auto store = CurrentBlockStore(ctx);
        if (!store.ok()) return Err(store.error());
        auto read = (*store)->ReadBlockBytesByHeight(*height, 0);
        if (!read.ok()) return Err(read.error());
        hash_hex = core::sys::ToHex(read->first);
        bytes = std::move(read->second);
    } else {
        const std::optional<core::sys::Bytes> hash = ParseHexOfSize(*id, core::fields::Bytes32::kSize);
        // Reached when the id is neither a number nor a hash; no other error reply of this handler
        // carries "ret".
        if (!hash) return {{"err", "block id <" + *id + "> not find."}, {"ret", "1"}};
        auto store = CurrentBlockStore(ctx);
        if (!store.ok()) return Err(store.error());
        auto read = (*store)->ReadBlockBytesByHash(core::fields::Bytes32(core::sys::ByteView(*hash)), 0);
        if (!read.ok()) return Err(read.error());
        hash_hex = core::sys::ToHex(*hash);
        bytes = std::move(read).value();
    }

    // The full parse is done only when the transaction hashes are asked for; the fields common to
    // both replies need just the head.
    auto parsed =
        with_transactions ? core::blocks::ParseBlock(bytes, 0) : core::blocks::ParseBlockHead(bytes, 0);
    if (!parsed.ok()) return Err(parsed.error());
    const core::interfaces::Block& b = *parsed->first;
    JsonObjectText object;
    object.Text("hash", hash_hex)
        .Number("height", b.GetHeight())
        .Text("prevhash", b.GetPrevHash().ToHex())
        .Text("mrklroot", b.GetMrklRoot().ToHex())
        .Number("timestamp", b.GetTimestamp())
        .Number("txcount", b.GetTransactionCount())
        .Text("reward", RewardFinText(b.GetHeight()));
    if (with_transactions) {
        const std::vector<core::interfaces::TransactionPtr>& txs = b.GetTransactions();
        // Must precede the front() calls below, which are undefined on an empty vector.
        if (txs.empty()) return {{"err", "not find coinbase trs."}};
        std::vector<std::string> hashes;
        hashes.reserve(txs.size());
        // The mark takes the place of the coinbase's hash and the loop starts at 1, so list
        // positions match those in the block: three transactions give the mark and two hashes.
        hashes.emplace_back(kCoinbaseMark);
        for (size_t i = 1; i < txs.size(); ++i) hashes.push_back(txs[i]->Hash().ToHex());
        object.Number("nonce", b.GetNonce())
            .Number("difficulty", b.GetDifficulty())
            .Text("rwdaddr", txs.front()->GetAddress().ToReadable())
            .Text("rwdmsg", txs.front()->GetMessage().ValueShow())
            .Raw("trshxs", JsonTextArray(hashes));
    }
    return {{"jsondata", object.Finish()}};
}

// Tells whether a transaction is in the pool, stored in a block or unknown. The map has no
// "jsondata" key, so it is sent whole; "status" is set to empty first so that error replies carry
// it too.
ResultMap txStatus(const ApiContext& ctx, const Params& params) {
    ResultMap result{{"status", ""}};
    const std::string* text = FindParam(params, "txhash");
    if (text == nullptr) {
        result["err"] = "txhash must";
        return result;
    }
    const std::optional<core::sys::Bytes> bytes =
        text->size() == kTxHashHexLength ? ParseHexOfSize(*text, core::fields::Bytes32::kSize) : std::nullopt;
    if (!bytes) {
        result["err"] = "txhash format error";
        return result;
    }
    const core::fields::Bytes32 hash{core::sys::ByteView(*bytes)};
    // The pool is asked first, so a transaction found there is reported without a look at the
    // chain. Without a pool the search goes straight to the store.
    if (ctx.txpool != nullptr && ctx.txpool->CheckTxExistByHash(hash)) {
        result["status"] = "txpool";
        return result;
    }
    auto state = CurrentState(ctx);
    if (!state.ok()) {
        result["err"] = state.error().text();
        return result;
    }
    core::interfaces::BlockStore* store = (*state)->BlockStore();
    if (store == nullptr) {
        result["err"] = "block store is not set.";
        return result;
    }
    auto stored = store->ReadTransactionBytesByHash(hash);
    if (!stored.ok()) {
        result["err"] = stored.error().text();
        return result;
    }
    // Empty bytes without an error mean that the hash is not stored. This is a normal answer, with
    // a status and no "err".
    if (stored->second.empty()) {
        result["status"] = "notfind";
        return result;
    }
    // Set before the reads below, so a failure there returns "confirm" together with "err": the
    // transaction is known to be stored even when its depth is not.
    result["status"] = "confirm";
    const uint64_t block_height = stored->first;
    auto tip = (*state)->ReadLastestBlockHeadAndMeta();
    if (!tip.ok()) {
        result["err"] = tip.error().text();
        return result;
    }
    auto block_hash = store->ReadBlockHashByHeight(block_height);
    if (!block_hash.ok()) {
        result["err"] = block_hash.error().text();
        return result;
    }
    // The number of blocks on top of the one holding the transaction: tip 105 and block 100 give
    // 5, and a transaction in the tip gives 0. The signed cast turns a tip below the block into a
    // small negative number; 99 and 100 give -1.
    const int64_t confirmations = static_cast<int64_t>((*tip)->GetHeight() - block_height);
    result["confirm_height"] = std::to_string(confirmations);
    result["block_height"] = std::to_string(block_height);
    // A height without a hash gives an empty text here, not an error.
    result["block_hash"] = *block_hash ? (*block_hash)->ToHex() : std::string();
    return result;
}

// The keys are the `action` values clients send, so renaming one breaks its callers. Assignment
// replaces an entry already present under the same name.
void AddBlockQueryActions(ActionTable& table) {
    table["txconfirm"] = txStatus;
    table["blocks"] = getBlockAbstractList;
    table["lastblock"] = getLastBlockHeight;
    table["blockintro"] = getBlockIntro;
    table["trsintro"] = getTransactionIntro;
    table["getalltransferlogbyblockheight"] = getAllTransferLogByBlockHeight;
    table["getalloperateactionlogbyblockheight"] = getAllOperateActionLogByBlockHeight;
}

}  // namespace tevrin::service::deprecated
