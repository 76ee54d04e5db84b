// What every action kind shares: the 2-byte kind in front of the body, the body written, read and
// measured from the kind's list of fields, the link to the carrying transaction, and the checks that
// open every rule. Each kind derives from ActionBase<Kind, number> and names its fields (and any optional
// group) once in a static Fields(self). Actions are built by dispatch or by transaction builders and used
// by one task at a time.
#pragma once

#include <cstdint>
#include <vector>

#include "core/fields/bytes_n.hpp"
#include "core/fields/field_sequence.hpp"
#include "core/fields/varuint.hpp"
#include "core/interfaces/action.hpp"
#include "core/interfaces/transaction.hpp"
#include "core/sys/bytes.hpp"
#include "core/sys/error.hpp"

namespace tevrin::core::actions {

inline constexpr uint32_t kKindSize = 2;  // bytes
inline constexpr uint16_t kMinKind = 1;
inline constexpr uint16_t kMaxKind = 28;

// The carrying transaction; stops the process when none was set (callers never cause this).
const interfaces::Transaction& RequireBelongTransaction(const interfaces::Transaction* trs);
// "mainnet not yet" while the development switch is off, else no error.
[[nodiscard]] sys::Error CheckDevelopmentSwitch();

template <typename Derived, uint16_t K>
class ActionBase : public interfaces::Action {
  public:
    static constexpr uint16_t kKind = K;

    // Not owned; set right before each WriteinChainState.
    const interfaces::Transaction* belong_trs = nullptr;

    uint16_t Kind() const override { return K; }
    bool IsBurning90PersentTxFees() const override { return false; }
    std::vector<fields::Bytes21> RequestSignAddresses() const override { return {}; }
    void SetBelongTransaction(const interfaces::Transaction* trs) override { belong_trs = trs; }

    uint32_t Size() const override { return kKindSize + fields::FieldsSize(Derived::Fields(self())); }
    [[nodiscard]] sys::Error SerializeTo(sys::Bytes& out) const override {
        fields::VarUint2(K).SerializeTo(out);
        return fields::FieldsSerializeTo(Derived::Fields(self()), out);
    }
    [[nodiscard]] sys::Result<sys::Bytes> Serialize() const override {
        sys::Bytes out;
        out.reserve(Size());
        TEVRIN_TRY(SerializeTo(out));
        return out;
    }
    [[nodiscard]] sys::Result<uint32_t> Parse(sys::ByteView buf, uint32_t seek) override {
        return fields::FieldsParse(Derived::Fields(static_cast<Derived&>(*this)), buf, seek);
    }

  protected:
    const interfaces::Transaction& BelongTransaction() const { return RequireBelongTransaction(belong_trs); }

  private:
    const Derived& self() const { return static_cast<const Derived&>(*this); }
};

}  // namespace tevrin::core::actions
