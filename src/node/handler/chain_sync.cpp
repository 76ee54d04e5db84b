// The chain sync messages 1 to 6: status, hash lists and block batches, with fork detection and
// rollback.
#include <algorithm>
#include <string>
#include <vector>

#include "core/blocks/parse_block.hpp"
#include "core/fields/varuint.hpp"
#include "core/genesis/genesis.hpp"
#include "core/sys/output.hpp"
#include "node/handler/chain_read.hpp"
#include "node/handler/data_handlers.hpp"
#include "node/handler/handshake_status_data.hpp"
#include "node/handler/message_types.hpp"
#include "node/handler/print_warning.hpp"

namespace tevrin::node::handler {

using core::fields::Bytes32;
using core::fields::VarUint8;
using core::sys::Bytes;

namespace {

// One count byte and eight height bytes, 1 + 8 = 9. Requests of any other length are ignored.
constexpr uint32_t kHashListRequestSize = 9;  // bytes: count, height
constexpr uint32_t kBlocksRequestSize = 8;    // bytes: start height
constexpr uint32_t kBlocksHeaderSize = 24;    // bytes: sender's height, start, end
constexpr uint32_t kHeightSize = 8;           // bytes
constexpr uint32_t kHashSize = 32;            // bytes

// seek is a byte offset: 1 behind the count of a hash list request, and 0, 8 and 16 for the three
// heights of a batch header.
uint64_t ReadHeight(core::sys::ByteView body, uint32_t seek) {
    VarUint8 value;
    (void)value.Parse(body, seek);  // callers checked the length
    return value.value;
}

}  // namespace

// Sends nothing when the latest block cannot be read. The fields not set here keep the defaults of
// the structure.
void DataHandlers::SendStatusToPeer(BlockChain& chain, const PeerPtr& peer) {
    core::sys::Result<core::interfaces::BlockPtr> latest = ReadLatestBlock(chain);
    if (!latest.ok()) return;
    HandShakeStatusData status;
    status.GenesisBlockHash = core::genesis::GetGenesisBlock()->Hash();
    status.LastestBlockHeight = (*latest)->GetHeight();
    status.LastestBlockHash = (*latest)->Hash();
    (void)peer->SendDataMsg(kMsgStatus, status.Serialize());
}

void DataHandlers::GetStatus(BlockChain& chain, const PeerPtr& peer, ByteView body) {
    HandShakeStatusData status;
    if (body.size() != HandShakeStatusData::kSize || !status.Parse(body, 0).ok()) {
        peer->Disconnect();
        return;
    }
    if (status.GenesisBlockHash != core::genesis::GetGenesisBlock()->Hash()) {
        PeerVoice(lines_, peer)
            .PrintLine("Disconnect peer " + peer->Describe() + ", Genesis block hash is difference.");
        peer->Disconnect();
        return;
    }
    if (!status.IsCompatible()) {
        PeerVoice(lines_, peer).PrintLine(WarningWithBanners(UpgradeWarningText()));
        peer->Disconnect();
        return;
    }
    core::sys::Result<core::interfaces::BlockPtr> latest = ReadLatestBlock(chain);
    if (!latest.ok()) return;
    NoteAnnounced(peer, status.LastestBlockHeight, /*raise_only=*/false);
    const uint64_t height = (*latest)->GetHeight();
    if (height == 0 && status.LastestBlockHeight > 0) {
        MsgParseSendRequestBlocks(peer, 1);
    } else if (height < status.LastestBlockHeight) {
        MsgParseSendRequestBlockHashList(peer, kStatusHashListCount, height);
    }
}

void DataHandlers::SendBlockHashList(BlockChain& chain, const PeerPtr& peer, ByteView body) {
    if (body.size() != kHashListRequestSize) return;
    // One hash list is built at a time, whichever peers ask.
    std::lock_guard lock(hash_list_answer_mutex_);
    const uint64_t depth = std::min<uint64_t>(body[0], kHashListDepthMax);
    const uint64_t top = ReadHeight(body, 1);
    core::sys::Result<core::interfaces::BlockPtr> latest = ReadLatestBlock(chain);
    if (!latest.ok() || (*latest)->GetHeight() < top) return;

    // The answer opens with the height bytes of the request; the asking side matches them against
    // its outstanding request.
    Bytes answer(body.begin() + 1, body.end());
    if (top > 0) {
        // With top 100 and depth 8 the list runs from 100 down to 92, nine hashes; with top 5 it
        // stops at 1. Keeping lowest at 1 or more also lets the unsigned countdown end instead of
        // wrapping below zero.
        const uint64_t lowest = top > depth ? top - depth : 1;
        answer.reserve(kHeightSize + (top - lowest + 1) * kHashSize);
        for (uint64_t height = top; height >= lowest; --height) {
            core::sys::Result<std::optional<Bytes32>> hash = ReadStoredHash(chain, height);
            // A gap drops the whole answer: the receiver derives each height from the position in
            // the list, so a skipped hash would shift the rest.
            if (!hash.ok() || !hash->has_value()) return;
            (*hash)->SerializeTo(answer);
        }
    }
    (void)peer->SendDataMsg(kMsgHashList, answer);
}

void DataHandlers::GetBlockHashList(BlockChain& chain, const PeerPtr& peer, ByteView body) {
    if (body.size() < kHeightSize) return;
    const uint64_t top = ReadHeight(body, 0);
    std::optional<HashListAsk> asked;
    std::optional<uint64_t> announced;
    {
        // Only the answer to this node's own outstanding request to this peer is looked at.
        std::lock_guard lock(peers_mutex_);
        auto it = peers_.find(PeerKey(peer));
        if (it == peers_.end() || !it->second.hash_list || it->second.hash_list->height != top) return;
        asked = it->second.hash_list;
        it->second.hash_list.reset();
        announced = it->second.announced;
    }
    core::sys::Result<core::interfaces::BlockPtr> latest = ReadLatestBlock(chain);
    if (!latest.ok()) return;
    const uint64_t own_height = (*latest)->GetHeight();
    if (own_height < top) return;
    const size_t hash_bytes = body.size() - kHeightSize;
    const uint64_t count = hash_bytes / kHashSize;
    if (hash_bytes % kHashSize != 0 || count == 0 || top < count) return;

    std::optional<uint64_t> lowest_match;
    for (uint64_t f = 0; f < count; ++f) {
        const uint64_t height = top - f;
        core::sys::Result<std::optional<Bytes32>> own = ReadStoredHash(chain, height);
        if (!own.ok() || !own->has_value()) return;
        const bool equal = std::equal((*own)->bytes.begin(), (*own)->bytes.end(),
                                      body.begin() + kHeightSize + f * kHashSize);
        if (f == 0 && equal) {
            MsgParseSendRequestBlocks(peer, top + 1);
            return;
        }
        if (equal) lowest_match = height;
    }

    if (lowest_match) {
        {
            // Roll back only towards a peer that has more than this node, and never again after a
            // rollback failed.
            std::lock_guard lock(peers_mutex_);
            if (rollback_failed_ || !announced || *announced <= own_height) return;
        }
        core::sys::Result<uint64_t> reached = chain.RollbackToBlockHeight(*lowest_match);
        if (!reached.ok()) {
            {
                std::lock_guard lock(peers_mutex_);
                rollback_failed_ = true;
            }
            PeerVoice(lines_, peer).PrintLine("RollbackToBlockHeight error " + reached.error().text());
            return;
        }
        MsgParseSendRequestBlocks(peer, *reached + 1);
        return;
    }
    if (count >= kForkHashListCount) {
        PeerVoice(lines_, peer).PrintLine(WarningWithBanners(ForkWarningText()));
        return;
    }
    // No match in a list that stops above height 1: look once more, as deep as a fork can heal. This
    // request is not throttled, since it continues the one just answered.
    if (!asked->follow_up && top > count) {
        SendHashListRequest(peer, kForkHashListCount, own_height, /*throttled=*/false, /*follow_up=*/true);
    }
}

void DataHandlers::SendBlocksData(BlockChain& chain, const PeerPtr& peer, ByteView body) {
    if (body.size() != kBlocksRequestSize) return;
    std::lock_guard lock(blocks_answer_mutex_);
    PeerVoice voice(lines_, peer);
    core::sys::Result<core::interfaces::BlockPtr> latest = ReadLatestBlock(chain);
    if (!latest.ok()) return;
    const uint64_t own_height = (*latest)->GetHeight();
    const uint64_t start = ReadHeight(body, 0);

    Bytes blocks;
    uint64_t end = 0;
    if (start <= own_height) {
        uint64_t total = 0;
        uint32_t included = 0;
        for (uint64_t height = start;; ++height) {
            core::sys::Result<Bytes> stored = ReadStoredBlock(chain, height);
            if (!stored.ok()) {
                voice.PrintLine("P2P Message SendBlocksData ReadBlockBytesByHeight Error: " +
                                stored.error().text());
                return;
            }
            if (stored->empty()) {
                end = height > 0 ? height - 1 : 0;
                break;
            }
            blocks.insert(blocks.end(), stored->begin(), stored->end());
            total += stored->size();
            ++included;
            if (height == own_height || included == kBlocksPerBatchMax || total > kBlocksBatchBytesLimit) {
                end = height;
                break;
            }
        }
    }
    voice.Printf("send to %s blocks data height: %d ~ %d\n", peer->Describe(), start, end);
    Bytes answer;
    answer.reserve(kBlocksHeaderSize + blocks.size());
    VarUint8(own_height).SerializeTo(answer);
    answer.insert(answer.end(), body.begin(), body.end());
    VarUint8(end).SerializeTo(answer);
    answer.insert(answer.end(), blocks.begin(), blocks.end());
    (void)peer->SendDataMsg(kMsgBlocks, answer);
}

void DataHandlers::GetBlocksData(core::interfaces::P2PManager& node,
                                 core::interfaces::P2PMsgCommunicator& communicator, BlockChain& chain,
                                 const PeerPtr& peer, ByteView body) {
    if (body.size() < kBlocksHeaderSize) return;
    const uint64_t sender_height = ReadHeight(body, 0);
    const uint64_t start = ReadHeight(body, 8);
    const uint64_t end = ReadHeight(body, 16);
    bool solicited = false;
    {
        std::lock_guard lock(peers_mutex_);
        PeerSync& entry = EntryLocked(peer);
        auto it = std::find(entry.blocks_asked.begin(), entry.blocks_asked.end(), start);
        if (it != entry.blocks_asked.end()) {
            solicited = true;
            entry.blocks_asked.erase(it);
        }
        // A newer announcement may have overtaken this answer.
        if (!entry.announced || *entry.announced < sender_height) entry.announced = sender_height;
    }
    PeerVoice voice(lines_, peer);
    voice.Printf("got blocks: %d ~ %d, inserting... ", start, end);

    uint64_t last = 0;
    uint64_t inserted = 0;
    // A batch that breaks off hands the sync to another peer, unless the block was already taken from
    // another batch meanwhile.
    auto broke_off = [&](uint64_t at_height) {
        if (!solicited) return;
        core::sys::Result<core::interfaces::BlockPtr> latest = ReadLatestBlock(chain);
        if (latest.ok() && at_height <= (*latest)->GetHeight()) return;
        SyncOnward(chain, peer, /*from_failed=*/true, /*advanced=*/inserted > 0);
    };
    // The blocks are parsed first and then inserted together, with one commit; a block that does not
    // parse ends the batch there, after the blocks before it are inserted.
    std::vector<core::interfaces::BlockPtr> blocks;
    std::string parse_failure;
    uint32_t seek = kBlocksHeaderSize;
    while (seek < body.size()) {
        core::sys::Result<core::blocks::ParsedBlock> parsed = core::blocks::ParseBlock(body, seek);
        if (!parsed.ok() || !parsed->first) {
            parse_failure =
                (parsed.ok() ? std::string() : parsed.error().text()) + " blocks.ParseBlock Error";
            break;
        }
        if (blocks.empty() && parsed->first->GetHeight() != start) {
            voice.PrintLine("seek == 0 && startHeight != oneblock.GetHeight()");
            broke_off(start);
            return;
        }
        seek = parsed->second;
        blocks.push_back(std::move(parsed->first));
    }
    const core::interfaces::InsertedBlocks done = chain.InsertBlocks(blocks, core::interfaces::kOriginSync);
    for (size_t i = 0; i < done.inserted; ++i) {
        const Bytes32 hash = blocks[i]->Hash();
        // Known only once inserted, so that a late announcement of it is not taken for an old block.
        node.AddKnowledge(
            core::interfaces::kKnowledgeBlock,
            std::string_view(reinterpret_cast<const char*>(hash.bytes.data()), hash.bytes.size()));
        last = blocks[i]->GetHeight();
        ++inserted;
    }
    NoteDelivered(peer, inserted);
    if (done.error) {
        voice.PrintLine("[Error] GetBlocksData to InsertBlock: " + done.error.text());
        broke_off(blocks[done.inserted]->GetHeight());
        return;
    }
    if (!parse_failure.empty()) {
        voice.PrintLine(parse_failure);
        broke_off(last > 0 ? last + 1 : start);
        return;
    }
    voice.PrintLine("OK");
    if (sender_height == last) voice.PrintLine("all block sync successfully.");

    // An empty batch (end 0) asks for nothing: it would start the chain over from height 1.
    if (inserted > 0 && end == last && last < sender_height) {
        PeerPtr next = peer;
        if (!node.GetConfigOfBootNodeFastSync()) {
            if (PeerPtr better = communicator.FindAnyOnePeerBetterBePublic()) next = better;
        }
        MsgParseSendRequestBlocks(next, end + 1);
        return;
    }
    if (!solicited) return;
    // An empty answer lets the sync down; a complete one still leaves it going while some peer has
    // shown more than this node has.
    SyncOnward(chain, peer, /*from_failed=*/inserted == 0, /*advanced=*/inserted > 0);
}

}  // namespace tevrin::node::handler
