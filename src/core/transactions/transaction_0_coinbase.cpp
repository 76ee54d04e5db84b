/*
 * Implements the block's reward transaction: its wire form with an optional extension, and its
 * effect on balances and supply figures. AppendTo is the single writer behind Serialize,
 * SerializeTo, Hash and Copy, and Parse and Size must keep to the same layout. The extension
 * (nonce and witnesses) is present only when ExtendDataVersion is not 0. The two fee totals never
 * reach the wire, so they must be set before WriteinChainState. Signing and fee-setting calls that
 * make no sense here end in sys::Fatal.
 */
#include "core/transactions/transaction_0_coinbase.hpp"

#include <memory>

#include "core/actions/balance_operations.hpp"
#include "core/interfaces/chain_state.hpp"
#include "core/stores/total_supply.hpp"
#include "core/sys/output.hpp"
#include "core/transactions/sha3.hpp"

namespace tevrin::core::transactions {
namespace {

constexpr uint32_t kFixedSize =
    1 + fields::Bytes21::kSize + fields::TrimString16::kSize + 1;  // bytes,
                                                                   // with the reward's 2-byte head: 41 + n
constexpr uint32_t kExtensionSize = fields::Bytes32::kSize + 1;    // bytes, nonce and witness count
constexpr uint32_t kWitnessSize = 1 + fields::Sign::kSize;         // bytes per witness entry

}  // namespace

sys::Result<uint32_t> Transaction_0_Coinbase::ParseHead(sys::ByteView buf, uint32_t seek) {
    TEVRIN_ASSIGN_OR_RETURN(seek, Address.Parse(buf, seek));
    TEVRIN_ASSIGN_OR_RETURN(seek, Reward.Parse(buf, seek));
    return Message.Parse(buf, seek);
}

sys::Result<uint32_t> Transaction_0_Coinbase::Parse(sys::ByteView buf, uint32_t seek) {
    TEVRIN_ASSIGN_OR_RETURN(seek, ParseHead(buf, seek));
    TEVRIN_ASSIGN_OR_RETURN(seek, ExtendDataVersion.Parse(buf, seek));
    // Cleared before the version test, so that reading a version 0 coinbase into a used object
    // leaves no old nonce or witnesses behind.
    MinerNonce = fields::Bytes32{};
    WitnessCount = 0;
    WitnessSigs.clear();
    Witnesses.clear();
    if (ExtendDataVersion.value == 0) return seek;
    TEVRIN_ASSIGN_OR_RETURN(seek, MinerNonce.Parse(buf, seek));
    TEVRIN_ASSIGN_OR_RETURN(seek, WitnessCount.Parse(buf, seek));
    const uint32_t count = WitnessCount.value;
    // The count is a single byte on the wire, so this reserves at most 255 entries even for a
    // truncated buffer.
    WitnessSigs.reserve(count);
    // The wire holds all the witness bytes first and then all the signatures; the two are not
    // interleaved per witness.
    for (uint32_t i = 0; i < count; ++i) {
        if (seek >= buf.size()) return sys::Error("seek out of buf len.");
        WitnessSigs.push_back(buf[seek++]);
    }
    Witnesses.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        if (seek >= buf.size()) return sys::Error("seek out of buf len.");
        fields::Sign sign;
        TEVRIN_ASSIGN_OR_RETURN(seek, sign.Parse(buf, seek));
        Witnesses.push_back(sign);
    }
    return seek;
}

void Transaction_0_Coinbase::AppendTo(sys::Bytes& out) const {
    out.push_back(kType);
    Address.SerializeTo(out);
    Reward.SerializeTo(out);
    Message.SerializeTo(out);
    ExtendDataVersion.SerializeTo(out);
    if (ExtendDataVersion.value == 0) return;
    MinerNonce.SerializeTo(out);
    WitnessCount.SerializeTo(out);
    const size_t count = WitnessCount.value;
    // WitnessCount, not the list lengths, decides how much is written. With count 3 and one entry
    // in each list, two zero bytes and two empty signatures fill up; entries beyond the count are
    // left out. The output thus agrees with the count that Parse will read.
    for (size_t i = 0; i < count; ++i) out.push_back(i < WitnessSigs.size() ? WitnessSigs[i] : 0);
    for (size_t i = 0; i < count; ++i)
        (i < Witnesses.size() ? Witnesses[i] : fields::Sign{}).SerializeTo(out);
}

sys::Result<sys::Bytes> Transaction_0_Coinbase::Serialize() const {
    sys::Bytes out;
    out.reserve(Size());
    AppendTo(out);
    return out;
}

sys::Error Transaction_0_Coinbase::SerializeTo(sys::Bytes& out) const {
    AppendTo(out);
    return {};
}

uint32_t Transaction_0_Coinbase::Size() const {
    // A reward with a one-byte numeral takes 3 bytes, so version 0 gives 39 + 3 = 42. Any other
    // version without witnesses adds 33 for the nonce and the count, which makes 75.
    uint32_t size = kFixedSize + Reward.Size();
    if (ExtendDataVersion.value != 0) size += kExtensionSize + kWitnessSize * WitnessCount.value;
    return size;
}

fields::Bytes32 Transaction_0_Coinbase::Hash() const {
    sys::Bytes out;
    out.reserve(Size());
    AppendTo(out);
    return Sha3_256(out);
}

interfaces::TransactionPtr Transaction_0_Coinbase::Copy() const {
    sys::Bytes bytes;
    AppendTo(bytes);
    // Only wire fields survive the round trip: the copy has default fee totals, to be set again
    // before it is applied.
    auto copy = std::make_shared<Transaction_0_Coinbase>();
    // Our own bytes always read back.
    if (!copy->Parse(bytes, 1).ok()) sys::Fatal("Transaction_0_Coinbase.Copy: own bytes do not parse");
    return copy;
}

const std::vector<interfaces::ActionPtr>& Transaction_0_Coinbase::GetActions() const {
    // Callers receive a reference, so the empty list is static and outlives the call.
    static const std::vector<interfaces::ActionPtr> kNone;
    return kNone;
}

sys::Result<std::vector<fields::Bytes21>> Transaction_0_Coinbase::RequestSignAddresses(
    std::span<const fields::Bytes21>, bool) const {
    return std::vector<fields::Bytes21>{};
}

uint64_t Transaction_0_Coinbase::FeePurity() const {
    // No value is returned after this call, so the function relies on sys::Fatal not returning.
    sys::Fatal("cannot GetFeePurity for Transaction_0_Coinbase");
}

sys::Error Transaction_0_Coinbase::FillNeedSigns(const interfaces::KeyMap&,
                                                 std::span<const fields::Bytes21>) {
    sys::Fatal("cannot FillNeedSigns for Transaction_0_Coinbase");
}

void Transaction_0_Coinbase::SetFee(const fields::Amount&) {
    sys::Fatal("cannot SetFee for Transaction_0_Coinbase");
}

sys::Result<bool> Transaction_0_Coinbase::VerifyTargetSigns(std::span<const fields::Bytes21>) const {
    sys::Fatal("never call Transaction_0_Coinbase.VerifyTargetSigns");
}

sys::Error Transaction_0_Coinbase::WriteinChainState(interfaces::ChainStateOperation& state) {
    TEVRIN_ASSIGN_OR_RETURN(stores::TotalSupply supply, state.ReadTotalSupply());
    supply.DoAdd(stores::TotalSupply::kBlockReward, Reward.ToMei());
    // The part of the fees that the miner does not receive counts as burned: 10 paid and 6
    // received records 4 as burned and credits the reward plus 6. Equal totals leave the burned
    // figure untouched.
    if (!TotalFeeMinerReceived.Equal(TotalFeeUserPayed)) {
        TEVRIN_ASSIGN_OR_RETURN(const fields::Amount burned, TotalFeeUserPayed.Sub(TotalFeeMinerReceived));
        supply.DoAdd(stores::TotalSupply::kBurnedFee, burned.ToMei());
    }
    // The changed supply is a local copy until this call stores it, so an error in the subtraction
    // above leaves the state unchanged.
    TEVRIN_TRY(state.UpdateSetTotalSupply(supply));
    TEVRIN_ASSIGN_OR_RETURN(const fields::Amount credit, Reward.Add(TotalFeeMinerReceived));
    return actions::DoAddBalanceFromChainState(state, Address, credit);
}

}  // namespace tevrin::core::transactions
