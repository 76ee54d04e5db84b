// The interface of the transaction types: 0 coinbase, 1 withdrawn (old blocks only), 2 ordinary.
// A transaction is built or parsed by one task, then only read; its hash caches are safe to fill from
// several readers at once.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <unordered_map>
#include <vector>

#include "core/fields/amount.hpp"
#include "core/fields/bytes_n.hpp"
#include "core/fields/sign.hpp"
#include "core/fields/trim_string.hpp"
#include "core/interfaces/action.hpp"
#include "core/sys/bytes.hpp"
#include "core/sys/error.hpp"

namespace tevrin::core::interfaces {

class ChainStateOperation;
class Transaction;
using TransactionPtr = std::shared_ptr<Transaction>;

// The private key (32 bytes) that signs for each address.
using KeyMap = std::unordered_map<fields::Bytes21, fields::Bytes32>;

class Transaction {
public:
    virtual ~Transaction() = default;

    virtual void CleanSigns() {}  // never called
    // Drops the cached hashes.
    virtual void ClearHash() = 0;
    // An independent copy made by serialising and parsing again.
    virtual TransactionPtr Copy() const = 0;
    // Fee per size unit, the order of pending transactions.
    virtual uint64_t FeePurity() const = 0;
    // Signs, with the given keys, for every address that must sign.
    [[nodiscard]] virtual sys::Error FillNeedSigns(const KeyMap& keys, std::span<const fields::Bytes21> extra) = 0;
    virtual const std::vector<ActionPtr>& GetActions() const = 0;
    // The main (paying or rewarded) address.
    virtual fields::Bytes21 GetAddress() const = 0;
    // The fee the main address pays (coinbase: the fees of the block).
    virtual fields::Amount GetFee() const = 0;
    // The part of the fee that the miner receives.
    virtual fields::Amount GetFeeOfMinerRealReceived() const = 0;
    // The coinbase message; empty for other types.
    virtual fields::TrimString16 GetMessage() const = 0;
    virtual std::vector<fields::Sign> GetSigns() const { return {}; }  // never called
    // Creation time in Unix seconds.
    virtual uint64_t GetTimestamp() const = 0;
    // The identifier (without the fee for types 1 and 2); cached.
    virtual fields::Bytes32 Hash() const = 0;
    // The hash over the fee too: the merkle leaf and the peers' knowledge key; cached.
    virtual fields::Bytes32 HashWithFee() const = 0;
    // Reads the transaction; seek points just behind the type byte.
    [[nodiscard]] virtual sys::Result<uint32_t> Parse(sys::ByteView buf, uint32_t seek) = 0;
    // The addresses that must sign.
    [[nodiscard]] virtual sys::Result<std::vector<fields::Bytes21>> RequestSignAddresses(
        std::span<const fields::Bytes21> extra, bool exclude_main) const = 0;
    // Type byte, body and signatures.
    [[nodiscard]] virtual sys::Result<sys::Bytes> Serialize() const = 0;
    [[nodiscard]] virtual sys::Error SerializeTo(sys::Bytes& out) const = 0;
    virtual void SetAddress(const fields::Bytes21& address) = 0;
    virtual void SetFee(const fields::Amount& fee) = 0;
    // Replaces the coinbase message; no effect for other types.
    virtual void SetMessage(const fields::TrimString16& message) = 0;
    virtual void SetSigns(std::vector<fields::Sign>) {}  // never called
    // Length of the serialised form, type byte included.
    virtual uint32_t Size() const = 0;
    virtual uint8_t Type() const = 0;
    // Checks every signature the transaction needs: true, or false with the first failure.
    [[nodiscard]] virtual sys::Result<bool> VerifyAllNeedSigns() const = 0;
    // Checks the signatures of the given addresses only. False without an error is also a failure.
    [[nodiscard]] virtual sys::Result<bool> VerifyTargetSigns(std::span<const fields::Bytes21> addresses) const = 0;
    // Applies the transaction; the caller drops the state on error.
    [[nodiscard]] virtual sys::Error WriteinChainState(ChainStateOperation& state) = 0;
};

}  // namespace tevrin::core::interfaces
