// Configuration, the start checks and the listener that cannot be bound.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/sys/config.hpp"
#include "service/rpc/rpc_fixture.hpp"

namespace tevrin::service::rpc {
namespace {

// A missing key, a value that is not a number and a key outside [service] all give 0, whereas -1
// comes through unchanged: NewRpcConfig does not clamp a negative port.
TEST(RpcStartTest, PortKey) {
    struct Case {
        const char* ini;
        int64_t port;
    };
    const std::vector<Case> cases = {
        {"", 0},
        {"[service]\nenable = true\n", 0},
        {"[service]\nrpc_listen_port = 8083\n", 8083},
        {"[service]\nrpc_listen_port = port\n", 0},
        {"[service]\nrpc_listen_port = -1\n", -1},
        {"rpc_listen_port = 8083\n", 0},  // only the section's key counts
    };
    for (const Case& c : cases) {
        auto document = core::sys::IniDocument::Parse(c.ini);
        ASSERT_TRUE(document.ok()) << c.ini;
        EXPECT_EQ(NewRpcConfig(core::sys::Inicnf(*document)).HttpListenPort, c.port) << c.ini;
    }
}

// One pointer is null in each call, so the error text has to name exactly the dependency that is
// missing.
TEST(RpcStartTest, StartNeedsTheBackendAndThePool) {
    testing::LedgerBlockChain chain;
    testing::ChainBackend backend(chain);
    testing::ValidatingTxPool pool(chain);
    EXPECT_EQ(RpcService(RpcConfig{}, nullptr, &pool).Start().text(), "api.backend not be set.");
    EXPECT_EQ(RpcService(RpcConfig{}, &backend, nullptr).Start().text(), "api.txpool not be set.");
}

TEST(RpcStartDeathTest, APortThatCannotBeBoundPrintsOnlyTheFatalLineBeforeStartReturns) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    testing::LedgerBlockChain chain;
    testing::ChainBackend backend(chain);
    testing::ValidatingTxPool pool(chain);
    RpcService holder(RpcConfig{}, &backend, &pool);
    auto taken = holder.Serve("", 0);
    ASSERT_TRUE(taken.ok()) << taken.error().text();
    EXPECT_EXIT(
        {
            RpcService second(RpcConfig{static_cast<int64_t>(*taken)}, &backend, &pool);
            // Standard output joins the error output, so that a listen line would show in it too.
            std::fflush(stdout);
            ::dup2(STDERR_FILENO, STDOUT_FILENO);
            (void)second.Start();
            std::fprintf(stderr, "Start returned\n");
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(1),
        // The child runs this test again from the start, so its port is its own holder's.
        "^[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} ListenAndServe Error: listen tcp :[0-9]+: "
        "bind: "
        "address already in use\n$");
}

}  // namespace
}  // namespace tevrin::service::rpc
