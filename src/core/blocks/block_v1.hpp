// The block of version 1: a 79-byte head, a 10-byte meta part and the transactions, the coinbase first.
// Built by parsing, by NewEmptyBlock_v1 (the engine's templates, genesis) and by the mining copies.
// Changed only by the task that builds or mines it, then read-only; the cached hash and the origin
// mark are guarded, so any number of readers may ask for them at once.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "core/fields/bytes_n.hpp"
#include "core/fields/varuint.hpp"
#include "core/interfaces/block.hpp"

namespace tevrin::core::blocks {

inline constexpr uint8_t kBlockVersion1 = 1;
inline constexpr uint32_t kBlockHeadSize = 79;  // bytes, version byte included
inline constexpr uint32_t kBlockMetaSize = 10;  // bytes
inline constexpr uint32_t kBlockHeadAndMetaSize = kBlockHeadSize + kBlockMetaSize;  // bytes
inline constexpr uint32_t kMinTransactionSize = 35;  // bytes: an ordinary transaction with no actions

class Block_v1 final : public interfaces::Block {
  public:
    fields::VarUint5 Height;
    fields::VarUint5 Timestamp;  // Unix seconds
    fields::Bytes32 PrevHash;
    fields::Bytes32 MrklRoot;
    fields::VarUint4 TransactionCount;  // coinbase included
    fields::VarUint4 Nonce;
    fields::VarUint4 Difficulty;  // compact form of the target
    fields::VarUint2 WitnessStage;
    std::vector<interfaces::TransactionPtr> Transactions;

    // Setters for block builders; like SetNonce they leave the cached hash to Fresh or HashFresh.
    void SetHeight(uint64_t height) { Height = height; }
    void SetTimestamp(uint64_t timestamp) { Timestamp = timestamp; }
    void SetPrevHash(const fields::Bytes32& hash) { PrevHash = hash; }
    void SetDifficulty(uint32_t difficulty) { Difficulty = difficulty; }
    void SetTransactionCount(uint32_t count) { TransactionCount = count; }

    interfaces::BlockPtr CopyForMining() const override;
    interfaces::BlockPtr CopyHeadMetaForMining() const override;
    void Fresh() override;
    uint32_t GetCustomerTransactionCount() const override { return TransactionCount.value - 1; }
    uint32_t GetDifficulty() const override { return Difficulty.value; }
    uint64_t GetHeight() const override { return Height.value; }
    fields::Bytes32 GetMrklRoot() const override { return MrklRoot; }
    uint32_t GetNonce() const override { return Nonce.value; }
    sys::Bytes GetNonceByte() const override { return Nonce.Serialize(); }
    fields::Bytes32 GetPrevHash() const override { return PrevHash; }
    uint64_t GetTimestamp() const override { return Timestamp.value; }
    uint32_t GetTransactionCount() const override { return TransactionCount.value; }
    const std::vector<interfaces::TransactionPtr>& GetTransactions() const override { return Transactions; }
    uint16_t GetWitnessStage() const override { return WitnessStage.value; }
    fields::Bytes32 Hash() const override;
    fields::Bytes32 HashFresh() override;
    std::string OriginMark() const override;
    [[nodiscard]] sys::Result<uint32_t> Parse(sys::ByteView buf, uint32_t seek) override;
    [[nodiscard]] sys::Result<uint32_t> ParseBody(sys::ByteView buf, uint32_t seek) override;
    [[nodiscard]] sys::Result<uint32_t> ParseExcludeTransactions(sys::ByteView buf, uint32_t seek) override;
    // Seek points just behind the version byte; fewer than 78 bytes from there: "buf length error.".
    [[nodiscard]] sys::Result<uint32_t> ParseHead(sys::ByteView buf, uint32_t seek) override;
    [[nodiscard]] sys::Result<uint32_t> ParseMeta(sys::ByteView buf, uint32_t seek) override;
    // Reads TransactionCount transactions; room is reserved only for what the bytes left can hold.
    [[nodiscard]] sys::Result<uint32_t> ParseTransactions(sys::ByteView buf, uint32_t seek) override;
    [[nodiscard]] sys::Result<sys::Bytes> Serialize() const override;
    [[nodiscard]] sys::Result<sys::Bytes> SerializeBody() const override;
    [[nodiscard]] sys::Result<sys::Bytes> SerializeExcludeTransactions() const override;
    [[nodiscard]] sys::Result<sys::Bytes> SerializeHead() const override;
    [[nodiscard]] sys::Result<sys::Bytes> SerializeMeta() const override;
    [[nodiscard]] sys::Result<sys::Bytes> SerializeTransactions(
        interfaces::SerializeTransactionsIterator* it) const override;
    void SetMrklRoot(const fields::Bytes32& root) override { MrklRoot = root; }
    void SetNonce(uint32_t nonce) override { Nonce = nonce; }
    void SetOriginMark(std::string_view mark) override;
    void SetTransactions(std::vector<interfaces::TransactionPtr> transactions) override {
        Transactions = std::move(transactions);
    }
    uint32_t Size() const override;
    [[nodiscard]] sys::Result<bool> VerifyNeedSigns() const override;
    uint8_t Version() const override { return kBlockVersion1; }
    // Every transaction after the first in order, summing their fees, then the first, which must be the
    // only coinbase, credited with those sums. The caller drops the state on error.
    [[nodiscard]] sys::Error WriteinChainState(interfaces::ChainStateOperation& state) override;

    // Head (version byte included) and meta appended to `out`: the 89 bytes the block hash covers.
    void AppendHeadAndMeta(sys::Bytes& out) const;

  private:
    // The head behind its version byte, and the meta, in wire order.
    static auto HeadFields(auto& self) {
        return std::tie(self.Height, self.Timestamp, self.PrevHash, self.MrklRoot, self.TransactionCount);
    }
    static auto MetaFields(auto& self) { return std::tie(self.Nonce, self.Difficulty, self.WitnessStage); }

    void AppendHead(sys::Bytes& out) const;
    void AppendMeta(sys::Bytes& out) const;
    [[nodiscard]] sys::Error AppendTransactions(sys::Bytes& out,
                                                interfaces::SerializeTransactionsIterator* it) const;

    mutable std::mutex mutex_;  // guards hash_ and origin_mark_
    mutable std::optional<fields::Bytes32> hash_;
    std::optional<std::string> origin_mark_;
};

}  // namespace tevrin::core::blocks
