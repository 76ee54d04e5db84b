#include "miner/minerserver/miner_server.hpp"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <future>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "core/blocks/block_hash.hpp"
#include "core/blocks/merkle.hpp"
#include "core/fields/amount.hpp"
#include "core/sys/ini.hpp"
#include "miner/miner/miner.hpp"
#include "miner/miner/miner_fakes.hpp"
#include "mint/coinbase/coinbase_tx.hpp"
#include "mint/difficulty/constants.hpp"
#include "mint/difficulty/next_target.hpp"
#include "support/block_builder.hpp"
#include "support/keys.hpp"
#include "vexlo/vexlo.hpp"

namespace tevrin::miner::minerserver {
namespace {

using namespace std::chrono_literals;
using core::fields::Bytes32;
using core::fields::Bytes4;
using core::interfaces::BlockPtr;
using core::sys::Bytes;
using core::sys::ByteView;
using core::sys::Channel;
using core::sys::net::Conn;
using core::sys::net::ConnPtr;
using core::sys::net::DeadlineIn;
using fakes::Eventually;
using message::MsgPendingMiningBlockStuff;

constexpr auto kWait = 3s;                  // bound of every wait for something that must come
// A passing check for silence costs this whole time, while a wait bounded by kWait ends as soon as
// the awaited thing arrives.
constexpr auto kQuiet = 200ms;              // silence this long counts as nothing sent
// The top byte is 255 minus the number of leading zero bits: 0xF7 is 247, which gives 8 bits here,
// and 0x7F is 127, which gives 128 bits in the next constant.
constexpr uint32_t kOneIn256 = 0xF7FFFFFF;  // compact target: the hash's first byte must be 0
constexpr uint32_t kHopeless = 0x7F000000;  // compact target: 128 leading zero bits
constexpr uint16_t kTypeRegistration = 1;
constexpr uint16_t kTypeResponse = 2;
constexpr uint16_t kTypeWork = 3;
constexpr uint16_t kTypeResult = 4;

using Output = Channel<BlockPtr>;

// Writes the low `bytes` bytes of the value, highest first: 26 in 4 bytes starts at shift 24 and
// gives 0, 0, 0, 26. Higher bytes are dropped, so a height written in 5 bytes must stay below
// 2^40.
void PutBigEndian(Bytes& out, uint64_t value, int bytes) {
    for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(value >> shift));
}

// A frame as a worker writes it, with any length field.
Bytes RawFrame(uint32_t length, uint16_t type, ByteView body) {
    // The length is written as given and is not compared with the body, which lets a test announce
    // more or fewer bytes than it sends.
    Bytes out;
    PutBigEndian(out, length, 4);
    PutBigEndian(out, type, 2);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}
// The length counts the two type bytes but not its own four, so a 24-byte registration body is
// announced as 26.
Bytes Frame(uint16_t type, ByteView body) {
    return RawFrame(static_cast<uint32_t>(body.size() + 2), type, body);
}

// The body is 24 bytes: 2 of version, 1 of worker kind and 21 of address. The version is a
// parameter so that a test can send one the server refuses.
Bytes RegistrationBody(uint16_t version) {
    Bytes body;
    PutBigEndian(body, version, 2);
    body.push_back(7);  // worker kind
    const core::fields::Bytes21 address = testing::TestAddress(1);
    body.insert(body.end(), address.bytes.begin(), address.bytes.end());
    return body;
}

// The two values a worker chooses: the head nonce as big-endian bytes, and the coinbase nonce that
// changes the Merkle root. A head nonce is good only together with the coinbase nonce it was
// searched with.
struct Solution {
    Bytes4 head;
    Bytes32 coinbase;
};

// The body is 42 bytes: 1 of flag, 5 of height, 4 of head nonce and 32 of coinbase nonce. A flag
// of 1 claims a solution; the server is expected to deliver nothing for 0.
Bytes ResultBody(uint8_t flag, uint64_t height, const Solution& s) {
    Bytes body{flag};
    PutBigEndian(body, height, 5);
    body.insert(body.end(), s.head.bytes.begin(), s.head.bytes.end());
    body.insert(body.end(), s.coinbase.bytes.begin(), s.coinbase.bytes.end());
    return body;
}

// A received frame without its 6 leading bytes: the length is used up while reading and the type
// is decoded.
struct ReadFrame {
    uint16_t type = 0;
    Bytes body;
};

// A worker over loopback that speaks the protocol byte by byte.
class Worker {
  public:
    // A failed dial is recorded as a test failure and leaves the connection null, which Send and
    // Read check for.
    explicit Worker(uint16_t port) {
        auto dialled = Conn::Dial(core::sys::net::TcpAddr::FromIPv4({127, 0, 0, 1}, port), kWait);
        EXPECT_TRUE(dialled.ok()) << dialled.error().text();
        if (dialled.ok()) conn_ = *dialled;
    }
    // Destroying a worker ends its connection, which is how tests give a slot back to the server
    // or release a write stuck on this worker.
    ~Worker() {
        if (conn_) conn_->Shutdown();
    }

    void Send(ByteView bytes) {
        // A fatal assertion leaves just this function, not the calling test, so the caller goes on
        // and fails at its next read.
        ASSERT_TRUE(conn_);
        // An error converts to true when it is set, so EXPECT_FALSE here means that the write
        // succeeded.
        EXPECT_FALSE(conn_->WriteAll(bytes, DeadlineIn(kWait)));
    }
    // The next frame, or nothing within `timeout`.
    std::optional<ReadFrame> Read(std::chrono::milliseconds timeout = kWait) {
        if (!conn_) return std::nullopt;
        // Head and body share one deadline, so a frame that arrives in pieces cannot stretch the
        // wait to twice the timeout.
        const auto deadline = DeadlineIn(timeout);
        std::array<uint8_t, 6> head{};
        if (conn_->ReadFull(head, deadline)) return std::nullopt;
        // The bytes are widened before the shift because a byte of 0x80 or more moved up by 24
        // would not fit a signed int.
        const uint32_t length =
            uint32_t{head[0]} << 24 | uint32_t{head[1]} << 16 | uint32_t{head[2]} << 8 | head[3];
        ReadFrame frame;
        frame.type = static_cast<uint16_t>(head[4] << 8 | head[5]);
        // The length includes the two type bytes already read with the head, so a length of 5
        // leaves the 3-byte body of a response.
        frame.body.resize(length - 2);
        // A frame cut short by the deadline or by a close gives the same empty result as no frame
        // at all.
        if (conn_->ReadFull(frame.body, deadline)) return std::nullopt;
        return frame;
    }
    // The response code to a registration, or -1 when no response came.
    int Register(uint16_t version = 1) {
        // The response has to be the first frame after the registration; a work frame in its place
        // would give -1.
        Send(Frame(kTypeRegistration, RegistrationBody(version)));
        return ResponseCode();
    }
    int ResponseCode() {
        std::optional<ReadFrame> frame = Read();
        // A response body is 3 bytes: a big-endian code and one more byte, so 0, 3, 0 reads as
        // code 3. A missing frame, another type or another size gives -1, which no valid code can
        // equal.
        if (!frame || frame->type != kTypeResponse || frame->body.size() != 3) return -1;
        EXPECT_EQ(frame->body[2], 0);  // the worker server's value
        return frame->body[0] << 8 | frame->body[1];
    }
    // The next work message, parsed; fails the test when none comes.
    std::optional<MsgPendingMiningBlockStuff> Work() {
        std::optional<ReadFrame> frame = Read();
        if (!frame) return std::nullopt;
        EXPECT_EQ(frame->type, kTypeWork);
        MsgPendingMiningBlockStuff work;
        auto end = work.Parse(frame->body, 0);
        EXPECT_TRUE(end.ok()) << end.error().text();
        if (!end.ok()) return std::nullopt;
        // The parser must stop exactly at the end of the body; bytes left over would mean that the
        // frame and the message disagree about the layout.
        EXPECT_EQ(*end, frame->body.size());
        return work;
    }
    // Sends the result and reads nothing back. Tests see the outcome on the output channel, in the
    // printed text or by the connection closing.
    void Report(uint8_t flag, uint64_t height, const Solution& s) {
        Send(Frame(kTypeResult, ResultBody(flag, height, s)));
    }
    // True once the server has closed this connection (within the bound); what it sent is dropped.
    bool ClosedByServer() {
        // The deadline is set once outside the loop, so a server that keeps sending cannot prolong
        // the wait beyond kWait.
        const auto deadline = DeadlineIn(kWait);
        std::array<uint8_t, 512> buf{};
        while (true) {
            auto got = conn_->ReadSome(buf, deadline);
            if (got.ok()) continue;
            // A timeout means that the connection was still open at the deadline; another read
            // error counts as closed.
            return got.error().text() != core::sys::net::kErrTimeout;
        }
    }

  private:
    // Null when the dial failed.
    ConnPtr conn_;
};

MinerServerOptions TestOptions() {
    MinerServerOptions options;
    options.LoopbackOnly = true;
    return options;
}

std::unique_ptr<MinerServer> StartServer(int64_t max_connect = kDefaultMaxWorkerConnect,
                                         MinerServerOptions options = TestOptions()) {
    MinerServerConfig config;
    // Port 0 lets the system choose a free port, so tests do not compete for a fixed one; workers
    // get the real number from Port().
    config.TcpListenPort = 0;
    config.MaxWorkerConnect = max_connect;
    auto server = std::make_unique<MinerServer>(config, options);
    core::sys::Error err = server->startListen();
    EXPECT_FALSE(err) << err.text();
    EXPECT_NE(server->Port(), 0);
    return server;
}

// A template: a coinbase and a transfer (so the coinbase has a branch), at the given compact target.
BlockPtr Template(uint64_t height, uint32_t difficulty = mint::difficulty::LowestDifficultyCompact) {
    std::vector<core::interfaces::TransactionPtr> txs = {mint::coinbase::CreateCoinbaseTx(height)};
    txs.push_back(testing::MakeTransfer(testing::TestAccount(1), testing::TestAddress(2),
                                        core::fields::NewAmountByUnit248(1),
                                        core::fields::NewAmountByUnit248(1)));
    auto block = testing::MakeBlock(height, std::move(txs));
    block->SetDifficulty(difficulty);
    return block;
}

// Repeats one byte over the nonce, so different fill values give coinbases with different hashes.
Bytes32 CoinbaseNonce(uint8_t fill) {
    Bytes32 nonce;
    nonce.bytes.fill(fill);
    return nonce;
}

// The head a worker hashes for the work with its coinbase nonce: the root rebuilt along the branch.
BlockPtr WorkerHead(const MsgPendingMiningBlockStuff& work, const Bytes32& coinbase_nonce) {
    // Coinbase and head are both taken as copies because tests build many heads from the same work
    // message.
    auto coinbase =
        std::dynamic_pointer_cast<core::transactions::Transaction_0_Coinbase>(work.CoinbaseTx->Copy());
    // The nonce has to be in place before the coinbase is hashed below, since that hash is the
    // leaf from which the root is rebuilt.
    coinbase->MinerNonce = coinbase_nonce;
    BlockPtr head = work.BlockHeadMeta->CopyHeadMetaForMining();
    head->SetMrklRoot(core::blocks::CalculateMrklRootByCoinbaseTxModify(
        coinbase->HashWithFee(), work.MrklRelatedTreeListForCoinbaseTxModify));
    return head;
}

// Expands the compact difficulty into the 32-byte bound a hash must not exceed. The height is
// passed along as an input of that conversion.
Bytes32 TargetOf(const core::interfaces::Block& block) {
    return mint::difficulty::Uint32ToHash(block.GetHeight(), block.GetDifficulty());
}

// A solution found as a worker finds one: the nonce search over the rebuilt head.
std::optional<Solution> Solve(const MsgPendingMiningBlockStuff& work, const Bytes32& coinbase_nonce) {
    // The root must be final before the head is turned into bytes for the search, because the
    // search varies just the nonce.
    BlockPtr head = WorkerHead(work, coinbase_nonce);
    const Bytes stuff = core::blocks::CalculateBlockHashBaseStuff(*head);
    // This stays 0, so the search is not interrupted: it ends with a hit or when the range up to
    // the largest 32-bit nonce is used up.
    const std::atomic<uint8_t> stop{0};
    const vexlo::NonceSearchResult found = vexlo::MinerNonceHashVEXLO(
        head->GetHeight(), false, stop, 0, std::numeric_limits<uint32_t>::max(), TargetOf(*head).bytes,
        std::span<const uint8_t, vexlo::kBlockStuffSize>(stuff.data(), vexlo::kBlockStuffSize));
    if (!found.success) return std::nullopt;
    return Solution{Bytes4(found.nonce), coinbase_nonce};
}

// Turns the nonce bytes of a report into the number a block head holds: 0, 0, 1, 2 becomes 258. It
// reverses the order written by PutBigEndian.
uint32_t NonceValue(const Bytes4& nonce) {
    const auto& b = nonce.bytes;
    return uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | uint32_t{b[3]};
}

// Whether the solution's block, as the worker builds it, meets the target.
bool Meets(const MsgPendingMiningBlockStuff& work, const Solution& s) {
    BlockPtr head = WorkerHead(work, s.coinbase);
    head->SetNonce(NonceValue(s.head));
    // The byte arrays compare from the first byte on, which for big-endian hashes is the order of
    // the numbers. A hash equal to the target passes.
    return head->HashFresh().bytes <= TargetOf(*head).bytes;
}

// A head nonce whose hash misses the target.
Solution Miss(const MsgPendingMiningBlockStuff& work, const Bytes32& coinbase_nonce) {
    // The loop has no end of its own and needs a target that some nonce misses. With kOneIn256
    // about 255 of 256 nonces miss, so it stops almost at once.
    for (uint32_t nonce = 0;; ++nonce) {
        Bytes bytes;
        PutBigEndian(bytes, nonce, 4);
        const Solution s{Bytes4(bytes), coinbase_nonce};
        if (!Meets(work, s)) return s;
    }
}

TEST(MinerServerConfig, ReadsItsSectionWithDefaults) {
    struct Case {
        std::string ini;
        int64_t port;
        int64_t max_connect;
    };
    // The second case shows that an explicit 0 is kept and not replaced by the default. In the
    // third, a port that is no number falls back to 3351, and max_connect is ignored because it
    // stands in another section.
    const std::vector<Case> cases = {
        {"", 3351, 200},
        {"[minerserver]\nlisten_port = 4000\nmax_connect = 0\n", 4000, 0},
        {"[minerserver]\nlisten_port = x\n[miner]\nmax_connect = 5\n", 3351, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ini);
        auto doc = core::sys::IniDocument::Parse(c.ini);
        ASSERT_TRUE(doc.ok());
        const MinerServerConfig config = NewMinerConfig(core::sys::Inicnf(*doc));
        EXPECT_EQ(config.TcpListenPort, c.port);
        EXPECT_EQ(config.MaxWorkerConnect, c.max_connect);
    }
}

// Both failures come back as errors, not as a crash or a silent success. 70000 is above 65535, the
// largest TCP port.
TEST(MinerServer, ListenRefusesAPortOutOfRangeAndASecondStart) {
    MinerServerConfig config;
    config.TcpListenPort = 70000;
    MinerServer bad(config, TestOptions());
    EXPECT_EQ(bad.startListen().text(), "listen tcp :70000: invalid port");

    auto server = StartServer();
    // StartServer has already made the server listen, so this further start must return an error.
    EXPECT_TRUE(server->Start());
}

TEST(MinerServer, WorkersGetTheCurrentWorkOnRegistrationAndEveryNewTemplate) {
    auto server = StartServer();
    Worker early(server->Port());
    ASSERT_EQ(early.Register(), 0);
    EXPECT_FALSE(early.Read(kQuiet).has_value()) << "no work before the first template";
    // The response alone does not show that the worker is already counted, so the test waits for
    // the count before it hands over a template.
    ASSERT_TRUE(Eventually([&] { return server->RegisteredWorkers() == 1; }));

    const BlockPtr first = Template(11);
    server->Excavate(first, std::make_shared<Output>(1), nullptr);
    // The expected bytes are serialized here from the same template, so the comparison covers the
    // whole work body and not just a few parsed fields.
    const Bytes expected = *message::CreatePendingMiningBlockStuffByBlock(*first)->Serialize();
    std::optional<ReadFrame> sent = early.Read();
    ASSERT_TRUE(sent.has_value());
    EXPECT_EQ(sent->type, kTypeWork);
    EXPECT_EQ(sent->body, expected);

    // A late worker gets the current work right after its response.
    Worker late(server->Port());
    ASSERT_EQ(late.Register(), 0);
    sent = late.Read();
    ASSERT_TRUE(sent.has_value());
    EXPECT_EQ(sent->body, expected);

    // A new template replaces the work for both.
    server->Excavate(Template(12), std::make_shared<Output>(1), nullptr);
    // Both workers are checked, since one got its first work by broadcast and the other on
    // registration, and the new template has to reach either kind.
    for (Worker* worker : {&early, &late}) {
        auto work = worker->Work();
        ASSERT_TRUE(work.has_value());
        EXPECT_EQ(work->BlockHeadMeta->GetHeight(), 12u);
    }
}

TEST(MinerServer, RegistrationFailuresGetTheirCodeAndAreClosed) {
    auto server = StartServer();
    struct Case {
        std::string name;
        Bytes frame;
        int code;  // -1: no response
    };
    // Each bad frame is wrong in one respect where possible: 25 body bytes announce 27 instead of
    // 26, and the result frame has the right length of 26 but the wrong type. That last one is
    // closed without a response.
    const std::vector<Case> cases = {
        {"wrong version", Frame(kTypeRegistration, RegistrationBody(2)), 2},
        {"length 27", RawFrame(27, kTypeRegistration, Bytes(25, 0)), 1},
        {"type 4 in its place", Frame(kTypeResult, Bytes(24, 0)), -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Worker worker(server->Port());
        worker.Send(c.frame);
        // The code must be read first, because ClosedByServer throws away whatever is still
        // waiting to be read.
        EXPECT_EQ(worker.ResponseCode(), c.code);
        EXPECT_TRUE(worker.ClosedByServer());
    }
    EXPECT_TRUE(Eventually([&] { return server->HeldConnections() == 0; }));
    EXPECT_EQ(server->RegisteredWorkers(), 0u);
}

TEST(MinerServer, AConnectionThatDoesNotRegisterInTimeIsClosedAndFreesItsSlot) {
    MinerServerOptions options = TestOptions();
    options.RegistrationTimeout = 150ms;
    // A limit of 1 admits two connections, one more than its value, so the silent and the dripping
    // worker together fill the server.
    auto server = StartServer(1, options);
    Worker silent(server->Port());
    Worker dripping(server->Port());
    // Seven bytes: the length 26, the type 1 and the first of 24 body bytes. A started
    // registration must run into the same timeout as none.
    dripping.Send(Bytes{0, 0, 0, 26, 0, 1, 0});  // a registration that never ends
    ASSERT_TRUE(Eventually([&] { return server->HeldConnections() == 2; }));
    EXPECT_TRUE(silent.ClosedByServer());
    EXPECT_TRUE(dripping.ClosedByServer());
    // Both slots must be free before the next dial, or the new worker could be refused with code
    // 3.
    ASSERT_TRUE(Eventually([&] { return server->HeldConnections() == 0; }));
    Worker worker(server->Port());
    EXPECT_EQ(worker.Register(), 0);
}

TEST(MinerServer, ConnectionsBeyondTheLimitAreRefusedWithCodeThree) {
    for (int64_t max_connect : {0, 2}) {
        SCOPED_TRACE(max_connect);
        auto server = StartServer(max_connect);
        std::vector<std::unique_ptr<Worker>> admitted;
        for (int64_t i = 0; i <= max_connect; ++i) {
            admitted.push_back(std::make_unique<Worker>(server->Port()));
            ASSERT_EQ(admitted.back()->Register(), 0);
        }
        Worker refused(server->Port());
        EXPECT_EQ(refused.ResponseCode(), 3);
        EXPECT_TRUE(refused.ClosedByServer());
        // A worker joins the registry just after its response, so the count may lag the last one.
        EXPECT_TRUE(
            Eventually([&] { return server->RegisteredWorkers() == static_cast<size_t>(max_connect + 1); }));

        // A connection still registering holds its slot too.
        admitted.pop_back();
        ASSERT_TRUE(Eventually([&] { return server->HeldConnections() == static_cast<size_t>(max_connect); }));
        Worker silent(server->Port());
        ASSERT_TRUE(
            Eventually([&] { return server->HeldConnections() == static_cast<size_t>(max_connect + 1); }));
        Worker another(server->Port());
        EXPECT_EQ(another.ResponseCode(), 3);
    }
}

TEST(MinerServer, AWorkerThatStopsReadingIsDroppedWithoutHoldingUpTheMiner) {
    MinerServerOptions options = TestOptions();
    // A short write timeout keeps the test quick: the server should give up on the full socket
    // after 100 ms, well inside the 2 seconds allowed for a round below.
    options.WorkWriteTimeout = 100ms;
    auto server = StartServer(kDefaultMaxWorkerConnect, options);
    auto stalled = std::make_unique<Worker>(server->Port());
    ASSERT_EQ(stalled->Register(), 0);
    ASSERT_TRUE(Eventually([&] { return server->RegisteredWorkers() == 1; }));

    // New work until the socket is full: each round must still end within its deadline.
    auto rounds = std::async(std::launch::async, [&] {
        const BlockPtr block = Template(30);
        // The same template is sent again and again, as repeated work still fills the buffers. The
        // count of rounds just keeps the loop finite if the worker is never dropped.
        for (int round = 0; round < 1000000 && server->RegisteredWorkers() == 1; ++round) {
            const auto start = std::chrono::steady_clock::now();
            server->Excavate(block, std::make_shared<Output>(1), nullptr);
            if (std::chrono::steady_clock::now() - start > 2s) return false;
        }
        return server->RegisteredWorkers() == 0;
    });
    // The result is fetched only if it is ready, because get() would otherwise block past the 30
    // seconds.
    const bool dropped = rounds.wait_for(30s) == std::future_status::ready && rounds.get();
    // This must happen before the function ends: `rounds` was declared later and is destroyed
    // first, and the destructor of a future from std::async waits for its task.
    stalled.reset();  // frees a round still blocked on it
    EXPECT_TRUE(dropped);
}

TEST(MinerServer, AMalformedFrameClosesOnlyItsOwnConnection) {
    auto server = StartServer();
    Worker bystander(server->Port());
    ASSERT_EQ(bystander.Register(), 0);
    struct Case {
        std::string name;
        Bytes bytes;
    };
    // The lengths cover both ends: far above any message, and 1, which is less than the type
    // alone. The unknown type carries 42 bytes, the size of a proper result, so its type is what
    // gets it refused.
    const std::vector<Case> cases = {
        {"length past any message", RawFrame(0xFFFFFFFF, kTypeResult, Bytes(64, 0))},
        {"length below the type", Bytes{0, 0, 0, 1, 0}},
        {"registration again", Frame(kTypeRegistration, RegistrationBody(1))},
        {"short result", Frame(kTypeResult, Bytes(10, 1))},
        {"unknown type", Frame(9, Bytes(42, 0))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Worker worker(server->Port());
        ASSERT_EQ(worker.Register(), 0);
        worker.Send(c.bytes);
        EXPECT_TRUE(worker.ClosedByServer());
    }
    // One held connection remains, the bystander's. The template after it proves that this worker
    // is still served and not merely counted.
    ASSERT_TRUE(Eventually([&] { return server->HeldConnections() == 1; }));
    EXPECT_EQ(server->RegisteredWorkers(), 1u);
    server->Excavate(Template(5), std::make_shared<Output>(1), nullptr);
    auto work = bystander.Work();
    ASSERT_TRUE(work.has_value());
    EXPECT_EQ(work->BlockHeadMeta->GetHeight(), 5u);
}

TEST(MinerServer, OnlyASolutionThatMeetsTheTargetIsDeliveredAndOnlyOnce) {
    auto server = StartServer();
    Worker worker(server->Port());
    ASSERT_EQ(worker.Register(), 0);
    ASSERT_TRUE(Eventually([&] { return server->RegisteredWorkers() == 1; }));
    // With one nonce in 256 good, a solution is found quickly and misses are easy to find as well.
    const BlockPtr block = Template(7, kOneIn256);
    auto output = std::make_shared<Output>(1);
    server->Excavate(block, output, std::make_shared<core::interfaces::MiningStop>());
    auto work = worker.Work();
    ASSERT_TRUE(work.has_value());

    const Bytes32 coinbase_nonce = CoinbaseNonce(0x5A);
    std::optional<Solution> good = Solve(*work, coinbase_nonce);
    ASSERT_TRUE(good.has_value());
    const Solution miss = Miss(*work, coinbase_nonce);
    // Confirms with the test's own check that the solution is good, so a later refusal would be
    // the server's doing.
    ASSERT_TRUE(Meets(*work, *good));
    // The right head nonce with another coinbase nonce is another block, which misses.
    Solution other_coinbase = *good;
    while (Meets(*work, other_coinbase)) ++other_coinbase.coinbase.bytes[0];

    ::testing::internal::CaptureStdout();
    worker.Report(1, 7, miss);
    worker.Report(1, 7, other_coinbase);
    worker.Report(0, 7, *good);  // not a claim
    // The quiet wait also gives the server time to handle the three reports before the captured
    // text is taken.
    EXPECT_FALSE(output->ReceiveFor(kQuiet).has_value());
    const std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("不满足难度， 什么都不做\n7 "), std::string::npos) << printed;
    // The printed line must name the head nonce that missed, so the report can be traced to its
    // sender's work.
    EXPECT_NE(printed.find(" " + miss.head.ToHex() + " ["), std::string::npos) << printed;

    worker.Report(1, 7, *good);
    std::optional<BlockPtr> mined = output->ReceiveFor(kWait);
    ASSERT_TRUE(mined.has_value() && *mined);
    const BlockPtr& solved = *mined;
    EXPECT_EQ(solved->OriginMark(), core::interfaces::kOriginMining);
    EXPECT_EQ(solved->GetHeight(), 7u);
    ASSERT_EQ(solved->GetTransactions().size(), 2u);
    auto coinbase =
        std::dynamic_pointer_cast<core::transactions::Transaction_0_Coinbase>(solved->GetTransactions()[0]);
    ASSERT_TRUE(coinbase);
    EXPECT_EQ(coinbase->MinerNonce, coinbase_nonce);
    // This compares pointers: the solved block holds the template's own transfer object, while its
    // coinbase must be a different one.
    EXPECT_EQ(solved->GetTransactions()[1], block->GetTransactions()[1]);
    // The root is recomputed here from the full list of transactions, so it must agree with the
    // root the worker built from the branch alone.
    EXPECT_EQ(solved->GetMrklRoot(), core::blocks::CalculateMrklRoot(solved->GetTransactions()));
    EXPECT_EQ(solved->GetNonce(), NonceValue(good->head));
    // A stored hash from before the nonce or root was set would differ from this fresh
    // calculation.
    EXPECT_EQ(solved->Hash(), core::blocks::CalculateBlockHash(*solved));
    EXPECT_LE(solved->Hash().bytes, TargetOf(*block).bytes);
    // The template handed in is left as it was.
    EXPECT_NE(
        std::dynamic_pointer_cast<core::transactions::Transaction_0_Coinbase>(block->GetTransactions()[0])
            ->MinerNonce,
        coinbase_nonce);

    // The same solution again, then a frame that closes the connection: once it is closed, every
    // result before it has been handled.
    worker.Report(1, 7, *good);
    worker.Send(Frame(kTypeRegistration, RegistrationBody(1)));
    EXPECT_TRUE(worker.ClosedByServer());
    // No wait is needed, because the closed connection shows that the repeated result was already
    // handled.
    EXPECT_FALSE(output->TryReceive().has_value());
}

// Follows three templates through one server: a stopped task must not take the work back, a
// stopped task must not receive a solution, and a template without transactions must clear the
// work.
TEST(MinerServer, ANewTemplateTakesTheWorkAndTheQueueAndAStoppedTaskChangesNothing) {
    auto server = StartServer();
    Worker worker(server->Port());
    ASSERT_EQ(worker.Register(), 0);
    ASSERT_TRUE(Eventually([&] { return server->RegisteredWorkers() == 1; }));

    auto old_output = std::make_shared<Output>(1);
    auto old_stop = std::make_shared<core::interfaces::MiningStop>();
    server->Excavate(Template(20), old_output, old_stop);
    ASSERT_TRUE(worker.Work().has_value());
    old_stop->Stop();
    auto output = std::make_shared<Output>(1);
    auto stop = std::make_shared<core::interfaces::MiningStop>();
    // The target of 128 zero bits is practically out of reach, so a result accepted here would
    // have been checked against the old template.
    server->Excavate(Template(21, kHopeless), output, stop);
    auto hopeless = worker.Work();
    ASSERT_TRUE(hopeless.has_value());
    EXPECT_EQ(hopeless->BlockHeadMeta->GetHeight(), 21u);

    // The stopped task comes late with its own template: neither the work nor the queue change.
    server->Excavate(Template(20), old_output, old_stop);
    EXPECT_FALSE(worker.Read(kQuiet).has_value());
    ::testing::internal::CaptureStdout();
    const Solution zero{Bytes4(), CoinbaseNonce(1)};
    worker.Report(1, 20, zero);  // would meet the lowest target; checked against the hopeless one
    EXPECT_FALSE(output->ReceiveFor(kQuiet).has_value());
    EXPECT_NE(::testing::internal::GetCapturedStdout().find("不满足难度"), std::string::npos);

    // A fresh queue and stop flag for the third task, with the default lowest target so that Solve
    // finds a nonce soon.
    output = std::make_shared<Output>(1);
    stop = std::make_shared<core::interfaces::MiningStop>();
    server->Excavate(Template(22), output, stop);
    auto work = worker.Work();
    ASSERT_TRUE(work.has_value());
    std::optional<Solution> good = Solve(*work, CoinbaseNonce(2));
    ASSERT_TRUE(good.has_value());
    // Stopped before the solution came: nothing is delivered.
    stop->Stop();
    worker.Report(1, 22, *good);
    EXPECT_FALSE(output->ReceiveFor(kQuiet).has_value());
    // The first queue is looked at last, to show that none of the reports above reached the task
    // that had been replaced.
    EXPECT_FALSE(old_output->TryReceive().has_value());

    // A template that cannot be work leaves none: a new worker gets nothing and results are ignored.
    ::testing::internal::CaptureStdout();
    server->Excavate(testing::MakeBlock(23, {}), std::make_shared<Output>(1), nullptr);
    EXPECT_NE(::testing::internal::GetCapturedStdout().find(
                  "MinerServer Excavate Error: Block Transactions len error\n"),
              std::string::npos);
    Worker late(server->Port());
    ASSERT_EQ(late.Register(), 0);
    EXPECT_FALSE(late.Read(kQuiet).has_value());
    late.Report(1, 23, *good);
    // A second registration closes the connection after the result before it was handled, so the
    // test ends with the ignored report processed.
    late.Send(Frame(kTypeRegistration, RegistrationBody(1)));
    EXPECT_TRUE(late.ClosedByServer());
}

// Runs the full circle with the real miner: template, work frame, solution, insertion into the
// fake chain and the next template.
TEST(MinerServer, TheMinerInsertsWhatAWorkerSolvesAndMovesItsWorkersToTheNextBlock) {
    // Above the height below which a found block waits a second before it is inserted.
    fakes::FakeChain chain(miner::kFoundBlockWaitBelowHeight);
    fakes::FakePool pool;
    // Chain, pool and server are declared before the miner, which gets plain pointers to them, so
    // they outlive it.
    auto server = StartServer();
    Worker worker(server->Port());
    ASSERT_EQ(worker.Register(), 0);
    ASSERT_TRUE(Eventually([&] { return server->RegisteredWorkers() == 1; }));

    miner::Miner node_miner(miner::MinerConfig{testing::TestAddress(4), "pool"});
    node_miner.SetBlockChain(&chain);
    node_miner.SetTxPool(&pool);
    node_miner.SetPowServer(server.get());
    // The inserted block returns to the miner over this channel, which is what moves it on to the
    // next height.
    chain.SubscribeValidatedBlockOnInsert(node_miner.NewBlockOnInsertCh());
    ASSERT_FALSE(node_miner.Start());
    ASSERT_FALSE(node_miner.StartMining());

    const uint64_t next = miner::kFoundBlockWaitBelowHeight + 1;
    auto work = worker.Work();
    ASSERT_TRUE(work.has_value());
    ASSERT_EQ(work->BlockHeadMeta->GetHeight(), next);
    std::optional<Solution> good = Solve(*work, CoinbaseNonce(3));
    ASSERT_TRUE(good.has_value());
    worker.Report(1, next, *good);

    ASSERT_TRUE(Eventually([&] { return !chain.Inserts().empty(); }, kWait));
    const fakes::FakeChain::Inserted inserted = chain.Inserts()[0];
    EXPECT_EQ(inserted.origin, core::interfaces::kOriginMining);
    EXPECT_EQ(inserted.block->GetHeight(), next);
    // The coinbase must pay the address from the miner's configuration, which shows that solving
    // changed the nonce and not the receiver.
    EXPECT_EQ(inserted.block->GetTransactions()[0]->GetAddress(), testing::TestAddress(4));
    EXPECT_LE(core::blocks::CalculateBlockHash(*inserted.block).bytes, TargetOf(*inserted.block).bytes);

    auto after = worker.Work();
    ASSERT_TRUE(after.has_value());
    EXPECT_EQ(after->BlockHeadMeta->GetHeight(), next + 1);
    // The new work must build on the very block the worker solved, not just carry the next height.
    EXPECT_EQ(after->BlockHeadMeta->GetPrevHash(), inserted.block->Hash());
}

}  // namespace
}  // namespace tevrin::miner::minerserver
