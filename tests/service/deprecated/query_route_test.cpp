// The "/query" dispatch: a test table served by the real server core, and the service's own table.
#include "service/deprecated/query_route.hpp"

#include <gtest/gtest.h>

#include "service/deprecated/deprecated_fixture.hpp"
#include "service/server/http_server.hpp"
#include "support/http_test_client.hpp"

namespace tevrin::service::deprecated {
namespace {

// A server whose "/query" dispatches into a table of test actions.
class QueryRouteTest : public ::testing::Test {
  protected:
    // The route is registered before the server starts listening, so no request can arrive without
    // a handler. A fatal failure here makes the framework skip the test body.
    void SetUp() override {
        // Echoes every parameter it was given, so the test sees the parameter map.
        table["echo"] = [](const ApiContext&, const Params& p) { return ResultMap(p.begin(), p.end()); };
        // This name is reachable only by joining the two action values "lastblock" and "x", so a
        // hit proves the concatenation.
        table["lastblockx"] = [](const ApiContext&, const Params&) {
            return ResultMap{{"hit", "lastblockx"}};
        };
        // The two values hold what the encoder must rewrite: the characters <, > and &, a byte
        // that is not valid UTF-8, and a control character.
        table["escaped"] = [](const ApiContext&, const Params&) {
            return ResultMap{{"err", "<b>a & b</b>"},
                             {"bad", std::string("x\xff"
                                                 "y\x01")}};
        };
        // The "jsondata" text is deliberately not valid JSON, so any attempt to parse or encode it
        // again would show in the reply. The "err" entry beside it must vanish.
        table["raw"] = [](const ApiContext&, const Params&) {
            return ResultMap{{"jsondata", "{\"z\": 1, <not json>"}, {"err", "ignored"}};
        };
        http.Handle("/query", [this](const server::Request& req, server::Response& w) {
            routeQueryRequest(table, ctx, parseRequestQuery(req), w);
        });
        // Port 0 lets the system pick a free port, which keeps parallel test runs apart. The port
        // really bound comes back in the result.
        auto bound = http.ListenAndServe("127.0.0.1", 0);
        ASSERT_TRUE(bound.ok()) << bound.error().text();
        port = *bound;
    }

    // A failed request is recorded as a non-fatal failure and gives a default reply, so the caller
    // can go on comparing without a check of its own.
    testing::HttpReply Get(const std::string& target) {
        auto reply = testing::HttpGet(port, target);
        EXPECT_TRUE(reply.ok()) << reply.error().text();
        return reply.ok() ? *reply : testing::HttpReply();
    }

    ActionTable table;
    ApiContext ctx;
    // Declared after the table and the context, so it is destroyed before them: the handler uses
    // both through the captured fixture.
    server::HttpServer http;
    uint16_t port = 0;
};

TEST_F(QueryRouteTest, MissingOrUnknownActionIsAPlainBodyWithoutHeaders) {
    struct Case {
        std::string target;
        std::string body;
    };
    // An empty value still counts as a given action. "action=" therefore gets as far as the table
    // lookup and fails there, while a query without the key stops earlier with "must action".
    for (const Case& c : std::vector<Case>{{"/query", "must action"},
                                           {"/query?x=1", "must action"},
                                           {"/query?action=nosuch", "not find action"},
                                           {"/query?action=", "not find action"}}) {
        const testing::HttpReply r = Get(c.target);
        // Both errors keep status 200, so a client can tell them from a result only by the body
        // and the absent headers.
        EXPECT_EQ(r.status, 200) << c.target;
        EXPECT_EQ(r.body, c.body) << c.target;
        EXPECT_EQ(r.Header("content-type"), "") << c.target;
        EXPECT_EQ(r.Header("access-control-allow-origin"), "") << c.target;
    }
}

TEST_F(QueryRouteTest, ValuesOfOneKeyAreConcatenatedBodyFirst) {
    EXPECT_EQ(Get("/query?action=lastblock&action=x").body, "{\"hit\":\"lastblockx\"}");
    auto posted = testing::HttpPost(port, "/query?action=echo&a=q1&a=q2", "a=b1&b=%3C&a=b2",
                                    "application/x-www-form-urlencoded");
    ASSERT_TRUE(posted.ok());
    EXPECT_EQ(posted->body, "{\"a\":\"b1b2q1q2\",\"action\":\"echo\",\"b\":\"\\u003c\"}");
    // A body that is not a form gives no parameters.
    auto plain = testing::HttpPost(port, "/query?action=echo", "a=1", "text/plain");
    ASSERT_TRUE(plain.ok());
    EXPECT_EQ(plain->body, "{\"action\":\"echo\"}");
}

TEST_F(QueryRouteTest, ResultMapIsOneEscapedObjectWithTheJsonHeaders) {
    const testing::HttpReply r = Get("/query?action=escaped");
    EXPECT_EQ(r.body,
              "{\"bad\":\"x\xEF\xBF\xBD"
              "y\\u0001\",\"err\":\"\\u003cb\\u003ea \\u0026 b\\u003c/b\\u003e\"}");
    EXPECT_EQ(r.Header("content-type"), "text/json;charset=utf-8");
    EXPECT_EQ(r.Header("access-control-allow-origin"), "*");
}

TEST_F(QueryRouteTest, JsondataIsTheWholeBodyAsGiven) {
    const testing::HttpReply r = Get("/query?action=raw");
    // The "<" stays as it is, unlike in the escaped reply, and the content type still says JSON.
    EXPECT_EQ(r.body, "{\"z\": 1, <not json>");
    EXPECT_EQ(r.Header("content-type"), "text/json;charset=utf-8");
}

// The service routes "/query" into its table and every other path to the home page.
TEST_F(DeprecatedTest, ServiceDispatchesItsTableAndShowsTheHomePageElsewhere) {
    Build(
        3, [](uint64_t) { return 0xFFFFFFFE; }, [](uint64_t h) { return testing::kTestTimestamp + h; });
    EXPECT_EQ(Get("/query").body, "must action");
    EXPECT_EQ(Get("/query?action=nosuch").body, "not find action");
    EXPECT_NE(Get("/query?action=hashrate").body.find("\"target_hashrate\""), std::string::npos);
    const std::string home = Get("/").body;
    EXPECT_TRUE(home.starts_with("<html>height: 3, tx: 0, ")) << home;
    // "/query/x" shows that the dispatch matches the exact path only: a longer path under "/query"
    // falls through to the home page.
    for (const std::string path : {"/nosuch", "/query/x", "/operate/"}) {
        clock->fetch_add(10);  // each rebuilt, not served from the cache
        EXPECT_TRUE(Get(path).body.starts_with("<html>height: 3, tx: 0, ")) << path;
    }
}

// Replies that carry a private key are not to be cached; others are left to the client.
TEST_F(DeprecatedTest, RepliesWithAPrivateKeyAreNotStored) {
    Build(
        3, [](uint64_t) { return 0xFFFFFFFE; }, [](uint64_t h) { return testing::kTestTimestamp + h; });
    for (const std::string target : {"/query?action=newacc", "/query?action=passwd&password=x"}) {
        const testing::HttpReply r = Get(target);
        // Checked before the header, so that the test cannot pass on an error reply that carries
        // no key at all.
        EXPECT_NE(r.body.find("\"private_key\""), std::string::npos) << target << ": " << r.body;
        EXPECT_EQ(r.Header("cache-control"), "no-store") << target;
    }
    EXPECT_EQ(Get("/query?action=hashrate").Header("cache-control"), "");
}

}  // namespace
}  // namespace tevrin::service::deprecated
