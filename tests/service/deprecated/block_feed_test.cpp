// The WebSocket block feed over the service, with a small Beast client: batches, the batch-size rule,
// "endblocks", ignored messages, the handshake's Origin rule and the server core's message and idle
// limits. Blocks are stored as byte strings of chosen sizes, so each batch can be compared byte for byte.
#include "service/deprecated/block_feed.hpp"

#include <gtest/gtest.h>

#include "service/deprecated/deprecated_fixture.hpp"
#include "support/allocated_bytes.hpp"
#include "support/eventually.hpp"
#include "support/websocket_test_client.hpp"

namespace tevrin::service::deprecated {
namespace {

namespace beast = boost::beast;
namespace websocket = beast::websocket;

using FeedClient = testing::WebSocketTestClient;

class BlockFeedTest : public DeprecatedTest {
  protected:
    // A stored "block" of `size` bytes at `height`, its bytes telling heights apart.
    void Store(uint64_t height, size_t size) {
        // The size must be at least 1, because the first byte is overwritten with the height's
        // second byte. Height 258 gives a first byte of 1 and 2 in all the others. The hash
        // carries the same two bytes, so hashes stay distinct up to height 65535.
        core::sys::Bytes bytes(size, static_cast<uint8_t>(height));
        bytes[0] = static_cast<uint8_t>(height >> 8);
        core::fields::Bytes32 hash;
        hash.bytes[0] = static_cast<uint8_t>(height);
        hash.bytes[1] = static_cast<uint8_t>(height >> 8);
        chain.store->PutBlockBytes(height, hash, bytes);
        stored[height] = std::string(bytes.begin(), bytes.end());
    }
    // The batch the feed must send for heights [from, to): length prefix and the blocks.
    std::string Batch(uint64_t from, uint64_t to) {
        // Heights missing from the map make stored.at throw, so a test can't expect a block it
        // never stored. The prefix is the body's length in four bytes, highest first, and does not
        // count itself: Batch(6, 8) with blocks of 30 and 40 bytes starts with 0, 0, 0, 70.
        std::string body;
        for (uint64_t h = from; h < to; ++h) body += stored.at(h);
        const uint32_t n = static_cast<uint32_t>(body.size());
        std::string prefix = {static_cast<char>(n >> 24), static_cast<char>(n >> 16),
                              static_cast<char>(n >> 8), static_cast<char>(n)};
        return prefix + body;
    }
    std::map<uint64_t, std::string> stored;
};

// The accepted "getblocksabc 5" shows that the first word only has to begin with "getblocks".
// Exactly one space and one unsigned number must follow. The largest 64-bit height is taken, and
// one more is refused rather than wrapped round to 0.
TEST(BlockFeedRequest, OnlyGetblocksWithOneDecimalHeightIsARequest) {
    struct Case {
        std::string message;
        std::optional<uint64_t> height;
    };
    const std::vector<Case> cases = {
        {"getblocks 5", 5},
        {"getblocksabc 5", 5},
        {"getblocks 18446744073709551615", UINT64_MAX},
        {"getblocks", std::nullopt},
        {"getblocks  5", std::nullopt},
        {"getblocks 5 6", std::nullopt},
        {"getblocks 5 ", std::nullopt},
        {"getblocks x", std::nullopt},
        {"getblocks -1", std::nullopt},
        {"getblocks +1", std::nullopt},
        {"getblocks ", std::nullopt},
        {"getblocks 18446744073709551616", std::nullopt},
        {"getblock 5", std::nullopt},
        {"GETBLOCKS 5", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(parseBlockFeedRequest(c.message), c.height) << c.message;
}

TEST_F(BlockFeedTest, BatchesRunPastTheSizeByOneBlockUntilEndblocks) {
    // 200000 + 200000 + 124288 is exactly the batch size, so block 4 still joins the first batch.
    const std::vector<size_t> sizes = {200000, 200000, 124288, 10, 600000, 30, 40};
    // Heights start at 1, so sizes[0] belongs to block 1.
    for (size_t i = 0; i < sizes.size(); ++i) Store(i + 1, sizes[i]);
    FeedClient client(port);
    ASSERT_FALSE(client.handshake_error) << client.handshake_error.message();

    client.Send("getblocks 1");
    EXPECT_EQ(client.ReceiveMessage(), Batch(1, 5));  // 1 to 4 reach 524298 bytes
    EXPECT_TRUE(client.last_was_binary());
    client.Send("getblocks 5");
    EXPECT_EQ(client.ReceiveMessage(), Batch(5, 6));  // one block alone over the size
    client.Send("getblocks 6");
    EXPECT_EQ(client.ReceiveMessage(), Batch(6, 8));  // the store ends after 7
    // The last message is binary like the batches, though it is plain text without a length
    // prefix. The error checked after it is the one Beast reports for a proper WebSocket close,
    // not for a dropped connection.
    client.Send("getblocks 8");
    EXPECT_EQ(client.ReceiveMessage(), "endblocks");
    EXPECT_TRUE(client.last_was_binary());
    auto after = client.Receive();
    ASSERT_TRUE(std::holds_alternative<beast::error_code>(after));
    EXPECT_EQ(std::get<beast::error_code>(after), websocket::error::closed);
}

TEST_F(BlockFeedTest, MalformedMessagesAreIgnoredAndTheConnectionStaysOpen) {
    Store(1, 100);
    Store(2, 200);
    FeedClient client(port);
    ASSERT_FALSE(client.handshake_error);
    for (const char* ignored : {"getblocks", "getblocks  5", "getblocks 5 6", "getblocks x", "hello", ""}) {
        client.Send(ignored);
    }
    // Any reply to the ignored messages would arrive first and fail this comparison, so it also
    // proves that they were met with silence.
    client.Send("getblocksabc 2");
    EXPECT_EQ(client.ReceiveMessage(), Batch(2, 3));
    // Going back to a lower height on the same connection works, since each request names its own
    // start.
    client.Send("getblocks 1");
    EXPECT_EQ(client.ReceiveMessage(), Batch(1, 3));
}

TEST_F(BlockFeedTest, IdleClientsDoNotKeepTheirLastBatch) {
    constexpr size_t kBlockSize = 1024 * 1024;  // bytes: one block makes a whole batch
    constexpr int kClients = 20;
    Store(1, kBlockSize);
    std::vector<std::unique_ptr<FeedClient>> clients;
    for (int i = 0; i < kClients; ++i) {
        const std::string source = "127.0.2." + std::to_string(i + 1);  // within each address's share
        clients.push_back(std::make_unique<FeedClient>(port, std::string(testing::kTestOrigin), source));
        ASSERT_FALSE(clients.back()->handshake_error);
        clients.back()->Send("hello");  // ignored; the connection is set up before the measure
    }
    ASSERT_TRUE(testing::Eventually([&] { return service->OpenConnections() == kClients; }));
    const size_t before = testing::AllocatedBytes();
    for (auto& client : clients) {
        client->Send("getblocks 1");
        ASSERT_EQ(client->ReceiveMessage().size(), 4 + kBlockSize);
    }
    // Each client now waits with its connection open; the node keeps far less than a batch for it.
    EXPECT_TRUE(testing::Eventually([&] {
        return testing::AllocatedBytes() < before + kClients * kBlockSize / 8;
    })) << before
        << " -> " << testing::AllocatedBytes();
    EXPECT_EQ(service->OpenConnections(), static_cast<size_t>(kClients));
}

TEST_F(BlockFeedTest, HeightZeroOrPastTheTipEndsTheFeed) {
    Store(1, 100);
    // Each request needs its own client because the feed closes after "endblocks". Height 0 ends
    // the feed even though block 1 is stored, and the largest height must not wrap round to a
    // stored one.
    for (const std::string request : {"getblocks 0", "getblocks 2", "getblocks 18446744073709551615"}) {
        FeedClient client(port);
        ASSERT_FALSE(client.handshake_error);
        client.Send(request);
        EXPECT_EQ(client.ReceiveMessage(), "endblocks") << request;
        EXPECT_TRUE(std::holds_alternative<beast::error_code>(client.Receive())) << request;
    }
}

TEST_F(BlockFeedTest, TheHandshakeNeedsAnOriginThatIsAUrl) {
    for (const std::optional<std::string>& origin :
         {std::optional<std::string>(), std::optional<std::string>("null"),
          std::optional<std::string>("::")}) {
        FeedClient client(port, origin);
        // Beast reports upgrade_declined when the server answers with a status other than 101.
        EXPECT_EQ(client.handshake_error, websocket::error::upgrade_declined) << origin.value_or("(none)");
    }
    FeedClient client(port, "https://wallet.example:8443");
    EXPECT_FALSE(client.handshake_error);
    // A plain request to the feed's path is no upgrade.
    auto plain = testing::HttpGet(port, "/websocket");
    ASSERT_TRUE(plain.ok());
    EXPECT_EQ(plain->status, 400);
}

TEST_F(BlockFeedTest, OversizedMessagesAndSilentClientsAreCut) {
    server::HttpLimits limits;
    limits.websocket_message_max = 1024;
    limits.websocket_idle_timeout = std::chrono::milliseconds(300);
    StartService(limits);
    Store(1, 100);

    FeedClient big(port);
    ASSERT_FALSE(big.handshake_error);
    big.Send(std::string(2000, 'x'));
    EXPECT_TRUE(std::holds_alternative<beast::error_code>(big.Receive()));

    FeedClient quiet(port);
    ASSERT_FALSE(quiet.handshake_error);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_TRUE(std::holds_alternative<beast::error_code>(quiet.Receive()));
    EXPECT_LT(std::chrono::steady_clock::now() - started,
              testing::kWebSocketTestTimeout - std::chrono::seconds(1));

    // Each closed connection gives its slot back.
    for (int i = 0; i < 100 && service->OpenConnections() > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(service->OpenConnections(), 0u);
}

}  // namespace
}  // namespace tevrin::service::deprecated
