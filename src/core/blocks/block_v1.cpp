/*
 * Writes a block to bytes, reads it back and applies it to the chain state. Reading and writing
 * share the field tuples of the header, so both follow one wire order: head, meta, transactions.
 * Each reader takes a position and returns the one behind what it read, which the next reader
 * starts from. The hash is computed on first demand and kept until Fresh or HashFresh, so whoever
 * changes a head or meta field must call one of them.
 */
#include "core/blocks/block_v1.hpp"

#include <algorithm>
#include <memory>

#include "core/blocks/block_hash.hpp"
#include "core/fields/amount.hpp"
#include "core/fields/field_sequence.hpp"
#include "core/interfaces/chain_state.hpp"
#include "core/transactions/dispatch.hpp"
#include "core/transactions/transaction_0_coinbase.hpp"

namespace tevrin::core::blocks {

using sys::Bytes;

// The version byte is written here because HeadFields leaves it out; when reading, it has been
// consumed before ParseHead runs.
void Block_v1::AppendHead(Bytes& out) const {
    out.push_back(kBlockVersion1);
    (void)fields::FieldsSerializeTo(HeadFields(*this), out);  // fixed-width fields: never fails
}

void Block_v1::AppendMeta(Bytes& out) const {
    (void)fields::FieldsSerializeTo(MetaFields(*this), out);  // fixed-width fields: never fails
}

void Block_v1::AppendHeadAndMeta(Bytes& out) const {
    AppendHead(out);
    AppendMeta(out);
}

sys::Error Block_v1::AppendTransactions(Bytes& out, interfaces::SerializeTransactionsIterator* it) const {
    if (it != nullptr) it->Init(static_cast<uint32_t>(Transactions.size()));
    for (size_t i = 0; i < Transactions.size(); ++i) {
        // Marks where this transaction's bytes begin, so the iterator gets just those. Its view
        // points into `out`, which the next transaction may reallocate, so the iterator must use
        // or copy the bytes during the call.
        const size_t start = out.size();
        TEVRIN_TRY(Transactions[i]->SerializeTo(out));
        if (it != nullptr)
            it->FinishOneTrs(static_cast<uint32_t>(i), *Transactions[i], sys::ByteView(out).subspan(start));
    }
    return {};
}

sys::Result<Bytes> Block_v1::SerializeHead() const {
    Bytes out;
    out.reserve(kBlockHeadSize);
    AppendHead(out);
    return out;
}

sys::Result<Bytes> Block_v1::SerializeMeta() const {
    Bytes out;
    out.reserve(kBlockMetaSize);
    AppendMeta(out);
    return out;
}

sys::Result<Bytes> Block_v1::SerializeExcludeTransactions() const {
    Bytes out;
    out.reserve(kBlockHeadAndMetaSize);
    AppendHeadAndMeta(out);
    return out;
}

sys::Result<Bytes> Block_v1::SerializeTransactions(interfaces::SerializeTransactionsIterator* it) const {
    Bytes out;
    TEVRIN_TRY(AppendTransactions(out, it));
    return out;
}

sys::Result<Bytes> Block_v1::SerializeBody() const {
    Bytes out;
    AppendMeta(out);
    TEVRIN_TRY(AppendTransactions(out, nullptr));
    return out;
}

sys::Result<Bytes> Block_v1::Serialize() const {
    Bytes out;
    out.reserve(Size());
    AppendHeadAndMeta(out);
    TEVRIN_TRY(AppendTransactions(out, nullptr));
    return out;
}

uint32_t Block_v1::Size() const {
    uint32_t size = kBlockHeadAndMetaSize;
    // The two counts can differ: a head and meta copy keeps TransactionCount but holds no
    // transactions. The smaller one keeps the index in range, and such a copy measures 89 bytes.
    const size_t count = std::min<size_t>(TransactionCount.value, Transactions.size());
    for (size_t i = 0; i < count; ++i) size += Transactions[i]->Size();
    return size;
}

sys::Result<uint32_t> Block_v1::ParseHead(sys::ByteView buf, uint32_t seek) {
    // The position is compared first, since the unsigned subtraction would wrap around for one
    // beyond the end.
    if (seek > buf.size() || buf.size() - seek < kBlockHeadSize - 1) return sys::Error("buf length error.");
    return fields::FieldsParse(HeadFields(*this), buf, seek);
}

sys::Result<uint32_t> Block_v1::ParseMeta(sys::ByteView buf, uint32_t seek) {
    return fields::FieldsParse(MetaFields(*this), buf, seek);
}

sys::Result<uint32_t> Block_v1::ParseExcludeTransactions(sys::ByteView buf, uint32_t seek) {
    TEVRIN_ASSIGN_OR_RETURN(seek, ParseHead(buf, seek));
    return ParseMeta(buf, seek);
}

// TransactionCount must already be set by ParseHead. On an error the transactions read so far stay
// in the block.
sys::Result<uint32_t> Block_v1::ParseTransactions(sys::ByteView buf, uint32_t seek) {
    Transactions.clear();
    // The count comes from the wire: reserve only what the bytes left can hold.
    const size_t left = seek < buf.size() ? buf.size() - seek : 0;
    // With 350 bytes left and a claimed count of a million, room is reserved for 10.
    Transactions.reserve(std::min<size_t>(TransactionCount.value, left / kMinTransactionSize));
    for (uint32_t i = 0; i < TransactionCount.value; ++i) {
        TEVRIN_ASSIGN_OR_RETURN(auto parsed, transactions::ParseTransaction(buf, seek));
        Transactions.push_back(std::move(parsed.first));
        seek = parsed.second;
    }
    return seek;
}

sys::Result<uint32_t> Block_v1::ParseBody(sys::ByteView buf, uint32_t seek) {
    TEVRIN_ASSIGN_OR_RETURN(seek, ParseMeta(buf, seek));
    return ParseTransactions(buf, seek);
}

sys::Result<uint32_t> Block_v1::Parse(sys::ByteView buf, uint32_t seek) {
    // A reused block must not keep the hash of its former content. ParseHead and ParseMeta called
    // on their own do not drop it.
    Fresh();
    TEVRIN_ASSIGN_OR_RETURN(seek, ParseHead(buf, seek));
    return ParseBody(buf, seek);
}

fields::Bytes32 Block_v1::Hash() const {
    std::lock_guard lock(mutex_);
    // The mutex is held during the calculation and is not recursive, so the serialisers and
    // getters used by CalculateBlockHash must never lock it.
    if (!hash_) hash_ = CalculateBlockHash(*this);
    return *hash_;
}

fields::Bytes32 Block_v1::HashFresh() {
    std::lock_guard lock(mutex_);
    // Recomputes even when a hash is cached, as needed after SetNonce.
    hash_ = CalculateBlockHash(*this);
    return *hash_;
}

void Block_v1::Fresh() {
    std::lock_guard lock(mutex_);
    hash_.reset();
}

std::string Block_v1::OriginMark() const {
    std::lock_guard lock(mutex_);
    return origin_mark_ ? *origin_mark_ : std::string(interfaces::kOriginSync);
}

void Block_v1::SetOriginMark(std::string_view mark) {
    std::lock_guard lock(mutex_);
    origin_mark_ = std::string(mark);
}

// Leaves the transactions, cached hash and origin mark behind; the copy computes its own hash.
interfaces::BlockPtr Block_v1::CopyHeadMetaForMining() const {
    auto copy = std::make_shared<Block_v1>();
    copy->Height = Height;
    copy->Timestamp = Timestamp;
    copy->PrevHash = PrevHash;
    copy->MrklRoot = MrklRoot;
    copy->TransactionCount = TransactionCount;
    copy->Nonce = Nonce;
    copy->Difficulty = Difficulty;
    copy->WitnessStage = WitnessStage;
    return copy;
}

interfaces::BlockPtr Block_v1::CopyForMining() const {
    interfaces::BlockPtr copy = CopyHeadMetaForMining();
    std::vector<interfaces::TransactionPtr> list = Transactions;
    // Only the coinbase gets an object of its own, so changing it leaves this block's intact. The
    // others are shared with this block and must not be changed through the copy.
    if (!list.empty()) list[0] = list[0]->Copy();
    copy->SetTransactions(std::move(list));
    return copy;
}

// Stops at the first transaction that does not verify; an error is passed on as such, not as
// false.
sys::Result<bool> Block_v1::VerifyNeedSigns() const {
    for (const interfaces::TransactionPtr& trs : Transactions) {
        TEVRIN_ASSIGN_OR_RETURN(const bool ok, trs->VerifyAllNeedSigns());
        if (!ok) return false;
    }
    return true;
}

sys::Error Block_v1::WriteinChainState(interfaces::ChainStateOperation& state) {
    // Only the first transaction may be a coinbase; a second one is refused before anything is applied.
    for (size_t i = 1; i < Transactions.size(); ++i) {
        if (Transactions[i]->Type() == transactions::Transaction_0_Coinbase::kType)
            return sys::Error::Format("transaction[%d] is a coinbase tx, only transaction[0] may be", i);
    }
    fields::Amount fees_paid;
    fields::Amount miner_shares;
    for (size_t i = 1; i < Transactions.size(); ++i) {
        interfaces::Transaction& trs = *Transactions[i];
        // Transactions see the changes of those before them, so their order matters.
        TEVRIN_TRY(trs.WriteinChainState(state));
        TEVRIN_ASSIGN_OR_RETURN(fees_paid, fees_paid.Add(trs.GetFee()));
        TEVRIN_ASSIGN_OR_RETURN(miner_shares, miner_shares.Add(trs.GetFeeOfMinerRealReceived()));
    }
    // The first transaction is examined only after the others were applied, so these errors too
    // can leave a changed state behind.
    if (Transactions.empty()) return sys::Error("not find coinbase tx");
    auto* coinbase = dynamic_cast<transactions::Transaction_0_Coinbase*>(Transactions[0].get());
    if (coinbase == nullptr) return sys::Error("transaction[0] not coinbase tx");
    // The sums must be in place before the coinbase is applied. With two transactions paying fees
    // of 3 and 5, TotalFeeUserPayed becomes 8. This writes to the block's own coinbase object.
    coinbase->TotalFeeUserPayed = fees_paid;
    coinbase->TotalFeeMinerReceived = miner_shares;
    return coinbase->WriteinChainState(state);
}

}  // namespace tevrin::core::blocks
