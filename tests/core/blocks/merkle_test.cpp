// The merkle root over transactions' HashWithFee and the coinbase path that miners recompute it from.
#include "core/blocks/merkle.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/fields/empty_hash.hpp"
#include "core/transactions/sha3.hpp"
#include "core/transactions/transaction_0_coinbase.hpp"
#include "core/transactions/transaction_2_simple.hpp"
#include "support/keys.hpp"

namespace tevrin::core::blocks {
namespace {

using fields::Bytes32;
using transactions::Sha3_256Pair;

interfaces::TransactionPtr Coinbase(int64_t coins) {
    auto cb = std::make_shared<transactions::Transaction_0_Coinbase>();
    cb->Address = testing::TestAddress(0);
    cb->Reward = fields::NewAmountByUnit248(coins);
    return cb;
}

// The coinbase, then ordinary transactions whose two hashes differ (they carry a fee).
std::vector<interfaces::TransactionPtr> Transactions(size_t count) {
    std::vector<interfaces::TransactionPtr> list = {Coinbase(1)};
    for (size_t i = 1; i < count; ++i) {
        auto trs =
            *transactions::NewEmptyTransaction_2_Simple(testing::TestAddress(1).View(), 1549250800 + i);
        trs->SetFee(fields::NewAmountByUnit248(1));
        list.push_back(trs);
    }
    return list;
}

TEST(Merkle, RootAndCoinbasePath) {
    EXPECT_EQ(CalculateMrklRoot({}), fields::kEmptyHash);

    const auto one = Transactions(1);
    EXPECT_EQ(CalculateMrklRoot(one), one[0]->HashWithFee());
    EXPECT_TRUE(PickMrklListForCoinbaseTxModify(one).empty());

    const auto three = Transactions(3);
    ASSERT_NE(three[1]->Hash(), three[1]->HashWithFee());
    const Bytes32 h0 = three[0]->HashWithFee(), h1 = three[1]->HashWithFee(), h2 = three[2]->HashWithFee();
    const Bytes32 root = Sha3_256Pair(Sha3_256Pair(h0, h1), Sha3_256Pair(h2, h2));
    EXPECT_EQ(CalculateMrklRoot(three), root);
    const std::vector<Bytes32> path = PickMrklListForCoinbaseTxModify(three);
    EXPECT_EQ(path, (std::vector<Bytes32>{h1, Sha3_256Pair(h2, h2)}));
    EXPECT_EQ(CalculateMrklRootByCoinbaseTxModify(h0, path), root);

    // Every list size: a changed coinbase and the old path give the root of the changed list.
    for (size_t n = 1; n <= 9; ++n) {
        auto list = Transactions(n);
        const auto siblings = PickMrklListForCoinbaseTxModify(list);
        list[0] = Coinbase(5);
        EXPECT_EQ(CalculateMrklRootByCoinbaseTxModify(list[0]->HashWithFee(), siblings),
                  CalculateMrklRoot(list))
            << n;
    }
}

}  // namespace
}  // namespace tevrin::core::blocks
