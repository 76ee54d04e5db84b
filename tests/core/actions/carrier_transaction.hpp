// A carrying transaction for the action rule tests: a main address, a list of actions, a fee, a hash and,
// for the rules that check signatures through their transaction, a programmable answer of
// VerifyTargetSigns. The rules read only these; everything a block or the pool would ask for is refused.
// ApplyAlone runs one action carried alone.
#pragma once

#include <functional>
#include <span>
#include <utility>
#include <vector>

#include "core/interfaces/transaction.hpp"

namespace tevrin::testing {

namespace interfaces = core::interfaces;
namespace sys = core::sys;
namespace fields = core::fields;

class CarrierTransaction final : public interfaces::Transaction {
  public:
    explicit CarrierTransaction(const fields::Bytes21& address) : address_(address) {}

    std::vector<interfaces::ActionPtr> actions;
    fields::Amount fee;    // what GetFee gives
    fields::Bytes32 hash;  // what Hash gives
    // The answer of VerifyTargetSigns; refused while unset.
    std::function<sys::Result<bool>(std::span<const fields::Bytes21>)> verify_target_signs;

    void ClearHash() override {}
    interfaces::TransactionPtr Copy() const override { return nullptr; }
    uint64_t FeePurity() const override { return 0; }
    sys::Error FillNeedSigns(const interfaces::KeyMap&, std::span<const fields::Bytes21>) override {
        return Refused();
    }
    const std::vector<interfaces::ActionPtr>& GetActions() const override { return actions; }
    fields::Bytes21 GetAddress() const override { return address_; }
    fields::Amount GetFee() const override { return fee; }
    fields::Amount GetFeeOfMinerRealReceived() const override { return {}; }
    fields::TrimString16 GetMessage() const override { return {}; }
    uint64_t GetTimestamp() const override { return 0; }
    fields::Bytes32 Hash() const override { return hash; }
    fields::Bytes32 HashWithFee() const override { return {}; }
    sys::Result<uint32_t> Parse(sys::ByteView, uint32_t) override { return Refused(); }
    sys::Result<std::vector<fields::Bytes21>> RequestSignAddresses(std::span<const fields::Bytes21>,
                                                                   bool) const override {
        return Refused();
    }
    sys::Result<sys::Bytes> Serialize() const override { return Refused(); }
    sys::Error SerializeTo(sys::Bytes&) const override { return Refused(); }
    void SetAddress(const fields::Bytes21& address) override { address_ = address; }
    void SetFee(const fields::Amount&) override {}
    void SetMessage(const fields::TrimString16&) override {}
    uint32_t Size() const override { return 0; }
    uint8_t Type() const override { return 2; }
    sys::Result<bool> VerifyAllNeedSigns() const override { return Refused(); }
    sys::Result<bool> VerifyTargetSigns(std::span<const fields::Bytes21> addresses) const override {
        if (verify_target_signs) return verify_target_signs(addresses);
        return Refused();
    }
    sys::Error WriteinChainState(interfaces::ChainStateOperation&) override { return Refused(); }

  private:
    static sys::Error Refused() { return sys::Error("not part of the action rule tests"); }

    fields::Bytes21 address_;
};

// Applies `action`, the only action of a carrier of `main`, to `layer`; gives the rule's error.
inline sys::Error ApplyAlone(interfaces::ActionPtr action, interfaces::ChainStateOperation& layer,
                             const fields::Bytes21& main) {
    CarrierTransaction trs(main);
    trs.actions.push_back(std::move(action));
    trs.actions.front()->SetBelongTransaction(&trs);
    return trs.actions.front()->WriteinChainState(layer);
}

}  // namespace tevrin::testing
