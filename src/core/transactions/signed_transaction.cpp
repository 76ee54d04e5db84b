/*
 * Implements the wire form, hashing, signing and application that the signed transaction types
 * share. AppendNoSign writes the unsigned part, and both the hashes and the full serialisation are
 * built on it, so a change there alters the hashes as well as the wire bytes. Parse reads the same
 * order back, starting behind the type byte. The two hashes are cached under hash_mutex_, but the
 * fields are public and a direct write does not clear the caches; ClearHash or the Fresh methods
 * must follow it.
 */
#include "core/transactions/signed_transaction.hpp"

#include <gmpxx.h>

#include <algorithm>

#include "core/account/signature.hpp"
#include "core/actions/balance_operations.hpp"
#include "core/actions/dispatch.hpp"
#include "core/interfaces/chain_state.hpp"
#include "core/transactions/dispatch.hpp"
#include "core/transactions/fee_purity.hpp"
#include "core/transactions/sha3.hpp"

namespace tevrin::core::transactions {
namespace {

using fields::Bytes21;
using fields::Bytes32;

constexpr uint32_t kMinActionSize = 3;                         // bytes: the kind and at least one body byte
constexpr uint32_t kMinMultisignSize = 2;                      // bytes: the two counts
constexpr uint32_t kCountsSize = 3 * fields::VarUint2::kSize;  // bytes: action, sign and multisign counts

// What the remaining bytes can hold of `count` items of at least `min_size` bytes each.
size_t RoomFor(sys::ByteView buf, uint32_t seek, size_t count, uint32_t min_size) {
    // Limits a reservation by the bytes really left, so a huge count in a short buffer cannot
    // force a large allocation: count 65535 with 30 bytes left and min_size 3 gives 10.
    const size_t left = seek < buf.size() ? buf.size() - seek : 0;
    return std::min(count, left / min_size);
}

}  // namespace

sys::Error SignedTransaction::AppendAction(interfaces::ActionPtr action) {
    // The limit also keeps the count within the uint16_t cast in AppendNoSign.
    if (Actions.size() >= kMaxActions) return sys::Error("Actions too much");
    Actions.push_back(std::move(action));
    ClearHash();
    return {};
}

// On failure, out keeps what was written before and during the failing action. SerializeNoSignEx
// discards it, SerializeTo cuts it off, and ComputeHash hashes it as it stands.
void SignedTransaction::AppendNoSign(sys::Bytes& out, bool with_fee, sys::Error& err) const {
    out.push_back(Type());
    Timestamp.SerializeTo(out);
    MainAddress.SerializeTo(out);
    if (with_fee) Fee.SerializeTo(out);
    fields::VarUint2(static_cast<uint16_t>(Actions.size())).SerializeTo(out);
    for (const interfaces::ActionPtr& action : Actions) {
        err = action->SerializeTo(out);
        if (err) return;
    }
}

sys::Result<sys::Bytes> SignedTransaction::SerializeNoSignEx(bool with_fee) const {
    sys::Bytes out;
    sys::Error err;
    AppendNoSign(out, with_fee, err);
    if (err) return err;
    return out;
}

Bytes32 SignedTransaction::ComputeHash(bool with_fee) const {
    sys::Bytes out;
    out.reserve(Size());
    sys::Error err;
    AppendNoSign(out, with_fee, err);
    return Sha3_256(out);
}

Bytes32 SignedTransaction::Hash() const {
    // The lock is held while computing, so simultaneous first callers compute the hash once and
    // the others wait for it.
    std::lock_guard lock(hash_mutex_);
    if (!hashnofee_) hashnofee_ = ComputeHash(false);
    return *hashnofee_;
}

Bytes32 SignedTransaction::HashWithFee() const {
    std::lock_guard lock(hash_mutex_);
    if (!hashwithfee_) hashwithfee_ = ComputeHash(true);
    return *hashwithfee_;
}

// Ignores the cached value and replaces only this hash; the one with the fee stays as it was.
Bytes32 SignedTransaction::HashFresh() {
    const Bytes32 hash = ComputeHash(false);
    std::lock_guard lock(hash_mutex_);
    hashnofee_ = hash;
    return hash;
}

Bytes32 SignedTransaction::HashWithFeeFresh() {
    const Bytes32 hash = ComputeHash(true);
    std::lock_guard lock(hash_mutex_);
    hashwithfee_ = hash;
    return hash;
}

void SignedTransaction::ClearHash() {
    std::lock_guard lock(hash_mutex_);
    hashwithfee_.reset();
    hashnofee_.reset();
}

void SignedTransaction::SetAddress(const Bytes21& address) {
    MainAddress = address;
    // When the type answers false, a hash cached earlier is still returned after the change.
    if (SettersClearHash()) ClearHash();
}

void SignedTransaction::SetFee(const fields::Amount& fee) {
    Fee = fee;
    if (SettersClearHash()) ClearHash();
}

sys::Result<uint32_t> SignedTransaction::Parse(sys::ByteView buf, uint32_t seek) {
    // Old lists and hashes are dropped first, so an object can be parsed into again. A failure
    // later on leaves it partly filled.
    ClearHash();
    Actions.clear();
    Signs.clear();
    Multisigns.clear();
    TEVRIN_ASSIGN_OR_RETURN(seek, Timestamp.Parse(buf, seek));
    TEVRIN_ASSIGN_OR_RETURN(seek, MainAddress.Parse(buf, seek));
    TEVRIN_ASSIGN_OR_RETURN(seek, Fee.Parse(buf, seek));

    fields::VarUint2 count;
    TEVRIN_ASSIGN_OR_RETURN(seek, count.Parse(buf, seek));
    Actions.reserve(RoomFor(buf, seek, count.value, kMinActionSize));
    for (uint32_t i = 0; i < count.value; ++i) {
        TEVRIN_ASSIGN_OR_RETURN(actions::ParsedAction parsed, actions::ParseAction(buf, seek));
        Actions.push_back(std::move(parsed.action));
        // An action's length is known only once it is parsed, so each one supplies the start of
        // the next.
        seek = parsed.seek;
    }

    TEVRIN_ASSIGN_OR_RETURN(seek, count.Parse(buf, seek));
    Signs.reserve(RoomFor(buf, seek, count.value, fields::Sign::kSize));
    for (uint32_t i = 0; i < count.value; ++i) {
        fields::Sign sign;
        TEVRIN_ASSIGN_OR_RETURN(seek, sign.Parse(buf, seek));
        Signs.push_back(sign);
    }

    TEVRIN_ASSIGN_OR_RETURN(seek, count.Parse(buf, seek));
    Multisigns.reserve(RoomFor(buf, seek, count.value, kMinMultisignSize));
    for (uint32_t i = 0; i < count.value; ++i) {
        fields::Multisign multisign;
        TEVRIN_ASSIGN_OR_RETURN(seek, multisign.Parse(buf, seek));
        Multisigns.push_back(std::move(multisign));
    }
    return seek;
}

sys::Error SignedTransaction::SerializeTo(sys::Bytes& out) const {
    const size_t start = out.size();
    sys::Error err;
    AppendNoSign(out, true, err);
    if (err) {
        // Callers may append to a buffer that already holds data; on failure it gets back its
        // former length.
        out.resize(start);
        return err;
    }
    fields::VarUint2(static_cast<uint16_t>(Signs.size())).SerializeTo(out);
    for (const fields::Sign& sign : Signs) sign.SerializeTo(out);
    fields::VarUint2(static_cast<uint16_t>(Multisigns.size())).SerializeTo(out);
    for (const fields::Multisign& multisign : Multisigns) multisign.SerializeTo(out);
    return {};
}

sys::Result<sys::Bytes> SignedTransaction::Serialize() const {
    sys::Bytes out;
    out.reserve(Size());
    TEVRIN_TRY(SerializeTo(out));
    return out;
}

// Must match SerializeTo field by field: besides sizing buffers, the result is the divisor's basis
// in FeePurity, so a mismatch would shift the fee rate.
uint32_t SignedTransaction::Size() const {
    uint32_t size = 1 + Timestamp.Size() + MainAddress.Size() + Fee.Size() + kCountsSize;
    for (const interfaces::ActionPtr& action : Actions) size += action->Size();
    size += fields::Sign::kSize * static_cast<uint32_t>(Signs.size());
    for (const fields::Multisign& multisign : Multisigns) size += multisign.Size();
    return size;
}

// Goes through the wire bytes, so the copy gets newly parsed actions and empty hash caches.
// Parsing starts at 1 because byte 0 is the type that NewTransactionByType has already used.
interfaces::TransactionPtr SignedTransaction::Copy() const {
    auto bytes = Serialize();
    if (!bytes.ok()) return nullptr;
    auto copy = NewTransactionByType(Type());
    if (!copy.ok() || !(*copy)->Parse(*bytes, 1).ok()) return nullptr;
    return *copy;
}

uint64_t SignedTransaction::FeePurity() const { return CalculateFeePurity(Fee, Size()); }

sys::Error SignedTransaction::WriteinChainState(interfaces::ChainStateOperation& state) {
    TEVRIN_TRY(CheckBeforeApply(state));
    // A negative fee would take coins from the block's reward address and credit the payer.
    if (sgn(Fee.GetValue()) < 0)
        return sys::Error::Format("transaction fee %s cannot be negative", Fee.ToFinString());
    // Actions run in list order and see the state left by those before them. The first error ends
    // the loop, and nothing is rolled back here.
    for (const interfaces::ActionPtr& action : Actions) {
        action->SetBelongTransaction(this);
        TEVRIN_TRY(action->WriteinChainState(state));
    }
    // The fee is taken last, so the main address can pay it from coins that the actions have just
    // brought in.
    return actions::DoSubBalanceFromChainState(state, MainAddress, Fee);
}

SignedTransaction::SignIndex SignedTransaction::IndexSigns() const {
    SignIndex index;
    index.reserve(Signs.size());
    // The pointers refer into Signs, so the index must not be used after that list is changed.
    for (const fields::Sign& sign : Signs) index[sign.GetAddress()] = &sign;
    return index;
}

sys::Error SignedTransaction::SignFor(const interfaces::KeyMap& keys, const Bytes21& address,
                                      const Bytes32& hash, bool replace) {
    const auto key = keys.find(address);
    if (key == keys.end()) return sys::Error::Format("Private Key '%s' necessary", address.ToReadable());
    auto signer = account::SigningKey::Create(key->second.bytes);
    if (!signer.ok()) return sys::Error::Format("Private Key '%s' error", address.ToReadable());
    auto signature = signer->Sign(hash);
    if (!signature.ok()) return sys::Error::Format("Private Key '%s' do sign error", address.ToReadable());
    const fields::Sign sign{signer->PublicKey(), *signature};
    // With signatures A, B and a new one for A's key, replacing gives A', B; appending gives A, B,
    // A', of which IndexSigns picks A'.
    if (replace) {
        for (fields::Sign& existing : Signs) {
            if (existing.PublicKey == sign.PublicKey) {
                existing = sign;
                return {};
            }
        }
    }
    Signs.push_back(sign);
    return {};
}

}  // namespace tevrin::core::transactions
