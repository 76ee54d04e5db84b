// The parallel signature check of a block's transactions gives exactly what the check in block order
// gives, whatever number of threads runs it and wherever the faulty transactions are.
#include "core/blocks/block_signatures.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/transactions/transaction_2_simple.hpp"
#include "support/block_builder.hpp"
#include "support/keys.hpp"

namespace tevrin::core::blocks {
namespace {

using interfaces::TransactionPtr;

constexpr size_t kTransfers = 64;

enum class Fault { kBadSignature, kNoSignature };

struct Case {
    std::string name;
    std::vector<std::pair<size_t, Fault>> faults;  // index in the list (0 is the coinbase)
};

// A coinbase and kTransfers signed transfers from a few senders, with the faults applied.
std::vector<TransactionPtr> Transfers(const Case& c) {
    std::vector<TransactionPtr> list = {testing::MakeCoinbase(testing::TestAddress(0))};
    for (size_t i = 1; i <= kTransfers; ++i) {
        list.push_back(testing::MakeTransfer(testing::TestAccount(static_cast<int>(i % 5) + 1),
                                             testing::TestAddress(0), fields::NewAmountByUnit248(1),
                                             fields::NewAmountByUnit248(static_cast<int64_t>(i))));
    }
    for (const auto& [index, fault] : c.faults) {
        auto& trs = dynamic_cast<transactions::Transaction_2_Simple&>(*list.at(index));
        if (fault == Fault::kBadSignature)
            trs.Signs.at(0).Signature.bytes[10] ^= 0x40;
        else
            trs.Signs.clear();
    }
    return list;
}

// The check as a block does it, one transaction after another.
sys::Result<bool> InOrder(const std::vector<TransactionPtr>& list) {
    for (const TransactionPtr& trs : list) {
        auto verified = trs->VerifyAllNeedSigns();
        if (!verified.ok() || !*verified) return verified;
    }
    return true;
}

std::string Outcome(const sys::Result<bool>& r) {
    if (!r.ok()) return "error: " + r.error().text();
    return *r ? "true" : "false";
}

TEST(BlockSignatures, ParallelCheckGivesTheFirstFailureInBlockOrder) {
    const std::vector<Case> cases = {
        {"all signed", {}},
        {"first transfer bad", {{1, Fault::kBadSignature}}},
        {"last transfer bad", {{kTransfers, Fault::kBadSignature}}},
        {"later missing, earlier bad", {{40, Fault::kNoSignature}, {17, Fault::kBadSignature}}},
        {"earlier missing, later bad", {{9, Fault::kNoSignature}, {10, Fault::kBadSignature}}},
        {"many bad", {{5, Fault::kBadSignature}, {6, Fault::kBadSignature}, {50, Fault::kNoSignature}}},
    };
    for (const size_t threads : {1, 3, 8}) {
        sys::ParallelFor pool(threads);
        for (const Case& c : cases) {
            const auto list = Transfers(c);
            const std::string want = Outcome(InOrder(list));
            if (!c.faults.empty()) {
                EXPECT_NE(want, "true") << c.name;
            }
            for (int repeat = 0; repeat < 5; ++repeat)
                EXPECT_EQ(Outcome(VerifyNeedSignsInParallel(pool, list)), want)
                    << c.name << " on " << threads << " threads";
        }
    }
}

}  // namespace
}  // namespace tevrin::core::blocks
