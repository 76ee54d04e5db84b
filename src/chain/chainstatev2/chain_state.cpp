/*
 * Implements the layer stack, the staging and write path of a commit, publishing, and the cached
 * latest block, diamond and total supply. Reads look in the layer's own memory first, then recurse
 * to the base, and reach the database only at the bottom layer. In the root, a change first copies
 * the in-memory fields with BeginStaging and then goes to memory or the staged domains.
 * WriteStaged turns these into one batch, and RestoreStaged puts the copy back on failure. Locks
 * are taken in short scopes and released before another layer, the store or a method that locks
 * for itself is called.
 */
#include "chain/chainstatev2/chain_state.hpp"

#include <mutex>
#include <string>
#include <string_view>

#include "core/blocks/block_v1.hpp"
#include "core/blocks/parse_block.hpp"
#include "core/sys/output.hpp"

namespace tevrin::chain::chainstatev2 {

using core::fields::Bytes32;
using core::interfaces::BlockPtr;
using core::stores::DiamondSmelt;
using core::stores::TotalSupply;
using core::sys::Bytes;
using core::sys::ByteView;
using core::sys::Error;
using core::sys::Result;
using statedomaindb::DomainStorage;
using statedomaindb::StateDomainDBConfig;
using statedomaindb::WriteBatch;

namespace {

// Keys of the "laststatus" domain, spelled as stored.
constexpr std::string_view kLatestBlockKey = "lastest_block_head_meta";
constexpr std::string_view kLatestDiamondKey = "lastest_diamond";
constexpr std::string_view kTotalSupplyKey = "total_supply";

// One shape serves a domain's disk form and its memory form, so keys staged in memory have the
// size the disk domain expects. The key sizes match the key types of the record methods: balance
// is 21 for Bytes21, movebtc is 4 for a uint32_t number.
struct DomainShape {
    std::string_view name;
    uint8_t key_size;          // bytes
    uint32_t fixed_read_size;  // bytes; 0 = as stored
};

// In RecordDomain order.
constexpr DomainShape kDomainShapes[ChainState::kRecordDomains] = {
    {"balance", 21, 0}, {"diamond", 6, 0},  {"channel", 16, 0}, {"movebtc", 4, 32}, {"lockbls", 18, 0},
    {"dmdlend", 14, 0}, {"btclend", 15, 0}, {"usrlend", 17, 0}, {"chaswap", 16, 0},
};

StateDomainDBConfig DomainConfig(const DomainShape& shape, DomainStorage storage) {
    return statedomaindb::NewStateDomainDBConfig(std::string(shape.name), shape.key_size,
                                                 shape.fixed_read_size, storage);
}

bool IsZero(const Bytes32& hash) { return hash == Bytes32(); }

}  // namespace

// Builds a fresh set each time. Dropping staged records means replacing the set, not emptying it,
// so code that copied the shared pointers earlier still holds valid domains.
ChainState::DomainSet ChainState::MemoryDomains() {
    DomainSet set;
    for (size_t d = 0; d < kRecordDomains; ++d) {
        set[d] = std::make_shared<Domain>(DomainConfig(kDomainShapes[d], DomainStorage::kMemory), nullptr);
    }
    return set;
}

// Key is private, so outside code cannot name it, yet std::make_shared can still call this public
// constructor. What gets built depends on the layer: memory domains for a temporary one, nothing
// yet for a published one, disk domains plus staging for the root.
ChainState::ChainState(Key, Layer layer, ChainStateConfig config, std::shared_ptr<ChainState> base,
                       std::shared_ptr<statedomaindb::Database> ldb)
    : layer_(layer), config_(std::move(config)), base_(std::move(base)), ldb_(std::move(ldb)) {
    // Both mismatches stop the program: a temporary layer without a base, and a root or published
    // state with one. The walks down base_ rely on this to end at a root or a published state.
    if ((layer_ == Layer::kTemporary) != (base_ != nullptr))
        core::sys::Fatal("chain state layer without its base");
    // Returns before the database check below, since a temporary layer is built with a null
    // database.
    if (layer_ == Layer::kTemporary) {
        domains_ = MemoryDomains();
        return;
    }
    if (!ldb_) core::sys::Fatal("Must give param ldb *leveldb.DB");
    if (layer_ == Layer::kPublished) return;  // Publish gives it the root's domains
    for (size_t d = 0; d < kRecordDomains; ++d) {
        domains_[d] = std::make_shared<Domain>(DomainConfig(kDomainShapes[d], DomainStorage::kDisk), ldb_);
    }
    laststatus_ = std::make_shared<Domain>(DomainConfig({"laststatus", 0, 0}, DomainStorage::kDisk), ldb_);
    staged_ = MemoryDomains();
    staged_blocks_ = std::make_unique<StagedBlocks>();
}

ChainState::~ChainState() = default;

Result<std::shared_ptr<ChainState>> ChainState::NewChainState(ChainStateConfig config) {
    // Datadir is read here, before config is moved into the root.
    TEVRIN_ASSIGN_OR_RETURN(std::shared_ptr<statedomaindb::Database> ldb,
                            statedomaindb::Database::Open(config.Datadir));
    auto root = std::make_shared<ChainState>(Key(), Layer::kRoot, std::move(config), nullptr, std::move(ldb));
    TEVRIN_TRY(root->Publish());
    return root;
}

ChainState& ChainState::Root() {
    ChainState* layer = this;
    while (layer->base_) layer = layer->base_.get();
    return *layer;
}

// The walk needs no lock because base_ is const. A published state shares the root's database
// object, so it sees the closing there instead of through closed_, which only the root sets.
Error ChainState::CheckOpen() const {
    const ChainState* layer = this;
    while (layer->base_) layer = layer->base_.get();
    // A published state is as open as the root whose database it reads.
    const bool closed = layer->IsPublished() ? layer->ldb_->IsClosed() : layer->closed_.load();
    return closed ? Error(kChainStateClosed) : Error();
}

// ---- Layers

Result<std::shared_ptr<ChainState>> ChainState::NewSubBranchTemporaryChainState() {
    TEVRIN_TRY(CheckOpen());
    ChainStateConfig config;
    // Only the bitcoin-move settings are copied, because LoadValidatedSatoshiGenesis reads them
    // from its own layer. Genesis and the rebuild mode are taken from the bottom layer when asked
    // for.
    config.BTCMoveCheckEnable = config_.BTCMoveCheckEnable;
    config.BTCMoveCheckLogsURL = config_.BTCMoveCheckLogsURL;
    // shared_from_this makes the child keep its base alive, so a fork of a published state stays
    // usable after a newer one replaces it.
    return std::make_shared<ChainState>(Key(), Layer::kTemporary, std::move(config), shared_from_this(),
                                        nullptr);
}

Result<core::interfaces::ChainStatePtr> ChainState::Fork() {
    TEVRIN_ASSIGN_OR_RETURN(std::shared_ptr<ChainState> child, NewSubBranchTemporaryChainState());
    return core::interfaces::ChainStatePtr(std::move(child));
}

// Only the first call since the last write or restore takes the copy. With blocks 11 and 12 staged
// in turn, before_staging_ still holds the fields from before 11. It must run before the change it
// protects, and without mutex_ held, because it locks that mutex itself and the mutex is not
// recursive.
void ChainState::BeginStaging() {
    std::unique_lock lock(mutex_);
    if (!before_staging_) before_staging_ = memory_;
}

void ChainState::RestoreStaged() {
    {
        std::unique_lock lock(mutex_);
        // Without a copy no field was staged, so memory_ stays as it is, including values cached
        // by reads.
        if (before_staging_) memory_ = std::move(*before_staging_);
        before_staging_.reset();
        staged_ = MemoryDomains();
    }
    if (staged_blocks_) staged_blocks_->Clear();
}

void ChainState::DiscardUncommitted() {
    if (IsRoot()) RestoreStaged();
}

// The view shares the root's domain objects and differs by its snapshot. Its fields are filled
// without its lock because no other thread can see it until published_ is set.
Error ChainState::Publish() {
    if (!IsRoot()) core::sys::Fatal("Can only be published from the final state.");
    TEVRIN_TRY(CheckOpen());
    // The database holds nothing but what was submitted: whatever is staged now stays in the root.
    TEVRIN_ASSIGN_OR_RETURN(std::shared_ptr<const statedomaindb::Snapshot> snapshot, ldb_->TakeSnapshot());
    auto view = std::make_shared<ChainState>(Key(), Layer::kPublished, config_, nullptr, ldb_);
    view->domains_ = domains_;
    view->laststatus_ = laststatus_;
    view->snapshot_ = std::move(snapshot);
    {
        std::shared_lock lock(mutex_);
        // While something is staged, memory_ is ahead of the database. With 100 written and 101
        // staged, before_staging_ holds 100 and memory_ holds 101, so the view gets 100, which
        // matches the snapshot.
        const Memory& submitted = before_staging_ ? *before_staging_ : memory_;
        // Pending data and the for_save fields are left out, as a view never writes. A value not
        // cached yet stays empty and is read later through the snapshot.
        view->memory_.latest_block = submitted.latest_block;
        view->memory_.latest_diamond = submitted.latest_diamond;
        if (submitted.total_supply) view->memory_.total_supply = submitted.total_supply->Clone();
        view->datastore_ = datastore_;
        view->datastore_mycreate_ = datastore_mycreate_;
        view->satoshi_lookup_ = satoshi_lookup_;
    }
    std::lock_guard lock(published_mutex_);
    published_ = std::move(view);
    return Error();
}

// The returned pointer keeps the view alive for the caller, even after the next Publish replaces
// it.
std::shared_ptr<ChainState> ChainState::Published() const {
    if (!IsRoot()) core::sys::Fatal("Only the final state publishes.");
    std::lock_guard lock(published_mutex_);
    return published_;
}

Error ChainState::MergeCoverWriteChainState(ChainState& child) {
    if (IsPublished()) return Error(kPublishedReadOnly);
    if (!IsRoot()) return MergeInto(child);
    TEVRIN_TRY(CheckOpen());
    // Must come before MergeInto, so that a merge failing halfway can be undone.
    BeginStaging();
    Error err = MergeInto(child);
    // This goes back to the last write, not just to the start of this merge: if 11 and 12 are
    // staged and the merge of 13 fails, all three are dropped.
    if (err) RestoreStaged();
    return err;
}

// Passes on only the fields the child has set, so an unset one leaves this layer's value alone. A
// total supply the child merely read is passed as well, because ReadTotalSupply caches it in the
// child.
Error ChainState::MergeInto(ChainState& child) {
    if (!child.base_) core::sys::Fatal("NewStateDomainDB TraversalCopy cannot must use LevelDB!");
    Memory from;
    {
        // The child is copied and its lock released before this layer's setters take their own, so
        // two layers' locks are never held together.
        std::shared_lock lock(child.mutex_);
        from = child.memory_;
    }
    if (from.pending_height) SetPendingBlockHeight(*from.pending_height);
    if (from.pending_hash) {
        SetPendingBlockHash(*from.pending_hash);
        SetPendingDiamondContainBlockHash(*from.pending_hash);
    }
    if (from.pending_diamond) TEVRIN_TRY(SetPendingSubmitStoreDiamond(*from.pending_diamond));
    if (from.latest_block) TEVRIN_TRY(SetLastestBlockHeadAndMeta(from.latest_block));
    if (from.latest_diamond) TEVRIN_TRY(SetLastestDiamond(*from.latest_diamond));
    if (from.total_supply) TEVRIN_TRY(UpdateSetTotalSupply(*from.total_supply));
    DomainSet targets;
    // In the root the records go to staged_, leaving the disk domains untouched until the write.
    // The set is copied under the lock because a write or restore replaces staged_; domains_ does
    // not change once the layer is shared.
    if (IsRoot()) {
        std::shared_lock lock(mutex_);
        targets = staged_;
    } else {
        targets = domains_;
    }
    for (size_t d = 0; d < kRecordDomains; ++d) {
        TEVRIN_TRY(Domain::TraversalCopy(*targets[d], *child.domains_[d]));
    }
    return Error();
}

Error ChainState::SubmitDataStoreWriteToInvariableDisk(const BlockPtr& block) {
    TEVRIN_TRY(CheckOpen());
    if (!IsRoot()) core::sys::Fatal("Can only be saved in the final state.");
    {
        std::shared_lock lock(mutex_);
        if (!memory_.pending_hash) core::sys::Fatal("pending block hash not be set.");
    }
    if (BlockStore() == nullptr) return Error("Not find BlockStore object.");
    if (auto staged = StageBlock(block); !staged.ok()) {
        RestoreStaged();
        return staged.error();
    }
    return WriteStaged();
}

Result<std::optional<DiamondSmelt>> ChainState::StageBlock(const BlockPtr& block) {
    if (!IsRoot()) core::sys::Fatal("Can only be saved in the final state.");
    TEVRIN_TRY(CheckOpen());
    // Copied out first because SetLastestBlockHeadAndMeta locks mutex_ itself.
    std::optional<Bytes32> pending_hash;
    {
        std::shared_lock lock(mutex_);
        pending_hash = memory_.pending_hash;
    }
    if (!pending_hash) core::sys::Fatal("pending block hash not be set.");
    TEVRIN_TRY(SetLastestBlockHeadAndMeta(block));
    std::optional<DiamondSmelt> diamond;
    {
        std::unique_lock lock(mutex_);
        // The diamond the block created takes the block's hash, as stored and as the next diamond's
        // check reads it.
        auto& saved = memory_.latest_diamond_for_save;
        // Only a diamond without a hash takes this one. If block 11 created a diamond and block 12
        // did not, the diamond is still waiting to be saved when 12 is staged, and it keeps the
        // hash of 11.
        if (saved && IsZero(saved->ContainBlockHash)) {
            saved->ContainBlockHash = *pending_hash;
            auto& latest = memory_.latest_diamond;
            if (latest && latest->Number.value == saved->Number.value)
                latest->ContainBlockHash = *pending_hash;
        }
        if (memory_.pending_diamond) memory_.pending_diamond->ContainBlockHash = *pending_hash;
        // Copied after the hash is filled in and before the reset below, since both the staged
        // entry and the caller need the finished diamond.
        diamond = memory_.pending_diamond;
        memory_.pending_height.reset();
        memory_.pending_hash.reset();
        memory_.pending_diamond.reset();
    }
    staged_blocks_->Add(StagedBlocks::Entry{block, *pending_hash, diamond});
    return diamond;
}

size_t ChainState::StagedBlockCount() const { return staged_blocks_->Count(); }

std::optional<uint64_t> ChainState::StagedBlockTimestamp(uint64_t height) const {
    return staged_blocks_->TimestampAt(height);
}

Error ChainState::WriteStaged() {
    if (!IsRoot()) core::sys::Fatal("Can only be saved in the final state.");
    // The work sits in a separate method so that each of its early error returns passes through
    // the one restore below.
    Error err = WriteStagedOnce();
    if (err) RestoreStaged();
    return err;
}

Error ChainState::WriteStagedOnce() {
    TEVRIN_TRY(CheckOpen());
    // Called on the root itself, this gives the attached store and not the staged blocks laid over
    // it.
    core::interfaces::BlockStore* store = BlockStore();
    if (store == nullptr) return Error("Not find BlockStore object.");
    WriteBatch batch;
    // Filling the batch writes nothing to disk, so a record that cannot be copied or serialized
    // fails here, before the block store has been changed.
    TEVRIN_TRY(StageWrites(batch));
    // The list handed to CommitBlocks holds raw pointers into these entries, so this vector must
    // stay alive and unchanged until that call returns.
    const std::vector<StagedBlocks::Entry> entries = staged_blocks_->Entries();
    std::vector<core::interfaces::BlockToCommit> blocks;
    blocks.reserve(entries.size());
    for (const StagedBlocks::Entry& entry : entries) {
        // A block already stored at its height is not stored again: it is being re-applied after the
        // state fell behind the store.
        TEVRIN_ASSIGN_OR_RETURN(std::optional<Bytes32> stored,
                                store->ReadBlockHashByHeight(entry.block->GetHeight()));
        if (stored && *stored == entry.hash) continue;
        blocks.push_back({entry.block.get(), entry.diamond ? &*entry.diamond : nullptr});
    }
    // The block store first: a state ahead of its blocks needs a replay to repair, one behind only
    // the blocks above it applied again.
    if (!blocks.empty()) TEVRIN_TRY(store->CommitBlocks(blocks));
    // If this fails after the block store has committed, the state is behind the store. Applying
    // the same blocks again then works, because the hash comparison above skips those already
    // stored.
    TEVRIN_TRY(ldb_->Write(batch, true));
    {
        // Reached only after both writes succeeded. The latest values stay as the submitted ones,
        // and clearing before_staging_ makes the next change take a new copy and lets Publish read
        // memory_ directly.
        std::unique_lock lock(mutex_);
        memory_.latest_block_for_save.reset();
        memory_.latest_diamond_for_save.reset();
        memory_.total_supply_for_save.reset();
        before_staging_.reset();
        staged_ = MemoryDomains();
    }
    staged_blocks_->Clear();
    return Error();
}

// Copies the fields and domain pointers under the lock, then copies records and serializes without
// it.
Error ChainState::StageWrites(WriteBatch& batch) {
    Memory now;
    DomainSet staged;
    {
        std::shared_lock lock(mutex_);
        now = memory_;
        staged = staged_;
    }
    for (size_t d = 0; d < kRecordDomains; ++d) {
        TEVRIN_TRY(Domain::TraversalCopy(*domains_[d], *staged[d], &batch));
    }
    // The for_save fields are set by the setters and not by reads, so a value merely cached from
    // disk is not written back.
    if (now.latest_block_for_save) {
        TEVRIN_ASSIGN_OR_RETURN(Bytes bytes, now.latest_block_for_save->SerializeExcludeTransactions());
        TEVRIN_TRY(laststatus_->Set(core::sys::AsBytes(kLatestBlockKey), bytes, batch));
    }
    if (now.latest_diamond_for_save) {
        TEVRIN_ASSIGN_OR_RETURN(Bytes bytes, now.latest_diamond_for_save->Serialize());
        TEVRIN_TRY(laststatus_->Set(core::sys::AsBytes(kLatestDiamondKey), bytes, batch));
    }
    if (now.total_supply_for_save) {
        TEVRIN_TRY(laststatus_->Set(core::sys::AsBytes(kTotalSupplyKey),
                                    now.total_supply_for_save->Serialize(), batch));
    }
    return Error();
}

// ---- Latest block, latest diamond, total supply

Result<BlockPtr> ChainState::ReadLastestBlockHeadAndMeta() {
    // A temporary layer leaves this check to the bottom layer, which the recursion reaches if no
    // layer above it has the value.
    if (!base_) TEVRIN_TRY(CheckOpen());
    {
        std::shared_lock lock(mutex_);
        if (memory_.latest_block) return memory_.latest_block;
    }
    if (base_) return base_->ReadLastestBlockHeadAndMeta();
    // snapshot_ is null in the root; in a published state it ties the read to the submit the view
    // was made from.
    TEVRIN_ASSIGN_OR_RETURN(std::optional<Bytes> stored,
                            laststatus_->Get(core::sys::AsBytes(kLatestBlockKey), snapshot_.get()));
    if (!stored) {
        if (!config_.Genesis) core::sys::Fatal("chain state built without its genesis block");
        return config_.Genesis;
    }
    if (stored->size() < core::blocks::kBlockHeadSize) return Error("lastest_block_head store file error.");
    TEVRIN_ASSIGN_OR_RETURN(core::blocks::ParsedBlock parsed,
                            core::blocks::ParseExcludeTransactions(*stored, 0));
    std::unique_lock lock(mutex_);
    // Checked again because the lock was released during the disk read: a value another thread
    // cached or set in the meantime is kept and returned.
    if (!memory_.latest_block) memory_.latest_block = parsed.first;
    return memory_.latest_block;
}

Error ChainState::SetLastestBlockHeadAndMeta(const BlockPtr& block) {
    if (IsPublished()) return Error(kPublishedReadOnly);
    if (IsRoot()) {
        TEVRIN_TRY(CheckOpen());
        // Comes before the lock below, which BeginStaging also needs.
        BeginStaging();
    }
    std::unique_lock lock(mutex_);
    memory_.latest_block = block;
    memory_.latest_block_for_save = block;
    return Error();
}

Result<std::optional<DiamondSmelt>> ChainState::ReadLastestDiamond() {
    if (!base_) TEVRIN_TRY(CheckOpen());
    {
        std::shared_lock lock(mutex_);
        if (memory_.latest_diamond) return memory_.latest_diamond;
    }
    if (base_) return base_->ReadLastestDiamond();
    TEVRIN_ASSIGN_OR_RETURN(std::optional<Bytes> stored,
                            laststatus_->Get(core::sys::AsBytes(kLatestDiamondKey), snapshot_.get()));
    if (!stored) return std::optional<DiamondSmelt>();
    // A missing value means there is no diamond yet, while one that is present but empty is an
    // error.
    if (stored->empty()) return Error("lastest_diamond store file error.");
    DiamondSmelt diamond;
    TEVRIN_TRY(diamond.Parse(*stored, 0).error());
    std::unique_lock lock(mutex_);
    if (!memory_.latest_diamond) memory_.latest_diamond = diamond;
    return memory_.latest_diamond;
}

Error ChainState::SetLastestDiamond(const DiamondSmelt& diamond) {
    if (IsPublished()) return Error(kPublishedReadOnly);
    if (IsRoot()) {
        TEVRIN_TRY(CheckOpen());
        BeginStaging();
    }
    std::unique_lock lock(mutex_);
    memory_.latest_diamond = diamond;
    memory_.latest_diamond_for_save = diamond;
    return Error();
}

Result<TotalSupply> ChainState::ReadTotalSupply() {
    if (!base_) TEVRIN_TRY(CheckOpen());
    {
        std::shared_lock lock(mutex_);
        // Callers get a clone, so changing it has no effect on the layer until it is handed to
        // UpdateSetTotalSupply.
        if (memory_.total_supply) return memory_.total_supply->Clone();
    }
    if (base_) {
        // A copy of its own: changes reach the base only through a merge.
        TEVRIN_ASSIGN_OR_RETURN(TotalSupply from_base, base_->ReadTotalSupply());
        std::unique_lock lock(mutex_);
        // From here on the layer has its own figure and no longer follows later changes in the
        // base.
        if (!memory_.total_supply) memory_.total_supply = from_base.Clone();
        return memory_.total_supply->Clone();
    }
    TEVRIN_ASSIGN_OR_RETURN(std::optional<Bytes> stored,
                            laststatus_->Get(core::sys::AsBytes(kTotalSupplyKey), snapshot_.get()));
    TotalSupply supply = core::stores::NewTotalSupplyStoreData();
    if (!stored) return supply;
    TEVRIN_TRY(supply.Parse(*stored, 0).error());
    std::unique_lock lock(mutex_);
    if (!memory_.total_supply) memory_.total_supply = supply;
    return memory_.total_supply->Clone();
}

Error ChainState::UpdateSetTotalSupply(const TotalSupply& supply) {
    if (IsPublished()) return Error(kPublishedReadOnly);
    if (IsRoot()) {
        TEVRIN_TRY(CheckOpen());
        BeginStaging();
    }
    std::unique_lock lock(mutex_);
    memory_.total_supply = supply.Clone();
    memory_.total_supply_for_save = supply.Clone();
    return Error();
}

// ---- Pending block

void ChainState::SetPendingBlockHeight(uint64_t height) {
    // This setter returns no error, so a write to a published state stops the program instead of
    // failing.
    if (IsPublished()) core::sys::Fatal(kPublishedReadOnly);
    if (IsRoot()) BeginStaging();
    std::unique_lock lock(mutex_);
    memory_.pending_height = height;
}

uint64_t ChainState::GetPendingBlockHeight() {
    for (ChainState* layer = this; layer; layer = layer->base_.get()) {
        std::shared_lock lock(layer->mutex_);
        if (layer->memory_.pending_height) return *layer->memory_.pending_height;
    }
    // Zero means no layer has a pending height, so a caller cannot tell it from a pending height
    // of 0.
    return 0;
}

void ChainState::SetPendingBlockHash(const Bytes32& hash) {
    if (IsPublished()) core::sys::Fatal(kPublishedReadOnly);
    if (IsRoot()) BeginStaging();
    std::unique_lock lock(mutex_);
    memory_.pending_hash = hash;
}

std::optional<Bytes32> ChainState::GetPendingBlockHash() {
    for (ChainState* layer = this; layer; layer = layer->base_.get()) {
        std::shared_lock lock(layer->mutex_);
        // The height decides which layer answers, even when that layer has no hash. If a child has
        // height 12 and no hash while its base has height 11 with one, the result is none, not the
        // hash of 11.
        if (layer->memory_.pending_height) return layer->memory_.pending_hash;
    }
    return std::nullopt;
}

Error ChainState::SetPendingSubmitStoreDiamond(const DiamondSmelt& diamond) {
    if (IsPublished()) return Error(kPublishedReadOnly);
    if (IsRoot()) BeginStaging();
    std::unique_lock lock(mutex_);
    memory_.pending_diamond = diamond;
    return Error();
}

Result<std::optional<DiamondSmelt>> ChainState::GetPendingSubmitStoreDiamond() {
    for (ChainState* layer = this; layer; layer = layer->base_.get()) {
        std::shared_lock lock(layer->mutex_);
        if (layer->memory_.pending_diamond) return layer->memory_.pending_diamond;
    }
    return std::optional<DiamondSmelt>();
}

void ChainState::SetPendingDiamondContainBlockHash(const Bytes32& hash) {
    for (ChainState* layer = this; layer; layer = layer->base_.get()) {
        if (layer->IsPublished()) return;  // holds no pending diamond
        // Needed before the root's diamond is changed, so that a failed commit also gets the old
        // hash back.
        if (layer->IsRoot()) layer->BeginStaging();
        std::unique_lock lock(layer->mutex_);
        if (!layer->memory_.pending_diamond) continue;
        layer->memory_.pending_diamond->ContainBlockHash = hash;
        return;
    }
}

// ---- Other

core::interfaces::BlockStore* ChainState::BlockStore() {
    ChainState& root = Root();
    {
        std::shared_lock lock(root.mutex_);
        // Three cases return the attached pointer as it is: no store (null), the root asking for
        // itself, and a stack that ends in a published state, which must not see staged blocks.
        if (root.datastore_ == nullptr || &root == this || !root.IsRoot()) return root.datastore_;
    }
    // The layers over the root find the blocks staged for its next write as if they were stored.
    return root.staged_blocks_.get();
}

Error ChainState::SetBlockStore(core::interfaces::BlockStore* store) {
    return AttachBlockStore(store, nullptr);
}

Error ChainState::SetBlockStore(std::shared_ptr<core::interfaces::BlockStore> store) {
    // The raw pointer is taken before store is moved from, as the order in which call arguments
    // are evaluated is not fixed.
    core::interfaces::BlockStore* attached = store.get();
    return AttachBlockStore(attached, std::move(store));
}

Error ChainState::AttachBlockStore(core::interfaces::BlockStore* store,
                                   std::shared_ptr<core::interfaces::BlockStore> owned) {
    if (!IsRoot()) return Error("Can only be set chainstore in the final state.");
    {
        std::unique_lock lock(mutex_);
        datastore_ = store;
        datastore_mycreate_ = std::move(owned);
    }
    // Layers over the root are given staged_blocks_ as their store, so it has to know the new one
    // too.
    staged_blocks_->SetStore(store);
    // A view copies the store pointer when it is made, so readers see the new store only through a
    // new view.
    return Publish();
}

bool ChainState::IsDatabaseVersionRebuildMode() { return Root().config_.DatabaseVersionRebuildMode; }

// The mark belongs to this layer alone: a fork starts with false, and a merge does not pass it
// down.
void ChainState::SetInMemTxPool(bool in_pool) {
    if (IsPublished()) core::sys::Fatal(kPublishedReadOnly);
    std::unique_lock lock(mutex_);
    in_pool_ = in_pool;
}

bool ChainState::IsInMemTxPool() {
    std::shared_lock lock(mutex_);
    return in_pool_;
}

void ChainState::SetSatoshiGenesisLookup(SatoshiGenesisLookup lookup) {
    if (!IsRoot()) core::sys::Fatal("the bitcoin-move lookup is set on the final state only");
    {
        std::unique_lock lock(mutex_);
        satoshi_lookup_ = std::move(lookup);
    }
    (void)Publish();  // a closed root has nothing left to show
}

std::pair<std::optional<core::stores::SatoshiGenesis>, bool> ChainState::LoadValidatedSatoshiGenesis(
    int64_t number) {
    if (!config_.BTCMoveCheckEnable) {
        // Accepted in blocks unchecked, kept out of the transaction pool.
        return {std::nullopt, IsInMemTxPool()};
    }
    SatoshiGenesisLookup lookup;
    {
        ChainState& root = Root();
        std::shared_lock lock(root.mutex_);
        // The function is copied under the lock and called after it is released, so a slow lookup
        // does not hold up the root's other users.
        lookup = root.satoshi_lookup_;
    }
    // Gives the same answer as a lookup that finds no entry.
    if (!lookup) return {std::nullopt, true};
    return {lookup(number), true};
}

void ChainState::Close() {
    // The layer test comes first, so closed_ changes only on the root. The exchange lets just one
    // caller through and marks the root closed before the database goes, so new calls already fail
    // in CheckOpen.
    if (!IsRoot() || closed_.exchange(true)) return;
    ldb_->Close();
    core::interfaces::BlockStore* store = nullptr;
    {
        std::shared_lock lock(mutex_);
        store = datastore_;
    }
    if (store) store->Close();
}

}  // namespace tevrin::chain::chainstatev2
