// The fixture of the older interface's action tests: an action table filled by the query and creation
// groups over the in-memory node (engine with a MemChainState root and a fake store, backend, a
// validating pool whose pending diamond creations the test sets), and helpers that store blocks and
// records. Single test thread.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/fields/amount.hpp"
#include "core/stores/balance.hpp"
#include "core/sys/clock.hpp"
#include "service/deprecated/actions.hpp"
#include "support/block_builder.hpp"
#include "support/keys.hpp"
#include "support/ledger_node.hpp"
#include "support/ledger_test.hpp"

namespace tevrin::service::deprecated {

// Diamond names that only development mode lets onto the chain, and the text a JSON reader gets from a
// reply that carries them: control bytes escaped, each byte of an invalid UTF-8 sequence as U+FFFD.
struct HostileName {
    std::string bytes;  // 6 bytes
    std::string shown;
};
inline const std::vector<HostileName> kHostileNames = {
    {std::string("\x01\x1f\"\\\n\0", 6), std::string("\x01\x1f\"\\\n\0", 6)},
    {"AB\377CD\376", "AB\uFFFDCD\uFFFD"},
    {"\342\202ABCD", "\uFFFD\uFFFDABCD"},  // a sequence cut short
    {"€A<&", "€A<&"},                      // valid UTF-8 stays
};

// The validating pool with a diamond-creation list chosen by the test.
class DiamondListPool : public testing::ValidatingTxPool {
  public:
    using ValidatingTxPool::ValidatingTxPool;
    std::vector<core::interfaces::TransactionPtr> diamond_creates;
    std::vector<int64_t> diamond_limits;  // the counts asked for
    std::vector<core::interfaces::TransactionPtr> GetDiamondCreateTxs(int64_t limit) override {
        diamond_limits.push_back(limit);
        return diamond_creates;
    }
};

class ActionsTest : public ::testing::Test {
  protected:
    ActionsTest() {
        testing::ResetSettings();
        AddLedgerQueryActions(table);
        AddBlockQueryActions(table);
        AddCreationActions(table);
    }
    ~ActionsTest() override {
        core::sys::ClearUnixNowForTests();
        testing::ResetSettings();
    }

    ResultMap Call(const std::string& action, const Params& params = {}) {
        auto it = table.find(action);
        EXPECT_NE(it, table.end()) << "no action " << action;
        return it == table.end() ? ResultMap{} : it->second(ctx, params);
    }
    // The "jsondata" of a reply, parsed; a reply without it or with malformed JSON fails the test.
    nlohmann::json Json(const std::string& action, const Params& params = {}) {
        const ResultMap reply = Call(action, params);
        auto it = reply.find("jsondata");
        if (it == reply.end()) {
            ADD_FAILURE() << action << ": no jsondata, err=" << (reply.count("err") ? reply.at("err") : "");
            return nullptr;
        }
        nlohmann::json parsed = nlohmann::json::parse(it->second, nullptr, false);
        EXPECT_FALSE(parsed.is_discarded()) << action << ": " << it->second;
        return parsed;
    }
    static std::vector<std::string> Keys(const ResultMap& reply) {
        std::vector<std::string> keys;
        for (const auto& [k, v] : reply) keys.push_back(k);
        return keys;
    }

    // Stores a block and makes it the tip.
    void StoreBlock(const core::interfaces::BlockPtr& block) {
        ASSERT_FALSE(chain.store->SaveBlockUniteTransactions(*block));
        ASSERT_FALSE(chain.root->SetLastestBlockHeadAndMeta(block));
    }
    // Stores blocks 1..tip holding only a coinbase to address 9.
    void StoreCoinbaseBlocks(uint64_t tip) {
        for (uint64_t h = 1; h <= tip; ++h) {
            StoreBlock(testing::MakeBlock(h, {testing::MakeCoinbase(testing::TestAddress(9))}, {},
                                          testing::kTestTimestamp + h));
        }
    }
    ApiContext MakeContext() {
        ApiContext context;
        context.backend = &backend;
        context.blockchain = &chain;
        context.txpool = &pool;
        return context;
    }

    void Fund(const core::fields::Bytes21& address, int64_t coins) {
        ASSERT_FALSE(chain.root->BalanceSet(
            address, core::stores::NewBalanceWithAmount(core::fields::NewAmountByUnit248(coins))));
    }

    testing::LedgerBlockChain chain;
    testing::ChainBackend backend{chain};
    DiamondListPool pool{chain};
    ApiContext ctx = MakeContext();
    ActionTable table;
};

}  // namespace tevrin::service::deprecated
