// The form that the ordinary transaction (type 2) and the withdrawn one (type 1) share: fields, wire
// form, the two cached hashes, action application and the fee payment. The types differ only in the
// hooks below (who signs what, how signers are listed and checked, the miner's share, the pre-checks).
// Built by one task (by parsing or by the builders), then only read; the hash caches are guarded, so
// any number of readers may ask for the hashes at once.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

#include "core/fields/amount.hpp"
#include "core/fields/bytes_n.hpp"
#include "core/fields/multisign.hpp"
#include "core/fields/sign.hpp"
#include "core/fields/varuint.hpp"
#include "core/interfaces/transaction.hpp"

namespace tevrin::core::transactions {

inline constexpr size_t kMaxActions = 65530;  // actions per transaction

class SignedTransaction : public interfaces::Transaction {
  public:
    fields::VarUint5 Timestamp;  // Unix seconds
    fields::Bytes21 MainAddress;
    fields::Amount Fee;
    // The counts on the wire are the sizes of these lists.
    std::vector<interfaces::ActionPtr> Actions;
    std::vector<fields::Sign> Signs;
    std::vector<fields::Multisign> Multisigns;

    // Appends an action; fails with "Actions too much" past kMaxActions.
    [[nodiscard]] sys::Error AppendAction(interfaces::ActionPtr action);

    // The bytes the hashes cover: type byte, Timestamp, MainAddress, Fee (only `with_fee`), the action
    // count and the actions. Fails with the error of an action that cannot be written.
    [[nodiscard]] sys::Result<sys::Bytes> SerializeNoSignEx(bool with_fee) const;
    // Recompute and cache.
    fields::Bytes32 HashFresh();
    fields::Bytes32 HashWithFeeFresh();

    void ClearHash() override;
    // Null when the transaction cannot be written (an action field that cannot be serialised).
    interfaces::TransactionPtr Copy() const override;
    uint64_t FeePurity() const override;
    const std::vector<interfaces::ActionPtr>& GetActions() const override { return Actions; }
    fields::Bytes21 GetAddress() const override { return MainAddress; }
    fields::Amount GetFee() const override { return Fee; }
    fields::TrimString16 GetMessage() const override { return {}; }
    uint64_t GetTimestamp() const override { return Timestamp.value; }
    // Cached; computed over the bytes that could be written when an action cannot be serialised.
    fields::Bytes32 Hash() const override;
    fields::Bytes32 HashWithFee() const override;
    [[nodiscard]] sys::Result<uint32_t> Parse(sys::ByteView buf, uint32_t seek) override;
    [[nodiscard]] sys::Result<sys::Bytes> Serialize() const override;
    [[nodiscard]] sys::Error SerializeTo(sys::Bytes& out) const override;
    void SetAddress(const fields::Bytes21& address) override;
    void SetFee(const fields::Amount& fee) override;
    void SetMessage(const fields::TrimString16&) override {}
    uint32_t Size() const override;
    // The type's own pre-check, a refusal of a negative fee, each action in order (told this
    // transaction first), then the fee taken from the main address.
    [[nodiscard]] sys::Error WriteinChainState(interfaces::ChainStateOperation& state) override;

  protected:
    using SignIndex = std::unordered_map<fields::Bytes21, const fields::Sign*>;

    // Whether SetAddress and SetFee drop the cached hashes.
    virtual bool SettersClearHash() const = 0;
    // The type's check before any action is applied.
    [[nodiscard]] virtual sys::Error CheckBeforeApply(interfaces::ChainStateOperation& state) const = 0;

    // Every signature by the version-0 address of its key; a later one for an address wins.
    SignIndex IndexSigns() const;
    // Signs `hash` for `address` with its key from `keys`. When `replace`, a signature with the same
    // public key is replaced; otherwise the new one is always appended.
    [[nodiscard]] sys::Error SignFor(const interfaces::KeyMap& keys, const fields::Bytes21& address,
                                     const fields::Bytes32& hash, bool replace);

  private:
    fields::Bytes32 ComputeHash(bool with_fee) const;
    void AppendNoSign(sys::Bytes& out, bool with_fee, sys::Error& err) const;

    mutable std::mutex hash_mutex_;  // guards hashwithfee_ and hashnofee_
    mutable std::optional<fields::Bytes32> hashwithfee_;
    mutable std::optional<fields::Bytes32> hashnofee_;
};

}  // namespace tevrin::core::transactions
