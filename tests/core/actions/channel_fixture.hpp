// Shared helpers of the channel and exchange rule tests: the signing parties, records in a line, the
// records a layer is expected to hold, signed channel documents, and one application of an action to a
// child layer of a prepared root. Single test thread.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "carrier_transaction.hpp"
#include "core/account/account.hpp"
#include "core/fields/amount.hpp"
#include "core/stores/balance.hpp"
#include "core/stores/channel.hpp"
#include "core/stores/chaswap.hpp"
#include "core/stores/total_supply.hpp"
#include "ledger_values.hpp"
#include "support/keys.hpp"
#include "support/mem_chain_state.hpp"

namespace tevrin::testing::channels {

using core::fields::Amount;
using core::fields::Bytes16;
using core::fields::Bytes21;
using core::stores::Balance;
using core::stores::Channel;
using core::stores::Chaswap;
using core::stores::TotalSupply;

using testing::Bal;
using testing::Fin;
using testing::Raw;
using testing::SignWith;

inline double Mei(const std::string& fin) { return Fin(fin).ToMei(); }

// The signing parties: test accounts 1 to 4, made once; the first two are a channel's left and right.
inline const core::account::Account& Party(int i) {
    static const core::account::Account accounts[] = {TestAccount(1), TestAccount(2), TestAccount(3),
                                                      TestAccount(4)};
    return accounts[i];
}
inline const core::account::Account& L() { return Party(0); }
inline const core::account::Account& R() { return Party(1); }

inline Bytes16 Id(uint8_t fill) {
    Bytes16 id;
    id.bytes.fill(fill);
    return id;
}

// An open channel as opening leaves it.
inline Channel Opened(const Bytes21& left, const Amount& left_amount, const Bytes21& right,
                      const Amount& right_amount, uint64_t belong_height, uint64_t lock_blocks = 5000) {
    Channel c = core::stores::CreateEmptyChannel();
    c.BelongHeight = belong_height;
    c.ArbitrationLockBlock = lock_blocks;
    c.LeftAddress = left;
    c.LeftAmount = left_amount;
    c.RightAddress = right;
    c.RightAmount = right_amount;
    return c;
}

// The given slots set, every other slot never written.
inline TotalSupply Supply(const std::vector<std::pair<size_t, double>>& slots) {
    TotalSupply s = core::stores::NewTotalSupplyStoreData();
    for (const auto& [slot, value] : slots) s.Set(slot, value);
    return s;
}

// Records a layer holds: what a case stores in the root, or what it expects the rule to write.
struct Records {
    std::vector<std::pair<Bytes21, Balance>> balances = {};
    std::vector<std::pair<Bytes16, Channel>> channels = {};
    std::vector<std::pair<Bytes16, Chaswap>> chaswaps = {};
    std::optional<TotalSupply> supply = {};
};

inline void Store(MemChainState& state, const Records& r) {
    for (const auto& [addr, b] : r.balances) {
        ASSERT_FALSE(state.BalanceSet(addr, b).failed());
    }
    for (const auto& [id, c] : r.channels) {
        ASSERT_FALSE(state.ChannelUpdate(id, c).failed());
    }
    for (const auto& [id, x] : r.chaswaps) {
        ASSERT_FALSE(state.ChaswapUpdate(id, x).failed());
    }
    if (r.supply) {
        ASSERT_FALSE(state.UpdateSetTotalSupply(*r.supply).failed());
    }
}

// The entries a layer holding exactly these records shows.
inline StateDump Dump(const Records& r) {
    MemChainState state;
    Store(state, r);
    return state.OwnWrites();
}

// A carrier whose VerifyTargetSigns holds signatures of `signers` only. A missing signature answers
// false without an error like a withdrawn-type transaction, or with `error` like an ordinary one.
inline void SignedBy(CarrierTransaction& trs, std::set<Bytes21> signers, const std::string& error = "") {
    trs.verify_target_signs = [signers, error](std::span<const Bytes21> asked) -> core::sys::Result<bool> {
        for (const Bytes21& a : asked) {
            if (signers.contains(a)) continue;
            if (error.empty()) return false;
            return core::sys::Error(error);
        }
        return true;
    };
}

// What one application gave: the error text (empty on success) and what the child layer wrote.
struct Outcome {
    std::string error;
    StateDump writes;
};

// Applies `action`, carried by `trs`, to a child layer of a root holding `stored`, at `height`.
inline Outcome Apply(const Records& stored, uint64_t height, core::interfaces::Action& action,
                     const core::interfaces::Transaction& trs) {
    auto root = std::make_shared<MemChainState>();
    Store(*root, stored);
    const StateDump before = root->Contents();
    auto child = root->ForkMem();
    child->SetPendingBlockHeight(height);
    action.SetBelongTransaction(&trs);
    Outcome out{action.WriteinChainState(*child).text(), child->OwnWrites()};
    out.writes.erase("pending_height");
    EXPECT_EQ(root->Contents(), before) << "the rule wrote past its layer";
    return out;
}

}  // namespace tevrin::testing::channels
