/*
 * Keeps blocks and their lookup records by pairing append-only part files with several key domains
 * of one database. A commit stages all its records in one WriteBatch while the bodies go straight
 * to the part files; the bodies are synced before the batch is written, so no record on disk
 * points at bytes that are not there. Reads follow the records the other way: height to hash, hash
 * to index record, record to body bytes. Something not stored comes back as an empty value, not as
 * an error.
 */
#include "chain/blockstorev2/block_store.hpp"

#include <array>
#include <string_view>

#include "core/stores/diamond_smelt.hpp"
#include "core/stores/satoshi_genesis.hpp"
#include "core/sys/path.hpp"

namespace tevrin::chain::blockstorev2 {

using core::fields::Bytes32;
using core::fields::Bytes6;
using core::interfaces::Block;
using core::stores::DiamondSmelt;
using core::stores::SatoshiGenesis;
using core::sys::Bytes;
using core::sys::ByteView;
using core::sys::Error;
using core::sys::Result;
using statedomaindb::NewStateDomainDBConfig;
using statedomaindb::StateDomainDB;
using statedomaindb::WriteBatch;

namespace {

constexpr std::string_view kStoreFolder = "blockstore";
constexpr std::string_view kBlockDataFolder = "blockdata";
// Shares the "btcmovelog" domain with the page_data_ keys.
constexpr std::string_view kTotalPageKey = "total_page";
constexpr uint32_t kDiamondNameSize = 6;    // bytes
constexpr uint32_t kDiamondNumberSize = 4;  // bytes
// Not the width used inside a transaction record, where a height takes kStoredHeightSize (5)
// bytes.
constexpr uint32_t kHeightKeySize = 8;      // bytes of a height in "blocknum"

// `width` bytes of `v`, big-endian.
Bytes BigEndian(uint64_t v, uint32_t width) {
    Bytes out(width);
    // Fills from the last byte back: 258 in 4 bytes puts 2 in out[3], then 1 in out[2], giving 00
    // 00 01 02. Bits that do not fit in `width` are dropped.
    for (uint32_t i = width; i-- > 0; v >>= 8) out[i] = static_cast<uint8_t>(v);
    return out;
}

uint64_t ReadBigEndian(ByteView bytes) {
    uint64_t v = 0;
    // The shift binds tighter than the or: bytes 01 02 give 1, then 256 | 2 = 258. No bytes give
    // 0.
    for (uint8_t b : bytes) v = v << 8 | b;
    return v;
}

// The number is plain decimal without padding (page 3 is "page_data_3"), so key order is not page
// order: page 10 sorts before page 2.
Bytes PageKey(int64_t page) {
    const std::string key = fmt::format("page_data_{}", page);
    return Bytes(key.begin(), key.end());
}

}  // namespace

BlockStoreConfig NewBlockStoreConfig(core::sys::Inicnf& cnf) {
    BlockStoreConfig config;
    config.Datadir = core::sys::JoinPath(cnf.MustDataDir(), kStoreFolder);
    return config;
}

// `ldb` is copied, not moved, because each domain below needs it too. All domains sit on the same
// database, which lets one WriteBatch cover them all.
BlockStore::BlockStore(BlockStoreConfig config, std::shared_ptr<statedomaindb::Database> ldb,
                       std::unique_ptr<biglogdb::BigLogDB> blockdata)
    : config_(std::move(config)),
      ldb_(ldb),
      blockdataDB_(std::move(blockdata)),
      trsdataptrDB_(NewStateDomainDBConfig("trsdataptr", 32, kTrsDataPtrSize), ldb),
      blknumhashDB_(NewStateDomainDBConfig("blocknum", kHeightKeySize, kBlockHashSize), ldb),
      diamondDB_(NewStateDomainDBConfig("diamond", kDiamondNameSize, 0), ldb),
      diamondnumDB_(NewStateDomainDBConfig("diamondnum", kDiamondNumberSize, 0), ldb),
      btcmovelogDB_(NewStateDomainDBConfig("btcmovelog", 0, 0), ldb) {}

BlockStore::~BlockStore() { Close(); }

Result<std::unique_ptr<BlockStore>> BlockStore::NewBlockStore(const BlockStoreConfig& config) {
    TEVRIN_ASSIGN_OR_RETURN(std::shared_ptr<statedomaindb::Database> ldb,
                            statedomaindb::Database::Open(config.Datadir));
    biglogdb::BigLogDBConfig files;
    files.DataDir = core::sys::JoinPath(config.Datadir, kBlockDataFolder);
    files.KeySize = kBlockHashSize;
    // The head length equals the block head size, so the index record holds the whole block head
    // and it can be read without opening a part file.
    files.LogHeadMaxSize = kBlockHeadSize;
    files.BlockPartFileMaxSize = config.BlockPartFileMaxSize;
    TEVRIN_ASSIGN_OR_RETURN(std::unique_ptr<biglogdb::BigLogDB> blockdata,
                            biglogdb::BigLogDB::NewBigLogDBByLevelDB(files, "blockdata", ldb));
    return std::unique_ptr<BlockStore>(new BlockStore(config, std::move(ldb), std::move(blockdata)));
}

Result<std::unique_ptr<BlockStore>> BlockStore::NewBlockStoreForUpdateDatabaseVersion(
    const BlockStoreConfig& config) {
    return NewBlockStore(config);
}

Error BlockStore::CheckOpen() const { return closed_ ? Error(kBlockStoreClosed) : Error(); }

void BlockStore::Close() {
    // The exchange lets only the first caller close; the destructor after an explicit Close does
    // nothing. Neither pointer is reset, so a reader already past CheckOpen still has live objects
    // to call.
    if (closed_.exchange(true)) return;
    blockdataDB_->Close();
    ldb_->Close();
}

// Builds one value laid out as head, meta, coinbase, then the other transactions; the block files
// keep the head apart, so the body starts at meta. On failure the batch may hold part of the block
// and must be dropped. Body bytes already appended then stay in the part file with no record
// naming them.
Error BlockStore::StageBlock(const Block& block, WriteBatch& batch) {
    const auto& transactions = block.GetTransactions();
    if (transactions.empty()) return Error("not find coinbase trs.");
    TEVRIN_ASSIGN_OR_RETURN(Bytes value, block.SerializeHead());
    // The block files cut the value at this exact length. A head one byte longer would shift every
    // transaction offset below by one.
    if (value.size() != static_cast<size_t>(kBlockHeadSize)) {
        return Error::Format("len(blkheaddata) != blocks.BlockHeadSize, need: %d but got: %d", kBlockHeadSize,
                             value.size());
    }
    TEVRIN_ASSIGN_OR_RETURN(Bytes meta, block.SerializeMeta());
    TEVRIN_ASSIGN_OR_RETURN(Bytes coinbase, transactions.front()->Serialize());
    value.insert(value.end(), meta.begin(), meta.end());
    value.insert(value.end(), coinbase.begin(), coinbase.end());
    // Never a cached hash: a copy of head and meta carries none, so its hash is computed afresh.
    const Bytes32 hash = block.CopyHeadMetaForMining()->HashFresh();

    // Offsets stay relative to the body until Save tells where in the part file the body landed.
    struct Located {
        Bytes32 hash;
        uint32_t offset;  // bytes into the body
        uint32_t length;  // bytes
    };
    std::vector<Located> located;
    located.reserve(transactions.size() - 1);
    // The head is left out because offsets count from the body. With 10 bytes of meta and 90 of
    // coinbase, the first other transaction is at 100; if it is 200 bytes long, the next is at
    // 300.
    uint64_t offset = meta.size() + coinbase.size();
    for (size_t i = 1; i < transactions.size(); ++i) {
        const size_t before = value.size();
        TEVRIN_TRY(transactions[i]->SerializeTo(value));
        const uint64_t length = value.size() - before;
        located.push_back(
            {transactions[i]->Hash(), static_cast<uint32_t>(offset), static_cast<uint32_t>(length)});
        offset += length;
    }

    TEVRIN_ASSIGN_OR_RETURN(biglogdb::LogFilePtrSeek body, blockdataDB_->Save(hash.View(), value, batch));
    TEVRIN_TRY(blknumhashDB_.Set(BigEndian(block.GetHeight(), kHeightKeySize), hash.View(), batch));
    const Bytes height = BigEndian(block.GetHeight(), kStoredHeightSize);
    for (const Located& trs : located) {
        Bytes record = height;
        // Turns the relative offset into a part-file position: a body at 5000 and an offset of 100
        // give 5100. The 12 pointer bytes after the 5 of height make the 17 of kTrsDataPtrSize.
        biglogdb::LogFilePtrSeek ptr{body.Filenum, body.Fileseek + trs.offset, trs.length};
        ptr.SerializeTo(record);
        TEVRIN_TRY(trsdataptrDB_.Set(trs.hash.View(), record, batch));
    }
    return Error();
}

// The full record is kept under the name, and the number maps only to the name. Both go into the
// same batch, so a number is never written without its diamond.
Error BlockStore::StageDiamond(const DiamondSmelt& diamond, WriteBatch& batch) {
    TEVRIN_ASSIGN_OR_RETURN(Bytes record, diamond.Serialize());
    TEVRIN_TRY(diamondDB_.Set(diamond.Diamond.View(), record, batch));
    return diamondnumDB_.Set(BigEndian(diamond.Number.value, kDiamondNumberSize), diamond.Diamond.View(),
                             batch);
}

// The span points at a local, which is enough because CommitBlocks is done with it when it
// returns. A null `diamond` means none is stored.
Error BlockStore::CommitBlock(const Block& block, const DiamondSmelt* diamond) {
    const core::interfaces::BlockToCommit one{&block, diamond};
    return CommitBlocks(std::span(&one, 1));
}

Error BlockStore::CommitBlocks(std::span<const core::interfaces::BlockToCommit> blocks) {
    TEVRIN_TRY(CheckOpen());
    // Local to the call: any early return below discards it, so the index keeps none of the
    // blocks.
    WriteBatch batch;
    for (const auto& one : blocks) {
        if (one.diamond) TEVRIN_TRY(StageDiamond(*one.diamond, batch));
        TEVRIN_TRY(StageBlock(*one.block, batch));
    }
    // The bodies first, then the records that point into them; synced, so that the blocks are on disk
    // before the chain state writes what it derived from them.
    TEVRIN_TRY(blockdataDB_->SyncSaved());
    return ldb_->Write(batch, true);
}

Error BlockStore::WriteFailure() {
    // When both have failed, the database's failure is the one reported.
    if (Error err = ldb_->WriteFailure()) return err;
    return blockdataDB_->WriteFailure();
}

// Stores no diamond; SaveDiamond does that in a write of its own.
Error BlockStore::SaveBlockUniteTransactions(const Block& block) { return CommitBlock(block, nullptr); }

Error BlockStore::SaveDiamond(const DiamondSmelt& diamond) {
    TEVRIN_TRY(CheckOpen());
    WriteBatch batch;
    TEVRIN_TRY(StageDiamond(diamond, batch));
    // Needs no SyncSaved first, since a diamond puts nothing in the part files.
    return ldb_->Write(batch, true);
}

// `limit` counts body bytes only, and the head always comes in full: a limit of 100 returns up to
// 179 bytes.
Result<Bytes> BlockStore::ReadBlockBytesByHash(const Bytes32& hash, uint32_t limit) {
    TEVRIN_TRY(CheckOpen());
    TEVRIN_ASSIGN_OR_RETURN(std::optional<Bytes> value, blockdataDB_->Read(hash.View(), limit));
    return value ? std::move(*value) : Bytes();
}

Result<std::optional<Bytes32>> BlockStore::ReadBlockHashByHeight(uint64_t height) {
    TEVRIN_TRY(CheckOpen());
    TEVRIN_ASSIGN_OR_RETURN(std::optional<Bytes> hash, blknumhashDB_.Get(BigEndian(height, kHeightKeySize)));
    if (!hash) return std::optional<Bytes32>();
    return std::optional<Bytes32>(Bytes32(*hash));
}

// Both parts are empty when the height has no hash. The calls it makes check for a closed store.
Result<std::pair<Bytes, Bytes>> BlockStore::ReadBlockBytesByHeight(uint64_t height, uint32_t limit) {
    TEVRIN_ASSIGN_OR_RETURN(std::optional<Bytes32> hash, ReadBlockHashByHeight(height));
    if (!hash) return std::pair<Bytes, Bytes>();
    TEVRIN_ASSIGN_OR_RETURN(Bytes block, ReadBlockBytesByHash(*hash, limit));
    return std::pair<Bytes, Bytes>(hash->Serialize(), std::move(block));
}

Result<Bytes> BlockStore::ReadBlockHeadBytesByHash(const Bytes32& hash) {
    TEVRIN_TRY(CheckOpen());
    TEVRIN_ASSIGN_OR_RETURN(std::optional<biglogdb::LogHead> head, blockdataDB_->ReadHead(hash.View()));
    return head ? std::move(head->head) : Bytes();
}

Result<Bytes> BlockStore::ReadBlockHeadBytesByHeight(uint64_t height) {
    TEVRIN_ASSIGN_OR_RETURN(std::optional<Bytes32> hash, ReadBlockHashByHeight(height));
    if (!hash) return Bytes();
    return ReadBlockHeadBytesByHash(*hash);
}

Result<std::pair<uint64_t, Bytes>> BlockStore::ReadTransactionBytesByHash(const Bytes32& hash) {
    TEVRIN_TRY(CheckOpen());
    TEVRIN_ASSIGN_OR_RETURN(std::optional<Bytes> record, trsdataptrDB_.Get(hash.View()));
    // Callers should test for empty bytes, since a height of 0 alone does not say that nothing was
    // found.
    if (!record) return std::pair<uint64_t, Bytes>(0, Bytes());
    if (record->size() < kStoredHeightSize) return Error("data size error.");
    // An exact match also guarantees that the parse from byte 5 finds its 12 bytes.
    if (record->size() != kTrsDataPtrSize) return Error("log file ptr seek data length is error.");
    biglogdb::LogFilePtrSeek ptr;
    TEVRIN_TRY(ptr.Parse(*record, kStoredHeightSize).error());
    TEVRIN_ASSIGN_OR_RETURN(Bytes trs, blockdataDB_->ReadBodyByPosition(ptr, 0));
    const uint64_t height = ReadBigEndian(ByteView(*record).first(kStoredHeightSize));
    return std::pair<uint64_t, Bytes>(height, std::move(trs));
}

// Looks only at the transaction index, so the hash of a coinbase, which StageBlock does not
// record, is not found.
Result<bool> BlockStore::TransactionIsExist(const Bytes32& hash) {
    TEVRIN_TRY(CheckOpen());
    TEVRIN_ASSIGN_OR_RETURN(statedomaindb::QueryInstance query,
                            trsdataptrDB_.CreateNewQueryInstance(hash.View()));
    return query.Exist();
}

Result<std::optional<DiamondSmelt>> BlockStore::ReadDiamond(const Bytes6& name) {
    TEVRIN_TRY(CheckOpen());
    TEVRIN_ASSIGN_OR_RETURN(std::optional<Bytes> record, diamondDB_.Get(name.View()));
    if (!record) return std::optional<DiamondSmelt>();
    if (record->empty()) return Error("diamond store file break.");
    DiamondSmelt diamond;
    TEVRIN_TRY(diamond.Parse(*record, 0).error());
    return std::optional<DiamondSmelt>(std::move(diamond));
}

Result<std::optional<DiamondSmelt>> BlockStore::ReadDiamondByNumber(uint32_t number) {
    TEVRIN_TRY(CheckOpen());
    TEVRIN_ASSIGN_OR_RETURN(std::optional<Bytes> name,
                            diamondnumDB_.Get(BigEndian(number, kDiamondNumberSize)));
    if (!name) return std::optional<DiamondSmelt>();
    // A name needs six bytes, so a shorter record is refused before Bytes6 is built from it.
    if (name->size() <= 5) return Error("diamond num store file break.");
    return ReadDiamond(Bytes6(*name));
}

Result<int64_t> BlockStore::GetBTCMoveLogTotalPage() {
    TEVRIN_TRY(CheckOpen());
    // A cached 0 counts as read, so an empty log is looked up once; only the initial -1 goes to
    // the database.
    if (const int64_t cached = btcmovelogTotalPage_.load(); cached >= 0) return cached;
    TEVRIN_ASSIGN_OR_RETURN(std::optional<Bytes> value, btcmovelogDB_.Get(core::sys::AsBytes(kTotalPageKey)));
    // A missing record, or one that is not 4 bytes long, counts as no pages.
    const int64_t count = value && value->size() == 4 ? static_cast<int64_t>(ReadBigEndian(*value)) : 0;
    btcmovelogTotalPage_ = count;
    return count;
}

Result<std::vector<SatoshiGenesis>> BlockStore::GetBTCMoveLogPageData(int64_t page) {
    TEVRIN_ASSIGN_OR_RETURN(int64_t count, GetBTCMoveLogTotalPage());
    // The count is the highest page number saved, so it is itself a valid page: with a count of 3,
    // page 3 is read and page 4 is refused.
    if (page > count) return Error("overflow data page");
    TEVRIN_ASSIGN_OR_RETURN(std::optional<Bytes> value, btcmovelogDB_.Get(PageKey(page)));
    // Reached for a page that was skipped: saving page 5 first makes the count 5 while pages 1 to
    // 4 have no data.
    if (!value) return std::vector<SatoshiGenesis>();
    return core::stores::SatoshiGenesisPageParse(*value, 0);
}

Error BlockStore::SaveBTCMoveLogPageData(int64_t page, const std::vector<SatoshiGenesis>& entries) {
    // The count is read first, so that a page saved before any read cannot lower it.
    TEVRIN_ASSIGN_OR_RETURN(int64_t count, GetBTCMoveLogTotalPage());
    WriteBatch batch;
    // The count never goes down: with a count of 3, saving page 5 makes it 5 and saving page 2
    // leaves it at 3.
    const bool raise = page >= count;
    if (raise) TEVRIN_TRY(btcmovelogDB_.Set(core::sys::AsBytes(kTotalPageKey), BigEndian(page, 4), batch));
    TEVRIN_TRY(btcmovelogDB_.Set(PageKey(page), core::stores::SatoshiGenesisPageSerialize(entries), batch));
    // Count and page go in one batch, so neither is stored without the other. Unlike a block
    // commit, this write asks for no sync.
    TEVRIN_TRY(ldb_->Write(batch, false));
    // Raised only after the write succeeded, so a failed save does not make readers expect a page
    // that is not stored.
    if (raise) btcmovelogTotalPage_ = page;
    return Error();
}

}  // namespace tevrin::chain::blockstorev2
