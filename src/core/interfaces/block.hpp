// The interface of a block: head (79 bytes), meta (10 bytes) and transactions, the coinbase first.
// A block is changed only by the task that builds or mines it and is read-only once handed to the engine
// or to peers; its cached hash is guarded by the block itself.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/fields/bytes_n.hpp"
#include "core/interfaces/transaction.hpp"
#include "core/sys/bytes.hpp"
#include "core/sys/error.hpp"

namespace tevrin::core::interfaces {

class Block;
using BlockPtr = std::shared_ptr<Block>;

// Origin marks of a block.
inline constexpr std::string_view kOriginMining = "mining";
inline constexpr std::string_view kOriginDiscover = "discover";
inline constexpr std::string_view kOriginSync = "sync";

// Told each transaction's serialised form while a block writes its transactions; no implementation exists.
class SerializeTransactionsIterator {
public:
    virtual ~SerializeTransactionsIterator() = default;
    virtual void FinishOneTrs(uint32_t index, const Transaction& trs, sys::ByteView bytes) = 0;
    virtual void Init(uint32_t count) = 0;
};

class Block {
public:
    virtual ~Block() = default;

    virtual void AddTransaction(TransactionPtr) {}  // never called
    // A copy with its own copy of the coinbase; the other transactions are shared.
    virtual BlockPtr CopyForMining() const = 0;
    // A copy of head and meta only.
    virtual BlockPtr CopyHeadMetaForMining() const = 0;
    // Drops the cached block hash.
    virtual void Fresh() = 0;
    virtual uint32_t GetCustomerTransactionCount() const = 0;
    virtual uint32_t GetDifficulty() const = 0;
    virtual uint64_t GetHeight() const = 0;
    virtual fields::Bytes32 GetMrklRoot() const = 0;
    virtual uint32_t GetNonce() const = 0;
    // The nonce as 4 bytes big-endian.
    virtual sys::Bytes GetNonceByte() const = 0;
    virtual fields::Bytes32 GetPrevHash() const = 0;
    virtual uint64_t GetTimestamp() const = 0;
    // The transaction count field, coinbase included.
    virtual uint32_t GetTransactionCount() const = 0;
    virtual const std::vector<TransactionPtr>& GetTransactions() const = 0;
    virtual uint16_t GetWitnessStage() const { return 0; }  // never called
    // The block hash, cached.
    virtual fields::Bytes32 Hash() const = 0;
    // Recomputes and caches the block hash.
    virtual fields::Bytes32 HashFresh() = 0;
    // "mining", "discover" or "sync" ("sync" when never set).
    virtual std::string OriginMark() const = 0;
    // Reads head, meta and transactions behind the version byte.
    [[nodiscard]] virtual sys::Result<uint32_t> Parse(sys::ByteView buf, uint32_t seek) = 0;
    [[nodiscard]] virtual sys::Result<uint32_t> ParseBody(sys::ByteView buf, uint32_t seek) = 0;
    [[nodiscard]] virtual sys::Result<uint32_t> ParseExcludeTransactions(sys::ByteView buf, uint32_t seek) = 0;
    [[nodiscard]] virtual sys::Result<uint32_t> ParseHead(sys::ByteView buf, uint32_t seek) = 0;
    [[nodiscard]] virtual sys::Result<uint32_t> ParseMeta(sys::ByteView buf, uint32_t seek) = 0;
    [[nodiscard]] virtual sys::Result<uint32_t> ParseTransactions(sys::ByteView buf, uint32_t seek) = 0;
    [[nodiscard]] virtual sys::Error RecoverChainState(ChainStateOperation&) { return sys::Error("never called"); }
    [[nodiscard]] virtual sys::Result<sys::Bytes> Serialize() const = 0;
    [[nodiscard]] virtual sys::Result<sys::Bytes> SerializeBody() const = 0;
    [[nodiscard]] virtual sys::Result<sys::Bytes> SerializeExcludeTransactions() const = 0;
    [[nodiscard]] virtual sys::Result<sys::Bytes> SerializeHead() const = 0;
    [[nodiscard]] virtual sys::Result<sys::Bytes> SerializeMeta() const = 0;
    [[nodiscard]] virtual sys::Result<sys::Bytes> SerializeTransactions(SerializeTransactionsIterator* it) const = 0;
    virtual void SetMrklRoot(const fields::Bytes32& root) = 0;
    virtual void SetNonce(uint32_t nonce) = 0;
    virtual void SetNonceByte(sys::ByteView) {}  // never called
    virtual void SetOriginMark(std::string_view mark) = 0;
    // Replaces the list; the transaction count field is left as it is.
    virtual void SetTransactions(std::vector<TransactionPtr> transactions) = 0;
    virtual uint32_t Size() const = 0;
    // Checks the signatures of every transaction.
    [[nodiscard]] virtual sys::Result<bool> VerifyNeedSigns() const = 0;
    virtual uint8_t Version() const = 0;
    // Applies every transaction, the coinbase last.
    [[nodiscard]] virtual sys::Error WriteinChainState(ChainStateOperation& state) = 0;
};

}  // namespace tevrin::core::interfaces
