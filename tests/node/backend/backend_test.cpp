/*
 * Runs whole backends in the test process and lets them talk over loopback, checking that blocks,
 * transactions and pool contents pass between them. Each node is built from an ini text and tied
 * to a fake pool; a test fills its chain through the engine, starts it, and gives its listening
 * port to the next node as boot address. The network works in the background, so results are
 * awaited with Eventually and a time limit instead of being read at once.
 */
#include "node/backend/backend.hpp"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <regex>

#include "core/fields/amount.hpp"
#include "core/sys/ini.hpp"
#include "core/sys/settings.hpp"
#include "node/p2pv2/p2p_fixture.hpp"
#include "support/block_builder.hpp"
#include "support/engine_chain.hpp"
#include "support/fake_tx_pool.hpp"
#include "support/keys.hpp"
#include "support/scratch_dir.hpp"

namespace tevrin::node::backend {
namespace {

using core::interfaces::BlockPtr;
using core::interfaces::TransactionPtr;
using p2pv2::testing::Eventually;
using namespace std::chrono_literals;

// The number only shifts the timestamp, which is what sets Transfer(1) and Transfer(2) apart as
// two transactions.
TransactionPtr Transfer(int number) {
    return testing::MakeTransfer(testing::TestAccount(1), testing::TestAddress(2),
                                 core::fields::NewAmountByUnit248(1), core::fields::NewAmountByUnit248(1),
                                 testing::kTestTimestamp + number);
}

// One backend on its own data folder and a free port, with a fake pool wired as start-up wires the pool.
class Node {
  public:
    // Port 0 lets the system pick a free port, so several nodes can run side by side. The checks
    // are EXPECT because a fatal ASSERT cannot be used in a constructor.
    explicit Node(const std::string& name, std::optional<uint16_t> boot = std::nullopt, uint16_t port = 0) {
        std::string ini = "data_dir = " + dir_.path() + "\n[p2p]\nname = " + name +
                          "\ndisable_find_nodes = true\nlisten_port = " + std::to_string(port) + "\n";
        if (boot) ini += "boot_nodes = 127.0.0.1:" + std::to_string(*boot) + "\n";
        auto document = core::sys::IniDocument::Parse(ini);
        EXPECT_TRUE(document.ok());
        BackendConfig config;
        config.cnffile = core::sys::Inicnf(std::move(*document));
        auto built = NewBackend(std::move(config));
        EXPECT_TRUE(built.ok()) << built.error().text();
        backend = std::move(*built);
        // Joins both directions before a test calls Start: the backend gets the pool, and the pool
        // reports each transaction it accepts into the backend's channel, from where it can be
        // relayed.
        backend->SetTxPool(&pool);
        pool.SubscribeOnAddTxSuccess(backend->AddTxToPoolSuccessCh());
    }
    // Runs for a node whose Start failed or was never called too, and before any member is
    // destroyed.
    ~Node() { backend->Stop(); }

    uint64_t Height() { return (*backend->Engine().State()->ReadLastestBlockHeadAndMeta())->GetHeight(); }
    BlockPtr Top() { return *backend->Engine().State()->ReadLastestBlockHeadAndMeta(); }
    // The whole run is built on the current top before the first insert. A failed ASSERT leaves
    // only this helper, not the calling test.
    void Append(size_t count, std::string_view origin) {
        for (const BlockPtr& block : testing::CoinbaseBlocksAfter(Top(), count, testing::TestAddress(0))) {
            ASSERT_FALSE(backend->Engine().InsertBlock(block, origin));
        }
    }
    uint16_t Port() { return backend->P2P().ListenPort(); }

    // Members are destroyed in reverse order, so the backend goes before the pool whose address it
    // was given, and the data folder goes last.
    testing::ScratchDir dir_;
    testing::FakeTxPool pool;
    std::unique_ptr<Backend> backend;
};

TEST(BackendTest, ANodeSyncsFromItsBootNodeAndBothRelayBlocksTransactionsAndPools) {
    Node a("node-a");
    a.Append(30, core::interfaces::kOriginSync);
    const TransactionPtr pooled = Transfer(1);
    a.pool.Preload({pooled});
    ASSERT_FALSE(a.backend->Start());
    EXPECT_EQ(a.backend->AllPeersDescribe(), "p2p connected: 0");
    // Mined before any peer: not broadcast and not recorded as known.
    a.Append(1, core::interfaces::kOriginMining);
    // That something does not happen cannot be awaited with Eventually, so the node gets a fixed
    // time to handle the block before the check.
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(a.backend->P2P().CheckKnowledge("block", a.Top()->Hash().ToText()));

    Node b("node-b", a.Port());
    ASSERT_FALSE(b.backend->Start());
    ASSERT_TRUE(Eventually([&] { return b.Height() == 31; }, 20s)) << b.Height();
    EXPECT_EQ(b.Top()->Hash(), a.Top()->Hash());
    // A lists B once it has taken B's hello, which may come after B has synced.
    EXPECT_TRUE(Eventually([&] {
        // The port is matched as any number because B's is chosen at run time.
        return std::regex_match(a.backend->AllPeersDescribe(),
                                std::regex(R"(p2p connected: 1, peers: node-b\(127\.0\.0\.1:\d+\))"));
    }, 10s)) << a.backend->AllPeersDescribe();

    // The first peer's pool request, one second after it connected.
    ASSERT_TRUE(Eventually([&] { return b.pool.Contents().size() == 1; }, 10s));
    EXPECT_EQ(b.pool.Contents()[0]->Hash(), pooled->Hash());

    // A block mined at A reaches B as a new block.
    a.Append(1, core::interfaces::kOriginMining);
    ASSERT_TRUE(Eventually([&] { return b.Height() == 32; }, 10s));
    EXPECT_EQ(b.Top()->Hash(), a.Top()->Hash());
    // The mark shows that the block came in as an announcement and not through another round of
    // syncing.
    EXPECT_EQ(b.Top()->OriginMark(), "discover");

    // A transaction accepted by B's pool reaches A's.
    const TransactionPtr fresh = Transfer(2);
    ASSERT_FALSE(b.pool.AddTx(fresh));
    ASSERT_TRUE(Eventually([&] { return a.pool.Contents().size() == 2; }, 10s));
    EXPECT_EQ(a.pool.Contents()[1]->Hash(), fresh->Hash());
}

TEST(BackendTest, ALateJoinerCatchesUpThroughAnotherPeer) {
    // No retarget within the test's blocks, which all carry the lowest difficulty.
    auto& settings = core::sys::GlobalSettings();
    const uint64_t interval = settings.retarget_interval.exchange(100000);
    // Declared before the nodes, so it is destroyed after them: the global setting changes back
    // only once all three have stopped, also when an ASSERT ends the test early.
    struct Restore {
        uint64_t interval;
        ~Restore() { core::sys::GlobalSettings().retarget_interval = interval; }
    } restore{interval};
    Node a("node-a");
    a.Append(1200, core::interfaces::kOriginSync);  // more than one batch
    ASSERT_FALSE(a.backend->Start());
    Node b("node-b", a.Port());
    ASSERT_FALSE(b.backend->Start());
    ASSERT_TRUE(Eventually([&] { return b.Height() == 1200; }, 60s)) << b.Height();
    // C is told only of B's port, so it starts once B holds all 1200 blocks and can pass them on.
    Node c("node-c", b.Port());
    ASSERT_FALSE(c.backend->Start());
    ASSERT_TRUE(Eventually([&] { return c.Height() == 1200; }, 60s)) << c.Height();
    EXPECT_EQ(c.Top()->Hash(), a.Top()->Hash());
}

TEST(BackendTest, StartGivesTheNetworksErrorWhenThePortIsTaken) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
    ASSERT_EQ(::listen(fd, 1), 0);
    socklen_t len = sizeof(addr);
    // The bind above asked for port 0; this reads back the port the system chose. The socket stays
    // open until Start has been tried, which keeps the port taken.
    ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len), 0);
    Node a("node-a", std::nullopt, ntohs(addr.sin_port));
    EXPECT_TRUE(a.backend->Start());
    ::close(fd);
}

}  // namespace
}  // namespace tevrin::node::backend
