// The fixture of the older HTTP interface's tests: a DeprecatedApiService listening on 127.0.0.1 over the
// fake node (engine with an in-memory state and store, backend, validating pool) with a clock the test
// sets, blocks of chosen difficulty and timestamp written straight into the store, and request helpers.
// The service's handlers run on its server threads; the test changes the state only between requests.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/blocks/block_v1.hpp"
#include "core/blocks/parse_block.hpp"
#include "core/sys/settings.hpp"
#include "service/deprecated/deprecated_api_service.hpp"
#include "support/block_builder.hpp"
#include "support/http_test_client.hpp"
#include "support/keys.hpp"
#include "support/ledger_node.hpp"
#include "support/ledger_test.hpp"

namespace tevrin::service::deprecated {

// The fake engine with the engine's rule for the timestamp that opens a retarget period: the genesis
// time within the first period, else the stored head at the period's first height.
class TimedChain : public testing::LedgerBlockChain {
  public:
    static constexpr uint64_t kGenesisTime = testing::kTestTimestamp - 1000;  // Unix seconds

    core::sys::Result<uint64_t> ReadPrev288BlockTimestamp(uint64_t height) override {
        const uint64_t interval = core::sys::RetargetInterval();
        if (height <= interval) return kGenesisTime;
        TEVRIN_ASSIGN_OR_RETURN(const core::sys::Bytes head,
                                store->ReadBlockHeadBytesByHeight(interval * ((height - 1) / interval)));
        TEVRIN_ASSIGN_OR_RETURN(const core::blocks::ParsedBlock parsed,
                                core::blocks::ParseBlockHead(head, 0));
        return parsed.first->GetTimestamp();
    }
};

class DeprecatedTest : public ::testing::Test {
  protected:
    DeprecatedTest() { testing::ResetSettings(); }
    ~DeprecatedTest() override { testing::ResetSettings(); }

    void SetUp() override { StartService({}); }
    void TearDown() override { service.reset(); }

    void StartService(const server::HttpLimits& limits, core::interfaces::TxPool* txpool = nullptr,
                      core::interfaces::Backend* other_backend = nullptr) {
        service.reset();
        DeprecatedApiServiceConfig config;
        config.Now = [clock = clock] { return clock->load(); };
        service = std::make_unique<DeprecatedApiService>(
            std::move(config), other_backend ? other_backend : &backend, &chain, txpool ? txpool : &pool);
        core::sys::Result<uint16_t> bound = service->Serve("127.0.0.1", 0, limits);
        ASSERT_TRUE(bound.ok()) << bound.error().text();
        port = *bound;
    }

    // One block per height from the tip + 1 to `top`, coinbase only, with the difficulty and timestamp
    // the functions give; the last becomes the tip.
    void Build(uint64_t top, const std::function<uint32_t(uint64_t)>& difficulty,
               const std::function<uint64_t(uint64_t)>& timestamp) {
        for (uint64_t h = tip_height + 1; h <= top; ++h) {
            auto block =
                testing::MakeBlock(h, {testing::MakeCoinbase(testing::TestAddress(9))}, {}, timestamp(h));
            block->SetDifficulty(difficulty(h));
            auto bytes = block->Serialize();
            ASSERT_TRUE(bytes.ok());
            // A made-up hash per height spares the proof-of-work hash of every block.
            core::fields::Bytes32 hash;
            for (int i = 0; i < 8; ++i) hash.bytes[i] = static_cast<uint8_t>(h >> (8 * i));
            hash.bytes[31] = 0xAB;
            chain.store->PutBlockBytes(h, hash, std::move(*bytes));
            tip = block;
        }
        tip_height = top;
        ASSERT_FALSE(chain.root->SetLastestBlockHeadAndMeta(tip));
    }

    testing::HttpReply Get(const std::string& target) {
        auto reply = testing::HttpGet(port, target);
        EXPECT_TRUE(reply.ok()) << target << ": " << reply.error().text();
        return reply.ok() ? *reply : testing::HttpReply();
    }
    testing::HttpReply Post(const std::string& target, std::string_view body, std::string_view type = "") {
        auto reply = testing::HttpPost(port, target, body, type);
        EXPECT_TRUE(reply.ok()) << target << ": " << reply.error().text();
        return reply.ok() ? *reply : testing::HttpReply();
    }

    std::shared_ptr<std::atomic<int64_t>> clock = std::make_shared<std::atomic<int64_t>>(1700000000);
    TimedChain chain;
    testing::ChainBackend backend{chain};
    testing::ValidatingTxPool pool{chain};
    std::unique_ptr<DeprecatedApiService> service;
    uint16_t port = 0;
    uint64_t tip_height = 0;
    core::interfaces::BlockPtr tip;
};

}  // namespace tevrin::service::deprecated
