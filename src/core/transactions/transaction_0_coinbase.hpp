// The coinbase (transaction type 0), first in every block: credits the block reward and the miner's
// share of the block's fees to one address and carries the message and nonce that miners vary. Built by
// the reward helpers and by parsing; changed only by the task that builds or mines its block, then read.
#pragma once

#include <cstdint>
#include <vector>

#include "core/fields/amount.hpp"
#include "core/fields/bytes_n.hpp"
#include "core/fields/sign.hpp"
#include "core/fields/trim_string.hpp"
#include "core/fields/varuint.hpp"
#include "core/interfaces/transaction.hpp"

namespace tevrin::core::transactions {

class Transaction_0_Coinbase final : public interfaces::Transaction {
  public:
    static constexpr uint8_t kType = 0;

    fields::Bytes21 Address;
    fields::Amount Reward;
    fields::TrimString16 Message;
    fields::VarUint1 ExtendDataVersion;  // 0: none of the fields below is on the wire
    fields::Bytes32 MinerNonce;
    fields::VarUint1 WitnessCount;
    std::vector<uint8_t> WitnessSigs;     // WitnessCount entries; missing ones are written as 0
    std::vector<fields::Sign> Witnesses;  // WitnessCount entries; missing ones are written empty
    // Not on the wire: set by the block before the coinbase is applied.
    fields::Amount TotalFeeUserPayed;
    fields::Amount TotalFeeMinerReceived;

    // Reads Address, Reward and Message; seek points just behind the type byte.
    [[nodiscard]] sys::Result<uint32_t> ParseHead(sys::ByteView buf, uint32_t seek);

    void ClearHash() override {}
    interfaces::TransactionPtr Copy() const override;
    uint64_t FeePurity() const override;
    [[nodiscard]] sys::Error FillNeedSigns(const interfaces::KeyMap& keys,
                                           std::span<const fields::Bytes21> extra) override;
    const std::vector<interfaces::ActionPtr>& GetActions() const override;
    fields::Bytes21 GetAddress() const override { return Address; }
    fields::Amount GetFee() const override { return TotalFeeUserPayed; }
    fields::Amount GetFeeOfMinerRealReceived() const override { return TotalFeeMinerReceived; }
    fields::TrimString16 GetMessage() const override { return Message; }
    // A coinbase carries no time: 0. It never stops the program, so that a block carrying a coinbase
    // out of place is refused by the block's own checks.
    uint64_t GetTimestamp() const override { return 0; }
    // Both hashes are SHA3-256 of the whole serialised coinbase; nothing is cached.
    fields::Bytes32 Hash() const override;
    fields::Bytes32 HashWithFee() const override { return Hash(); }
    [[nodiscard]] sys::Result<uint32_t> Parse(sys::ByteView buf, uint32_t seek) override;
    // A coinbase needs no signature: an empty list.
    [[nodiscard]] sys::Result<std::vector<fields::Bytes21>> RequestSignAddresses(
        std::span<const fields::Bytes21> extra, bool exclude_main) const override;
    [[nodiscard]] sys::Result<sys::Bytes> Serialize() const override;
    [[nodiscard]] sys::Error SerializeTo(sys::Bytes& out) const override;
    void SetAddress(const fields::Bytes21& address) override { Address = address; }
    void SetFee(const fields::Amount& fee) override;
    void SetMessage(const fields::TrimString16& message) override { Message = message; }
    uint32_t Size() const override;
    uint8_t Type() const override { return kType; }
    [[nodiscard]] sys::Result<bool> VerifyAllNeedSigns() const override { return true; }
    [[nodiscard]] sys::Result<bool> VerifyTargetSigns(
        std::span<const fields::Bytes21> addresses) const override;
    // Adds the reward (and any burned fees) to the supply statistics, then credits reward plus the
    // miner's fees to Address. Run after the block has set the two fee totals.
    [[nodiscard]] sys::Error WriteinChainState(interfaces::ChainStateOperation& state) override;

  private:
    void AppendTo(sys::Bytes& out) const;
};

}  // namespace tevrin::core::transactions
