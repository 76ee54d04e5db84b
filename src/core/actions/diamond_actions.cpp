/*
 * Applies three diamond actions to the chain state: recording a mined diamond, moving one diamond
 * and moving a list of them. Creation recomputes the mining attempt from the action's own fields,
 * tests it, and then writes the ownership record, the miner's diamond count, the mined record and
 * the minted total. The transfers rewrite the owner in each diamond's record and then move the
 * same number between the two addresses' counts, because record and count must change together.
 * Writes happen step by step and the first error ends the action, without undoing what was already
 * written. The replaceable attempt function is the one piece of state shared between threads.
 */
#include "core/actions/diamond_actions.hpp"

#include <algorithm>
#include <array>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "core/actions/balance_operations.hpp"
#include "core/fields/empty_hash.hpp"
#include "core/stores/diamond.hpp"
#include "core/stores/diamond_smelt.hpp"
#include "core/stores/total_supply.hpp"
#include "core/sys/checked_cast.hpp"
#include "core/sys/settings.hpp"
#include "vexlo/hashes/sha3_256.hpp"

namespace tevrin::core::actions {
namespace {

using fields::Bytes32;
using interfaces::ChainStateOperation;
using stores::DiamondSmelt;
using stores::TotalSupply;

constexpr std::string_view kGeneLetters = "WTYUIAHXVMEKBSZN";  // a letter's gene digit is its index
constexpr size_t kHashSize = vexlo::kHashSize;                 // bytes
// The name is the tail of the result text: with 16 characters and a 6-letter name it starts at
// character 10.
constexpr size_t kResultNameOffset = vexlo::kDiamondResultSize - vexlo::kDiamondNameSize;  // characters
constexpr size_t kGeneNibbleFirstByte = 20;      // first byte of the gene source whose low half is a digit
constexpr size_t kGeneNibbleCount = 11;          // digits taken from the gene source
// Six name digits and the eleven source digits fill 17 places; the 18th makes the count even, so
// that the digits pack into nine whole bytes.
constexpr size_t kGeneDigitCount = 18;           // hexadecimal digits after the gene's first byte
// An average of 2.25 becomes 3.24999999 and truncates to 3, while exactly 3 becomes 3.99999999 and
// stays 3.
constexpr double kBidPriceRoundUp = 0.99999999;  // whole coins added before the average is truncated

std::mutex attempt_mu;
DiamondAttemptFunction attempt_override;  // guarded by attempt_mu

// Copies the function under the lock but calls the copy outside it, so a slow attempt does not
// block SetDiamondAttemptFunction. A replacement made meanwhile counts from the next attempt on.
vexlo::DiamondAttempt RunAttempt(const Action_4_DiamondCreate& act, sys::ByteView custom_message) {
    DiamondAttemptFunction attempt;
    {
        std::lock_guard lock(attempt_mu);
        attempt = attempt_override;
    }
    if (!attempt) attempt = vexlo::Diamond;
    return attempt(act.Number.value, act.PrevHash.bytes, act.Nonce.bytes, act.Address.bytes, custom_message);
}

// Whole coins: the burned fees spread over the diamonds minted since fee burning began, rounded up,
// kept to 16 bits and never 0.
sys::Result<uint16_t> AverageBidBurnPrice(uint32_t number, const TotalSupply& supply) {
    // Returning here also keeps the divisor below well above zero: the first number to reach it is
    // 40001, which divides by 10001. With 25000 coins burned that gives about 2.4998, hence a
    // price of 3.
    if (number <= kFixedBidPriceUpToNumber) return kFixedBidPrice;
    const double burned = supply.Get(TotalSupply::kBurnedFee);
    const double average = burned / static_cast<double>(number - kBurnFeesAboveNumber) + kBidPriceRoundUp;
    TEVRIN_ASSIGN_OR_RETURN(const uint64_t whole, sys::TruncateToInteger<uint64_t>(average));
    const auto price = static_cast<uint16_t>(whole);  // the low 16 bits
    // An average of 65536 leaves 0 in the low 16 bits and is raised to 1; 65538 leaves 2.
    return price == 0 ? uint16_t{1} : price;
}

}  // namespace

void SetDiamondAttemptFunction(DiamondAttemptFunction attempt) {
    std::lock_guard lock(attempt_mu);
    attempt_override = std::move(attempt);
}

// The gene is 20 hexadecimal digits: two from the last byte of the gene source, six from the name,
// eleven from source bytes 20 to 30, and a closing 0. Up to number 40000 the source is the stuff
// hash itself; above that it is a SHA3-256 digest of more material.
sys::Result<fields::Bytes10> calculateVisualGeneByDiamondStuffHash(const interfaces::Transaction& trs,
                                                                   uint32_t number, sys::ByteView stuff_hash,
                                                                   std::string_view result,
                                                                   sys::ByteView pending_block_hash) {
    // Both lengths are tested for every number, even where the block hash is not used, so callers
    // must always pass 32 bytes. The copies into fixed-size buffers below rely on this.
    if (stuff_hash.size() != kHashSize || pending_block_hash.size() != kHashSize) {
        return sys::Error("stuffhx and peddingblkhash length must 32");
    }
    if (result.size() != vexlo::kDiamondResultSize) return sys::Error("diamondstr length must 16");

    std::array<uint8_t, kHashSize> source;
    std::copy(stuff_hash.begin(), stuff_hash.end(), source.begin());
    // Number 40000 still uses the stuff hash directly, 40001 mixes in the block hash and 41001 is
    // the first to include the fee. The order of the parts determines the digest, so it must not
    // change.
    if (number > kGeneBlockHashAboveNumber) {
        sys::Bytes mixed(2 * kHashSize);
        std::copy(stuff_hash.begin(), stuff_hash.end(), mixed.begin());
        std::copy(pending_block_hash.begin(), pending_block_hash.end(), mixed.begin() + kHashSize);
        if (number > kGeneFeeAboveNumber) trs.GetFee().SerializeTo(mixed);
        vexlo::Sha3_256Digest(mixed.data(), mixed.size(), source.data());
    }

    std::array<uint8_t, kGeneDigitCount> digits{};  // the last one stays 0
    for (size_t i = 0; i < vexlo::kDiamondNameSize; ++i) {
        // The sixteen letters give indexes 0 to 15, which fit one hexadecimal digit. A character
        // outside the alphabet counts as 0, the same as W.
        const size_t at = kGeneLetters.find(result[kResultNameOffset + i]);
        digits[i] = at == std::string_view::npos ? 0 : static_cast<uint8_t>(at);
    }
    for (size_t i = 0; i < kGeneNibbleCount; ++i) {
        // The high half of each byte is ignored. The last byte read is 30, which leaves byte 31
        // for the front of the gene.
        digits[vexlo::kDiamondNameSize + i] = source[kGeneNibbleFirstByte + i] & 0x0f;
    }
    fields::Bytes10 gene;
    gene.bytes[0] = source[kHashSize - 1];
    for (size_t i = 0; i < kGeneDigitCount / 2; ++i) {
        // The earlier digit goes into the high half: a name starting with UE has digits 3 and 10,
        // which pack to 0x3a.
        gene.bytes[1 + i] = static_cast<uint8_t>(digits[2 * i] << 4 | digits[2 * i + 1]);
    }
    return gene;
}

// Judged by the number and not by the field's content, so the attempt is computed over exactly
// what the wire format carries.
sys::Bytes Action_4_DiamondCreate::GetRealCustomMessage() const {
    if (!HasCustomMessage()) return {};
    return CustomMessage.Serialize();
}

// Makes no writes and runs before the first one, so a refused find changes nothing. The tests go
// from the transaction's shape and height, through the link to the last diamond, to the attempt
// itself and finally the uniqueness of the name and the block.
sys::Error Action_4_DiamondCreate::CheckMining(ChainStateOperation& state, const interfaces::Transaction& trs,
                                               uint64_t height, const vexlo::DiamondAttempt& attempt) const {
    const size_t actions = trs.GetActions().size();
    if (actions != 1) {
        return sys::Error::Format("Diamond create tx need only one action but got %d actions.", actions);
    }
    if (height % kDiamondHeightInterval != 0) {
        return sys::Error("{BACKTOPOOL} Diamond must be in block height multiple of 5.");
    }

    TEVRIN_ASSIGN_OR_RETURN(const std::optional<DiamondSmelt> last, state.ReadLastestDiamond());
    if (!last) {
        if (Number.value > 1) {
            return sys::Error("Cannot ReadLastestDiamond() to get last diamond of act.Number > 1.");
        }
    } else {
        // A diamond handed over before its block was submitted has no block hash yet.
        if (last->ContainBlockHash == fields::kEmptyHash)
            return sys::Error("lastdiamond.ContainBlockHash is nil.");
        if (PrevHash != last->ContainBlockHash) {
            return sys::Error::Format("Diamond prev hash must be <%s> but got <%s>.",
                                      last->ContainBlockHash.ToHex(), PrevHash.ToHex());
        }
        // The sum is taken in 64 bits so that it cannot wrap round to a small number.
        const uint64_t next = uint64_t{last->Number.value} + 1;
        if (Number.value != next) {
            return sys::Error::Format("Diamond number must be <%d> but got <%d>.", next, Number.value);
        }
    }

    const auto [name, names_diamond] = vexlo::IsDiamondHashResultString(attempt.result);
    if (!names_diamond) return sys::Error::Format("String <%s> is not diamond.", attempt.result);
    // The name is a result of the attempt; the action's own name field is only a claim that has to
    // agree with it.
    if (name != Diamond.ToText()) {
        return sys::Error::Format("Diamond need <%s> but got <%s>", Diamond.ToText(), name);
    }
    if (!vexlo::CheckDiamondDifficulty(Number.value, attempt.sha3, attempt.hash)) {
        return sys::Error("Diamond difficulty not meet the requirements.");
    }

    TEVRIN_ASSIGN_OR_RETURN(const std::optional<stores::Diamond> existing, state.Diamond(Diamond));
    if (existing) return sys::Error::Format("Diamond <%s> already exist.", Diamond.ToText());
    // WriteinChainState sets this pending record at its end, which is how a second creation in the
    // same block is caught.
    TEVRIN_ASSIGN_OR_RETURN(const std::optional<DiamondSmelt> pending, state.GetPendingSubmitStoreDiamond());
    if (pending) {
        return sys::Error::Format("This block height:%d has already exist diamond:<%s> .", height,
                                  pending->Diamond.ToText());
    }
    return sys::Error();
}

sys::Error Action_4_DiamondCreate::WriteinChainState(ChainStateOperation& state) {
    const interfaces::Transaction& trs = BelongTransaction();
    const uint64_t height = state.GetPendingBlockHeight();
    // Without a pending hash the empty hash is used, which keeps the 32 bytes that the gene
    // calculation demands.
    const Bytes32 pending_hash = state.GetPendingBlockHash().value_or(fields::kEmptyHash);
    const sys::Bytes custom_message = GetRealCustomMessage();
    // Needed even when the checks are skipped, because the gene is built from the attempt's hash
    // and result.
    const vexlo::DiamondAttempt attempt = RunAttempt(*this, custom_message);

    // The development switch lets any find through, so that a local chain can make diamonds at will.
    if (!sys::IsDevelopment()) TEVRIN_TRY(CheckMining(state, trs, height, attempt));

    TEVRIN_TRY(state.DiamondSet(Diamond, stores::NewDiamond(Address)));
    TEVRIN_TRY(DoAddDiamondFromChainState(state, Address, 1));

    TEVRIN_ASSIGN_OR_RETURN(const fields::Bytes10 gene,
                            calculateVisualGeneByDiamondStuffHash(trs, Number.value, attempt.hash,
                                                                  attempt.result, pending_hash.View()));
    DiamondSmelt smelt;
    smelt.Diamond = Diamond;
    smelt.Number = Number;
    smelt.ContainBlockHeight = height;
    // ContainBlockHash stays empty: the chain state fills it in when the block is submitted.
    smelt.PrevContainBlockHash = PrevHash;
    smelt.MinerAddress = Address;
    smelt.Nonce = Nonce;
    smelt.CustomMessage = fields::Bytes32(custom_message);
    smelt.VisualGene = gene;
    TEVRIN_TRY(smelt.ParseApproxFeeOffer(trs.GetFee()));

    TEVRIN_ASSIGN_OR_RETURN(TotalSupply supply, state.ReadTotalSupply());
    // The burned total is taken as stored at this point; this method does not add the
    // transaction's own fee to it first.
    TEVRIN_ASSIGN_OR_RETURN(const uint16_t price, AverageBidBurnPrice(Number.value, supply));
    smelt.AverageBidBurnPrice = price;

    // The next creation is compared with this record, so its fields must be filled in before the
    // two calls that store it.
    TEVRIN_TRY(state.SetLastestDiamond(smelt));
    TEVRIN_TRY(state.SetPendingSubmitStoreDiamond(smelt));

    // Set and not added to: numbers follow one another without gaps when mining is checked, so the
    // newest number is also the count.
    supply.Set(TotalSupply::kMintedDiamond, static_cast<double>(Number.value));
    return state.UpdateSetTotalSupply(supply);
}

// The giver is the main address of the transaction, which is why the action has no field for it.
sys::Error Action_5_DiamondTransfer::WriteinChainState(ChainStateOperation& state) {
    const interfaces::Transaction& trs = BelongTransaction();
    const fields::Bytes21 from = trs.GetAddress();
    if (ToAddress == from) return sys::Error("Cannot transfer to self.");

    const std::string name = Diamond.ToText();
    TEVRIN_ASSIGN_OR_RETURN(std::optional<stores::Diamond> diamond, state.Diamond(Diamond));
    if (!diamond) return sys::Error::Format("Diamond <%s> not exist.", name);
    // A diamond pledged by a lending action has another status and stays locked until its
    // redemption sets it back to normal.
    if (diamond->Status.value != stores::DiamondStatusNormal) {
        return sys::Error::Format("Diamond <%s> has been mortgaged and cannot be transferred.", name);
    }
    if (diamond->Address != from)
        return sys::Error::Format("Diamond <%s> not belong to belong_trs address.", name);

    diamond->Address = ToAddress;
    TEVRIN_TRY(state.DiamondSet(Diamond, *diamond));
    return DoSimpleDiamondTransferFromChainState(state, from, ToAddress, 1);
}

sys::Error Action_6_OutfeeQuantityDiamondTransfer::WriteinChainState(ChainStateOperation& state) {
    BelongTransaction();
    const uint32_t count = DiamondList.Count.value;
    // The count is used for the balance move at the end, so it must agree with the number of names
    // that are actually walked.
    if (count == 0 || count != DiamondList.Diamonds.size()) return sys::Error("Diamonds quantity error");
    if (count > fields::kDiamondListMax) return sys::Error("Diamonds quantity cannot over 200");
    if (FromAddress == ToAddress) return sys::Error("Cannot transfer to self.");

    // One by one, so that a name listed twice fails at its second occurrence: the first moved it.
    for (const fields::Bytes6& name_bytes : DiamondList.Diamonds) {
        const std::string name = name_bytes.ToText();
        TEVRIN_ASSIGN_OR_RETURN(std::optional<stores::Diamond> diamond, state.Diamond(name_bytes));
        if (!diamond) return sys::Error::Format("Quantity Diamond <%s> not exist.", name);
        if (diamond->Status.value != stores::DiamondStatusNormal) {
            return sys::Error::Format("Diamond <%s> has been mortgaged and cannot be transferred.", name);
        }
        if (diamond->Address != FromAddress) {
            return sys::Error::Format("Diamond <%s> not belong to address '%s'", name,
                                      FromAddress.ToReadable());
        }
        diamond->Address = ToAddress;
        TEVRIN_TRY(state.DiamondSet(name_bytes, *diamond));
    }
    // The counts move once for the whole list: three names mean three record writes and a single
    // move of 3.
    return DoSimpleDiamondTransferFromChainState(state, FromAddress, ToAddress, count);
}

}  // namespace tevrin::core::actions
