/*
 * Turns a type byte into an empty transaction object and lets that object read the rest of its own
 * bytes. ParseTransaction hands back the position it reached, so a caller can read several
 * transactions in a row.
 */
#include "core/transactions/dispatch.hpp"

#include <memory>

#include "core/transactions/transaction_0_coinbase.hpp"
#include "core/transactions/transaction_1_do_not_use_with_bug.hpp"
#include "core/transactions/transaction_2_simple.hpp"

namespace tevrin::core::transactions {

sys::Result<interfaces::TransactionPtr> NewTransactionByType(uint8_t type) {
    switch (type) {
        case Transaction_0_Coinbase::kType:
            return interfaces::TransactionPtr(std::make_shared<Transaction_0_Coinbase>());
        case Transaction_1_DO_NOT_USE_WITH_BUG::kType:
            return interfaces::TransactionPtr(std::make_shared<Transaction_1_DO_NOT_USE_WITH_BUG>());
        case Transaction_2_Simple::kType:
            return interfaces::TransactionPtr(std::make_shared<Transaction_2_Simple>());
        default:
            return sys::Error::Format("Cannot find Transaction type of %d", static_cast<int>(type));
    }
}

sys::Result<std::pair<interfaces::TransactionPtr, uint32_t>> ParseTransaction(sys::ByteView buf,
                                                                              uint32_t seek) {
    // This check must come before buf[seek] is read; an empty buffer fails here for any seek.
    if (seek >= buf.size()) return sys::Error("buf length over range");
    TEVRIN_ASSIGN_OR_RETURN(interfaces::TransactionPtr trs, NewTransactionByType(buf[seek]));
    // The type byte is already consumed: with seek 0, buf[0] picks the class and Parse starts at
    // 1.
    TEVRIN_ASSIGN_OR_RETURN(const uint32_t next, trs->Parse(buf, seek + 1));
    return std::make_pair(std::move(trs), next);
}

}  // namespace tevrin::core::transactions
