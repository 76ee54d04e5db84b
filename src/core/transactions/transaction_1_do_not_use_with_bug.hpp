// The withdrawn first form of the ordinary transaction (type 1), still read, checked and applied for old
// blocks up to height 37000. Every signer, the main address included, signs the hash without fee;
// signers are listed as the actions name them, repeats included. Built by parsing, then only read.
#pragma once

#include <cstdint>

#include "core/transactions/signed_transaction.hpp"

namespace tevrin::core::transactions {

inline constexpr uint64_t kType1LastHeight = 37000;  // the highest block height that may apply type 1

class Transaction_1_DO_NOT_USE_WITH_BUG final : public SignedTransaction {
  public:
    static constexpr uint8_t kType = 1;

    // Always the whole fee.
    fields::Amount GetFeeOfMinerRealReceived() const override { return Fee; }
    // The actions' signers in order, repeats and the main address kept; both arguments are ignored.
    [[nodiscard]] sys::Result<std::vector<fields::Bytes21>> RequestSignAddresses(
        std::span<const fields::Bytes21> extra, bool exclude_main) const override;
    // The main address, then every listed signer, sign Hash; each signature is appended.
    [[nodiscard]] sys::Error FillNeedSigns(const interfaces::KeyMap& keys,
                                           std::span<const fields::Bytes21> extra) override;
    uint8_t Type() const override { return kType; }
    // The main address, then every listed signer, each against Hash; fails with "address %s signature
    // not find!" or "verify address %s signature fail.".
    [[nodiscard]] sys::Result<bool> VerifyAllNeedSigns() const override;
    // False without an error when an address has no signature at all.
    [[nodiscard]] sys::Result<bool> VerifyTargetSigns(
        std::span<const fields::Bytes21> addresses) const override;

  protected:
    bool SettersClearHash() const override { return false; }
    [[nodiscard]] sys::Error CheckBeforeApply(interfaces::ChainStateOperation& state) const override;

  private:
    [[nodiscard]] sys::Error CheckFoundSign(const fields::Sign& sign, const fields::Bytes21& address) const;
};

}  // namespace tevrin::core::transactions
