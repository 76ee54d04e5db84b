// The fixture of the newer HTTP interface's tests: an RpcService listening on 127.0.0.1 over the fake
// node (engine with an in-memory state and store, backend, validating pool), with request helpers.
// The service's handlers run on its server threads; the test changes the state only between requests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "core/fields/amount.hpp"
#include "core/stores/balance.hpp"
#include "service/rpc/rpc_service.hpp"
#include "support/block_builder.hpp"
#include "support/http_test_client.hpp"
#include "support/keys.hpp"
#include "support/ledger_node.hpp"
#include "support/ledger_test.hpp"

namespace tevrin::service::rpc {

// Percent-encodes everything but letters, digits and "-._~", for query values.
inline std::string Q(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

class RpcTest : public ::testing::Test {
  protected:
    RpcTest() { testing::ResetSettings(); }
    ~RpcTest() override { testing::ResetSettings(); }

    void SetUp() override {
        SetTip(10);
        StartService({});
    }
    void TearDown() override { service.reset(); }

    void StartService(const server::HttpLimits& limits) {
        service = std::make_unique<RpcService>(RpcConfig{}, &backend, &pool);
        core::sys::Result<uint16_t> bound = service->Serve("127.0.0.1", 0, limits);
        ASSERT_TRUE(bound.ok()) << bound.error().text();
        port = *bound;
    }

    void SetTip(uint64_t height) {
        ASSERT_FALSE(chain.root->SetLastestBlockHeadAndMeta(
            testing::MakeBlock(height, {testing::MakeCoinbase(testing::TestAddress(9))})));
    }
    void Fund(const core::fields::Bytes21& address, int64_t coins) {
        ASSERT_FALSE(chain.root->BalanceSet(
            address, core::stores::NewBalanceWithAmount(core::fields::NewAmountByUnit248(coins))));
    }

    testing::HttpReply Get(const std::string& target) {
        auto reply = testing::HttpGet(port, target);
        EXPECT_TRUE(reply.ok()) << target << ": " << reply.error().text();
        return reply.ok() ? *reply : testing::HttpReply();
    }
    testing::HttpReply Post(const std::string& target, std::string_view body,
                            std::string_view content_type = "") {
        auto reply = testing::HttpPost(port, target, body, content_type);
        EXPECT_TRUE(reply.ok()) << target << ": " << reply.error().text();
        return reply.ok() ? *reply : testing::HttpReply();
    }
    // The reply of a GET, parsed; an unparsable body fails the test.
    nlohmann::json GetJson(const std::string& target) { return Parse(Get(target), target); }
    nlohmann::json Parse(const testing::HttpReply& reply, const std::string& what) {
        EXPECT_EQ(reply.status, 200) << what;
        nlohmann::json parsed = nlohmann::json::parse(reply.body, nullptr, false);
        EXPECT_FALSE(parsed.is_discarded()) << what << ": " << reply.body;
        return parsed;
    }
    // The message of a reply that must be an error; a success fails the test.
    std::string ErrorOf(const std::string& target) {
        const nlohmann::json reply = GetJson(target);
        EXPECT_EQ(reply.value("ret", -1), 1) << target << ": " << reply.dump();
        return reply.value("errmsg", std::string("(no errmsg)"));
    }

    testing::LedgerBlockChain chain;
    testing::ChainBackend backend{chain};
    testing::ValidatingTxPool pool{chain};
    std::unique_ptr<RpcService> service;
    uint16_t port = 0;
};

}  // namespace tevrin::service::rpc
