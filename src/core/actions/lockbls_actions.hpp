// The lock-up balance kinds: creation of a linearly released lock-up paid by a signing address (9) and
// release of what has become due to its master address (10). Built by dispatch; applied by the carrying
// transaction on its task.
#pragma once

#include <tuple>
#include <vector>

#include "core/actions/action_base.hpp"
#include "core/fields/amount.hpp"
#include "core/fields/bytes_n.hpp"
#include "core/fields/varuint.hpp"

namespace tevrin::core::actions {

inline constexpr uint32_t kMinLinearBlockNumber = 288;       // blocks per release period
inline constexpr uint32_t kMaxLinearBlockNumber = 16000000;  // blocks per release period

struct Action_9_LockblsCreate final : ActionBase<Action_9_LockblsCreate, 9> {
    fields::Bytes18 LockblsId;
    fields::Bytes21 PaymentAddress;
    fields::Bytes21 MasterAddress;
    fields::VarUint5 EffectBlockHeight;
    fields::VarUint3 LinearBlockNumber;  // blocks per release period
    fields::Amount TotalStockAmount;
    fields::Amount LinearReleaseAmount;

    static auto Fields(auto& self) {
        return std::tie(self.LockblsId, self.PaymentAddress, self.MasterAddress, self.EffectBlockHeight,
                        self.LinearBlockNumber, self.TotalStockAmount, self.LinearReleaseAmount);
    }
    std::vector<fields::Bytes21> RequestSignAddresses() const override { return {PaymentAddress}; }
    [[nodiscard]] sys::Error WriteinChainState(interfaces::ChainStateOperation& state) override;
};

struct Action_10_LockblsRelease final : ActionBase<Action_10_LockblsRelease, 10> {
    fields::Bytes18 LockblsId;
    fields::Amount ReleaseAmount;

    static auto Fields(auto& self) { return std::tie(self.LockblsId, self.ReleaseAmount); }
    [[nodiscard]] sys::Error WriteinChainState(interfaces::ChainStateOperation& state) override;
};

}  // namespace tevrin::core::actions
