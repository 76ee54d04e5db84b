// The ordinary transaction (type 2): the main address pays the fee and signs the hash with fee; every
// other required signer signs the hash without it. Built by NewEmptyTransaction_2_Simple and
// AppendAction or by parsing, signed by one task, then only read (the hash caches are guarded).
#pragma once

#include <cstdint>
#include <memory>

#include "core/transactions/signed_transaction.hpp"

namespace tevrin::core::transactions {

inline constexpr uint64_t kFeeSizeLimitHeight = 200000;  // height above which the fee size is limited
inline constexpr uint32_t kFeeSizeLimit = 6;             // bytes of the fee field from then on

class Transaction_2_Simple final : public SignedTransaction {
  public:
    static constexpr uint8_t kType = 2;

    // A tenth of the fee (its unit one lower) when an action burns 90% of the fees; else the fee.
    fields::Amount GetFeeOfMinerRealReceived() const override;
    // The main address (unless excluded), then the extra addresses and the actions' signers in order,
    // each once and never the main address again. Never fails.
    [[nodiscard]] sys::Result<std::vector<fields::Bytes21>> RequestSignAddresses(
        std::span<const fields::Bytes21> extra, bool exclude_main) const override;
    // The main address signs HashWithFee, every other signer Hash; a new signature replaces one with
    // the same public key. Fails on the first key that is missing or unusable.
    [[nodiscard]] sys::Error FillNeedSigns(const interfaces::KeyMap& keys,
                                           std::span<const fields::Bytes21> extra) override;
    uint8_t Type() const override { return kType; }
    // An error names the first address whose signature is missing or wrong.
    [[nodiscard]] sys::Result<bool> VerifyAllNeedSigns() const override;
    [[nodiscard]] sys::Result<bool> VerifyTargetSigns(
        std::span<const fields::Bytes21> addresses) const override;

  protected:
    bool SettersClearHash() const override { return true; }
    [[nodiscard]] sys::Error CheckBeforeApply(interfaces::ChainStateOperation& state) const override;

  private:
    [[nodiscard]] sys::Error CheckSign(const SignIndex& index, const fields::Bytes21& address) const;
};

// A new type-2 transaction of `main_address` (which must be 21 bytes, else "Master Address is InValid ")
// dated `now` (Unix seconds), with an empty fee and no actions or signatures.
[[nodiscard]] sys::Result<std::shared_ptr<Transaction_2_Simple>> NewEmptyTransaction_2_Simple(
    sys::ByteView main_address, uint64_t now);
// The same, dated by the system clock.
[[nodiscard]] sys::Result<std::shared_ptr<Transaction_2_Simple>> NewEmptyTransaction_2_Simple(
    sys::ByteView main_address);

}  // namespace tevrin::core::transactions
