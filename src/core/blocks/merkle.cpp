/*
 * Hashes the leaves pairwise, level by level, until one root is left. For mining, the neighbours
 * met on the way up from leaf 0 are collected once; folding a new coinbase hash with them then
 * gives the same root as a full calculation, as long as the other transactions stay unchanged.
 */
#include "core/blocks/merkle.hpp"

#include "core/fields/empty_hash.hpp"
#include "core/sys/output.hpp"
#include "core/transactions/sha3.hpp"

namespace tevrin::core::blocks {
namespace {

std::vector<fields::Bytes32> Leaves(const std::vector<interfaces::TransactionPtr>& transactions) {
    std::vector<fields::Bytes32> leaves;
    leaves.reserve(transactions.size());
    for (const interfaces::TransactionPtr& trs : transactions) leaves.push_back(trs->HashWithFee());
    return leaves;
}

// Replaces `level` (more than one entry) by the next one up, in place.
void NextLevel(std::vector<fields::Bytes32>& level) {
    // Rounds up, so 5 entries become 3. Writing in place works because entry i is written only
    // after entries 2i and 2i + 1 were read, and later pairs lie further on.
    const size_t count = (level.size() + 1) / 2;
    for (size_t i = 0; i < count; ++i) {
        const fields::Bytes32& left = level[2 * i];
        const fields::Bytes32& right = 2 * i + 1 < level.size() ? level[2 * i + 1] : left;
        level[i] = transactions::Sha3_256Pair(left, right);
    }
    level.resize(count);
}

}  // namespace

fields::Bytes32 CalculateMrklRootByHashes(std::vector<fields::Bytes32> level) {
    if (level.empty()) return fields::kEmptyHash;
    while (level.size() > 1) NextLevel(level);
    return level[0];
}

fields::Bytes32 CalculateMrklRoot(const std::vector<interfaces::TransactionPtr>& transactions) {
    return CalculateMrklRootByHashes(Leaves(transactions));
}

std::vector<fields::Bytes32> PickMrklListForCoinbaseTxModify(
    const std::vector<interfaces::TransactionPtr>& transactions) {
    if (transactions.empty()) sys::Fatal("len(transactions) must not be empty");
    std::vector<fields::Bytes32> level = Leaves(transactions);
    std::vector<fields::Bytes32> siblings;
    while (level.size() > 1) {
        // Leaf 0 and its ancestors stay at index 0, so the partner is at index 1 on each level.
        // Five transactions give levels of 5, 3 and 2 entries, hence three siblings.
        siblings.push_back(level[1]);
        NextLevel(level);
    }
    return siblings;
}

fields::Bytes32 CalculateMrklRootByCoinbaseTxModify(const fields::Bytes32& coinbase_hash,
                                                    const std::vector<fields::Bytes32>& siblings) {
    fields::Bytes32 hash = coinbase_hash;
    // The running hash is always the left half, as in NextLevel; swapping the two would give
    // another root.
    for (const fields::Bytes32& sibling : siblings) hash = transactions::Sha3_256Pair(hash, sibling);
    return hash;
}

}  // namespace tevrin::core::blocks
