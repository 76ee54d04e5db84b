// Channel: the ledger record of one payment channel: both sides' addresses and amounts, its status and
// reuse version, and the optional challenge and final-distribution groups. A plain value built by the
// channel rules and the chain state; any thread.
#pragma once

#include <cstdint>
#include <tuple>

#include "core/fields/amount.hpp"
#include "core/fields/bool_field.hpp"
#include "core/fields/bytes_n.hpp"
#include "core/fields/field_sequence.hpp"
#include "core/fields/satoshi_variation.hpp"
#include "core/fields/varuint.hpp"
#include "core/stores/field_record.hpp"
#include "core/sys/bytes.hpp"
#include "core/sys/error.hpp"

namespace tevrin::core::stores {

// Channel status values.
inline constexpr uint8_t ChannelStatusOpening = 0;
inline constexpr uint8_t ChannelStatusChallenging = 1;
inline constexpr uint8_t ChannelStatusAgreementClosed = 2;
inline constexpr uint8_t ChannelStatusFinalArbitrationClosed = 3;

struct Channel : FieldRecord<Channel> {
    fields::VarUint5 BelongHeight;          // height of the block that opened the channel
    fields::VarUint2 ArbitrationLockBlock;  // blocks a challenge lasts
    fields::VarUint1 InterestAttribution;   // held in memory only: never written, 0 when read back
    fields::Bytes21 LeftAddress;
    fields::Amount LeftAmount;
    fields::SatoshiVariation LeftSatoshi;
    fields::Bytes21 RightAddress;
    fields::Amount RightAmount;
    fields::SatoshiVariation RightSatoshi;
    fields::VarUint4 ReuseVersion;  // 1 at the first opening, one more at each reopening
    fields::VarUint1 Status;
    fields::Bool IsHaveChallengeLog;
    // Present only when IsHaveChallengeLog is set.
    fields::VarUint5 ChallengeLaunchHeight;
    fields::VarUint8 AssertBillAutoNumber;
    fields::Bool AssertAddressIsLeftOrRight;  // true: the left side asserted
    fields::Amount AssertAmount;
    fields::SatoshiVariation AssertSatoshi;
    // Present only when the channel is closed (status 2 or 3).
    fields::Amount LeftFinalDistributionAmount;
    fields::SatoshiVariation LeftFinalDistributionSatoshi;

    static auto Fields(auto& self) {
        return fields::FieldSeq(
            self.BelongHeight, self.ArbitrationLockBlock, self.LeftAddress, self.LeftAmount, self.LeftSatoshi,
            self.RightAddress, self.RightAmount, self.RightSatoshi, self.ReuseVersion, self.Status,
            self.IsHaveChallengeLog,
            fields::OnlyWhenSet(
                self.IsHaveChallengeLog,
                std::tie(self.ChallengeLaunchHeight, self.AssertBillAutoNumber,
                         self.AssertAddressIsLeftOrRight, self.AssertAmount, self.AssertSatoshi)),
            fields::OnlyWhen([s = &self] { return s->IsClosed(); },
                             std::tie(self.LeftFinalDistributionAmount, self.LeftFinalDistributionSatoshi)));
    }
    // As every record reads; InterestAttribution is not on the wire and reads back as 0.
    [[nodiscard]] sys::Result<uint32_t> Parse(sys::ByteView buf, uint32_t seek) {
        InterestAttribution = 0;
        return FieldRecord::Parse(buf, seek);
    }

    bool IsOpening() const { return Status.value == ChannelStatusOpening; }
    bool IsChallenging() const { return Status.value == ChannelStatusChallenging; }
    bool IsAgreementClosed() const { return Status.value == ChannelStatusAgreementClosed; }
    bool IsFinalDistributionClosed() const { return Status.value == ChannelStatusFinalArbitrationClosed; }
    bool IsClosed() const { return IsAgreementClosed() || IsFinalDistributionClosed(); }

    void SetOpening() { Status = ChannelStatusOpening; }
    void SetAgreementClosed() { Status = ChannelStatusAgreementClosed; }
    void SetFinalArbitrationClosed() { Status = ChannelStatusFinalArbitrationClosed; }
    // Starts a challenge: status 1 with the challenge log filled; a satoshi of 0 asserts none.
    void SetChallenging(uint64_t height, bool assertIsLeft, const fields::Amount& amount, uint64_t satoshi,
                        uint64_t billNumber);
};

// Empty amounts, no satoshi, reuse version 1, status 0.
Channel CreateEmptyChannel();

}  // namespace tevrin::core::stores
