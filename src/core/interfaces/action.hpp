// The interface of the 28 action kinds carried inside ordinary transactions.
// Actions are owned by their transaction; an action is used by one task at a time.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/fields/bytes_n.hpp"
#include "core/sys/bytes.hpp"
#include "core/sys/error.hpp"

namespace tevrin::core::interfaces {

class ChainStateOperation;
class Transaction;

class Action {
public:
    virtual ~Action() = default;

    // Never called by the system.
    virtual std::map<std::string, std::string> Describe() const { return {}; }
    // True when a type-2 transaction carrying this action pays its miner only a tenth of the fee.
    virtual bool IsBurning90PersentTxFees() const = 0;
    virtual uint16_t Kind() const = 0;
    // Reads the body; seek points just behind the 2-byte kind. Gives the seek behind the action.
    [[nodiscard]] virtual sys::Result<uint32_t> Parse(sys::ByteView buf, uint32_t seek) = 0;
    // Never called by the system.
    [[nodiscard]] virtual sys::Error RecoverChainState(ChainStateOperation&) { return sys::Error("never called"); }
    // Addresses, besides the transaction's main address, whose signatures this action needs.
    virtual std::vector<fields::Bytes21> RequestSignAddresses() const = 0;
    // The 2-byte big-endian kind followed by the body.
    [[nodiscard]] virtual sys::Result<sys::Bytes> Serialize() const = 0;
    // Appends the serialised form; fails only where a field cannot be written.
    [[nodiscard]] virtual sys::Error SerializeTo(sys::Bytes& out) const = 0;
    // The carrying transaction (not owned); set right before each WriteinChainState.
    virtual void SetBelongTransaction(const Transaction* trs) = 0;
    // Length of the serialised form, kind included.
    virtual uint32_t Size() const = 0;
    // Checks the rule against the state and applies the ledger writes; the caller drops the state on error.
    [[nodiscard]] virtual sys::Error WriteinChainState(ChainStateOperation& state) = 0;
};

using ActionPtr = std::unique_ptr<Action>;

}  // namespace tevrin::core::interfaces
