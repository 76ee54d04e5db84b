// PaddedTransaction: a real transaction that reports a larger size than its wire form, so that tests
// of size limits can reach megabytes without building them. Everything else, the fee purity included,
// is the wrapped transaction's. Read-only after construction; any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>

#include "core/interfaces/transaction.hpp"

namespace tevrin::testing {

// Size is the one method that uses the padding. The rest are plain forwards, so a method added to
// the interface needs a forward here too.
class PaddedTransaction final : public core::interfaces::Transaction {
  public:
    // `inner` must not be null: the methods dereference it without a check.
    PaddedTransaction(core::interfaces::TransactionPtr inner, uint32_t padding)
        : inner_(std::move(inner)), padding_(padding) {}

    // An inner size of 200 with a padding of 1,000,000 reports 1,000,200, while Serialize still
    // yields the inner bytes alone, so this is no buffer length for them. The sum is 32-bit and
    // wraps past 4,294,967,295.
    uint32_t Size() const override { return inner_->Size() + padding_; }

    void ClearHash() override { inner_->ClearHash(); }
    // The copy is of the inner transaction and comes back unwrapped, so it reports the real size.
    // A test that needs the padding on a copy has to wrap it again.
    core::interfaces::TransactionPtr Copy() const override { return inner_->Copy(); }
    uint64_t FeePurity() const override { return inner_->FeePurity(); }
    [[nodiscard]] core::sys::Error FillNeedSigns(const core::interfaces::KeyMap& keys,
                                                 std::span<const core::fields::Bytes21> extra) override {
        return inner_->FillNeedSigns(keys, extra);
    }
    const std::vector<core::interfaces::ActionPtr>& GetActions() const override {
        return inner_->GetActions();
    }
    core::fields::Bytes21 GetAddress() const override { return inner_->GetAddress(); }
    core::fields::Amount GetFee() const override { return inner_->GetFee(); }
    core::fields::Amount GetFeeOfMinerRealReceived() const override {
        return inner_->GetFeeOfMinerRealReceived();
    }
    core::fields::TrimString16 GetMessage() const override { return inner_->GetMessage(); }
    uint64_t GetTimestamp() const override { return inner_->GetTimestamp(); }
    // Padding does not enter the hash: two wrappers with different paddings around equal
    // transactions have the same hash.
    core::fields::Bytes32 Hash() const override { return inner_->Hash(); }
    core::fields::Bytes32 HashWithFee() const override { return inner_->HashWithFee(); }
    // Parsing refills the inner transaction and keeps the padding, so Size afterwards is the new
    // inner size plus the same padding. The returned value does not count the padding.
    [[nodiscard]] core::sys::Result<uint32_t> Parse(core::sys::ByteView buf, uint32_t seek) override {
        return inner_->Parse(buf, seek);
    }
    [[nodiscard]] core::sys::Result<std::vector<core::fields::Bytes21>> RequestSignAddresses(
        std::span<const core::fields::Bytes21> extra, bool exclude_main) const override {
        return inner_->RequestSignAddresses(extra, exclude_main);
    }
    [[nodiscard]] core::sys::Result<core::sys::Bytes> Serialize() const override {
        return inner_->Serialize();
    }
    [[nodiscard]] core::sys::Error SerializeTo(core::sys::Bytes& out) const override {
        return inner_->SerializeTo(out);
    }
    void SetAddress(const core::fields::Bytes21& address) override { inner_->SetAddress(address); }
    void SetFee(const core::fields::Amount& fee) override { inner_->SetFee(fee); }
    void SetMessage(const core::fields::TrimString16& message) override { inner_->SetMessage(message); }
    uint8_t Type() const override { return inner_->Type(); }
    [[nodiscard]] core::sys::Result<bool> VerifyAllNeedSigns() const override {
        return inner_->VerifyAllNeedSigns();
    }
    [[nodiscard]] core::sys::Result<bool> VerifyTargetSigns(
        std::span<const core::fields::Bytes21> addresses) const override {
        return inner_->VerifyTargetSigns(addresses);
    }
    // The inner transaction runs this on itself, so a size it reads on the way is its own, without
    // the padding.
    [[nodiscard]] core::sys::Error WriteinChainState(core::interfaces::ChainStateOperation& state) override {
        return inner_->WriteinChainState(state);
    }

  private:
    // The const fixes which transaction is wrapped, not its contents: the setters, Parse and
    // FillNeedSigns still change it, and whoever else holds it sees that.
    const core::interfaces::TransactionPtr inner_;
    const uint32_t padding_;  // bytes
};

}  // namespace tevrin::testing
