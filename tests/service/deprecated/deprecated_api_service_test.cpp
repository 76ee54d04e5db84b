// Configuration, the start checks and the listener that cannot be bound.
#include "service/deprecated/deprecated_api_service.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/sys/config.hpp"
#include "support/ledger_node.hpp"

namespace tevrin::service::deprecated {
namespace {

TEST(DeprecatedStartTest, PortKey) {
    struct Case {
        const char* ini;
        int64_t port;
    };
    // An unreadable port gives 0, just like a missing one, but a negative number is passed on
    // unchanged: "x" becomes 0 and "-2" stays -2.
    const std::vector<Case> cases = {
        {"", 0},
        {"[service]\ndeprecated_http_port = 3338\n", 3338},
        {"[service]\ndeprecated_http_port = x\n", 0},
        {"[service]\ndeprecated_http_port = -2\n", -2},
        {"[service]\nrpc_listen_port = 3338\n", 0},
        {"deprecated_http_port = 3338\n", 0},  // only the section's key counts
    };
    for (const Case& c : cases) {
        auto document = core::sys::IniDocument::Parse(c.ini);
        ASSERT_TRUE(document.ok()) << c.ini;
        EXPECT_EQ(NewDeprecatedApiServiceConfig(core::sys::Inicnf(*document)).HttpListenPort, c.port)
            << c.ini;
    }
}

// Leaves out one dependency at a time. Start reports it as an error to the caller, unlike the
// failed bind in the next test, which ends the process.
TEST(DeprecatedStartTest, StartNeedsTheEngineAndThePool) {
    testing::LedgerBlockChain chain;
    testing::ChainBackend backend(chain);
    testing::ValidatingTxPool pool(chain);
    EXPECT_EQ(DeprecatedApiService({}, &backend, nullptr, &pool).Start().text(),
              "api.blockchain not be set.");
    EXPECT_EQ(DeprecatedApiService({}, &backend, &chain, nullptr).Start().text(), "api.txpool not be set.");
}

TEST(DeprecatedStartDeathTest, APortThatCannotBeBoundPrintsOnlyTheFatalLineBeforeStartReturns) {
    // This style runs the test program anew for the child process instead of only forking, which
    // matters because the first service already has threads running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    testing::LedgerBlockChain chain;
    testing::ChainBackend backend(chain);
    testing::ValidatingTxPool pool(chain);
    DeprecatedApiService holder({}, &backend, &chain, &pool);
    // Port 0 lets the system choose a free port, and Serve returns the one it got. The holder
    // keeps it occupied for the second service.
    auto taken = holder.Serve("", 0);
    ASSERT_TRUE(taken.ok()) << taken.error().text();
    // The pattern is anchored at both ends, so any further output, such as a listen line or "Start
    // returned", fails the match. It accepts any port number, because the child repeats the test
    // from its beginning and may be given another port.
    EXPECT_EXIT(
        {
            DeprecatedApiServiceConfig config;
            config.HttpListenPort = *taken;
            DeprecatedApiService second(config, &backend, &chain, &pool);
            // Standard output joins the error output, so that a listen line would show in it too.
            std::fflush(stdout);
            ::dup2(STDERR_FILENO, STDOUT_FILENO);
            (void)second.Start();
            std::fprintf(stderr, "Start returned\n");
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(1),
        "^[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} ListenAndServe Error: listen tcp :[0-9]+: "
        "bind: address already in use\n$");
}

}  // namespace
}  // namespace tevrin::service::deprecated
