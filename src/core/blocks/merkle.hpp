// The merkle root over a block's transactions (leaves: each transaction's HashWithFee) and the path of
// the coinbase leaf, with which miners recompute the root after changing only the coinbase. Pure
// functions, any thread.
#pragma once

#include <vector>

#include "core/fields/bytes_n.hpp"
#include "core/interfaces/transaction.hpp"

namespace tevrin::core::blocks {

// 32 zero bytes for no transactions; a lone transaction's leaf is the root. Each level pairs
// neighbours, an odd last entry with itself.
fields::Bytes32 CalculateMrklRoot(const std::vector<interfaces::TransactionPtr>& transactions);
fields::Bytes32 CalculateMrklRootByHashes(std::vector<fields::Bytes32> leaves);

// The siblings along the path of leaf 0, bottom up. An empty list stops the program (a caller's fault).
std::vector<fields::Bytes32> PickMrklListForCoinbaseTxModify(
    const std::vector<interfaces::TransactionPtr>& transactions);

// The root from the coinbase's leaf and its path.
fields::Bytes32 CalculateMrklRootByCoinbaseTxModify(const fields::Bytes32& coinbase_hash,
                                                    const std::vector<fields::Bytes32>& siblings);

}  // namespace tevrin::core::blocks
