/*
 * Prepares channel records in memory: a fresh open one, and the switch of an existing one to
 * challenging.
 */
#include "core/stores/channel.hpp"

namespace tevrin::core::stores {

void Channel::SetChallenging(uint64_t height, bool assertIsLeft, const fields::Amount& amount,
                             uint64_t satoshi, uint64_t billNumber) {
    Status = ChannelStatusChallenging;
    // Without this flag the five assertion fields set below would be left out of the serialised
    // record.
    IsHaveChallengeLog = true;
    ChallengeLaunchHeight = height;
    AssertAddressIsLeftOrRight = assertIsLeft;
    AssertAmount = amount;
    AssertSatoshi = satoshi != 0 ? fields::SatoshiVariation::Of(satoshi) : fields::SatoshiVariation::Empty();
    AssertBillAutoNumber = billNumber;
}

Channel CreateEmptyChannel() {
    Channel c;
    c.ReuseVersion = 1;
    c.Status = ChannelStatusOpening;
    return c;
}

}  // namespace tevrin::core::stores
