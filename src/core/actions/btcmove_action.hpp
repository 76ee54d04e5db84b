// The bitcoin move (kind 7): brings one checked entry of the bitcoin-move log onto the chain, crediting
// satoshi and a coin subsidy to the origin address (early bitcoins' subsidies as a lock-up released
// week by week), and the subsidy schedule by bitcoin number. Built by dispatch; applied by the carrying
// transaction on its task. The schedule functions are pure; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <tuple>

#include "core/actions/action_base.hpp"
#include "core/fields/bytes_n.hpp"
#include "core/fields/varuint.hpp"
#include "core/stores/satoshi_genesis.hpp"

namespace tevrin::core::actions {

inline constexpr uint64_t kSatoshiPerBitcoin = 100000000;   // satoshi
inline constexpr uint64_t kLockWeekBlocks = 2000;           // blocks in a lock-up week
inline constexpr uint64_t kDevelopmentLockWeekBlocks = 10;  // blocks in a week while developing
inline constexpr int kBtcMoveMinAgeDays = 28;               // local calendar days before a move counts

// Whole coins of subsidy for bitcoin number `idx` (from 1): 2^(21 − bits of idx), and 1 from 2^20 on.
// Number 0 earns nothing.
uint64_t moveBtcCoinRewardByIdx(uint64_t idx);
// Lock-up weeks of bitcoin number `idx` (from 1): 1024 >> (bits of idx − 1), so 0 from 2048 on.
// Number 0 gives 0.
uint64_t moveBtcLockWeekByIdx(uint64_t idx);
// The subsidies of the `count` numbers from `first` on, added up range by range of equal subsidy.
// The caller keeps first + count within 64 bits.
uint64_t MoveBtcCoinRewardSum(uint64_t first, uint64_t count);
// The id of a move's lock-up: 14 zero bytes, then the transfer number big-endian.
fields::Bytes18 GainLockblsIdByBtcMove(uint32_t transfer_no);

struct Action_7_SatoshiGenesis final : ActionBase<Action_7_SatoshiGenesis, 7> {
    fields::VarUint4 TransferNo;
    fields::VarUint4 BitcoinBlockHeight;
    fields::VarUint5 BitcoinBlockTimestamp;     // Unix seconds
    fields::VarUint4 BitcoinEffectiveGenesis;   // bitcoins moved before this transfer
    fields::VarUint4 BitcoinQuantity;           // whole bitcoins
    fields::VarUint4 AdditionalTotalTvrAmount;  // whole coins
    fields::Bytes21 OriginAddress;
    fields::Bytes32 BitcoinTransferHash;

    static auto Fields(auto& self) {
        return std::tie(self.TransferNo, self.BitcoinBlockHeight, self.BitcoinBlockTimestamp,
                        self.BitcoinEffectiveGenesis, self.BitcoinQuantity, self.AdditionalTotalTvrAmount,
                        self.OriginAddress, self.BitcoinTransferHash);
    }
    // The body as a log entry.
    stores::SatoshiGenesis ToSatoshiGenesis() const;
    [[nodiscard]] sys::Error WriteinChainState(interfaces::ChainStateOperation& state) override;

  private:
    // The body against the checked log entry, its subsidy and its age.
    [[nodiscard]] sys::Error CheckAgainstLog(const std::optional<stores::SatoshiGenesis>& entry) const;
};

}  // namespace tevrin::core::actions
