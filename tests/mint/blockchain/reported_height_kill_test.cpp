// A writer process inserts blocks through the engine, alone and in batches, while a reader thread of its
// own reports every new height that State() shows; the test kills the writer with SIGKILL the moment a
// report arrives. Reopened, the chain holds that height: what readers were shown was stored already.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>

#include "support/child_test.hpp"
#include "support/engine_chain.hpp"
#include "support/keys.hpp"
#include "support/scratch_dir.hpp"

namespace tevrin::mint::blockchain {
namespace {

using core::interfaces::BlockPtr;

constexpr const char* kFolderVariable = "TEVRIN_REPORTED_KILL_FOLDER";
constexpr const char* kReportFdVariable = "TEVRIN_REPORTED_KILL_FD";
constexpr const char* kWriterTest = "ReportedHeightKillWriter.DISABLED_InsertAndReportUntilKilled";
constexpr int kKills = 12;
constexpr int kMaxBlocksBeforeKill = 4;    // reports awaited past the height at start, at most
constexpr int kReportWaitMillis = 20000;   // milliseconds for the next report
constexpr uint64_t kTooFarAhead = 100000;  // heights: the writer is never let run this far
constexpr uint64_t kMaxBatch = 5;          // blocks the writer inserts together, at most
// Seconds between the writer's blocks: slower than the target block time, so that however far the writer
// gets before a kill (a busy machine may let it run for long), every retarget keeps the lowest difficulty.
constexpr uint64_t kSlowBlockSeconds = 2 * 300;

// Run only as the child of the test below, which names the folder and the report pipe.
TEST(ReportedHeightKillWriter, DISABLED_InsertAndReportUntilKilled) {
    const char* folder = std::getenv(kFolderVariable);
    const char* fd_text = std::getenv(kReportFdVariable);
    if (folder == nullptr || fd_text == nullptr) GTEST_SKIP() << "runs as the kill test's child";
    const int report_fd = std::atoi(fd_text);
    testing::EngineChain chain(folder);
    ASSERT_FALSE(chain.Open());

    std::atomic<bool> failed{false};
    std::thread reader([&] {
        uint64_t shown = chain.Height();
        while (!failed.load()) {
            auto latest = chain.engine().State()->ReadLastestBlockHeadAndMeta();
            if (!latest.ok()) break;
            const uint64_t height = (*latest)->GetHeight();
            if (height <= shown) continue;
            shown = height;
            const std::string line = std::to_string(height) + "\n";
            if (::write(report_fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) break;
        }
    });
    BlockPtr tip = chain.engine().State()->ReadLastestBlockHeadAndMeta().value();
    while (tip->GetHeight() < kTooFarAhead) {
        const size_t batch = 1 + tip->GetHeight() % kMaxBatch;
        auto next = testing::CoinbaseBlocksAfter(tip, batch, testing::TestAddress(0), kSlowBlockSeconds);
        chain.SetNow(next.back()->GetTimestamp());
        const auto done = chain.engine().InsertBlocks(next, core::interfaces::kOriginDiscover);
        if (done.error) {
            ADD_FAILURE() << done.error.text();
            break;
        }
        tip = next.back();
    }
    failed.store(true);
    reader.join();
}

// The next reported height, or 0 when none came within the bound.
uint64_t NextReport(int fd, std::string& pending) {
    for (;;) {
        if (auto end = pending.find('\n'); end != std::string::npos) {
            const uint64_t height = std::stoull(pending.substr(0, end));
            pending.erase(0, end + 1);
            return height;
        }
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, kReportWaitMillis) <= 0) return 0;
        char buffer[256];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) return 0;
        pending.append(buffer, static_cast<size_t>(n));
    }
}

TEST(ReportedHeightKill, AHeightShownToReadersSurvivesSigkill) {
    testing::ScratchDir dir;
    const std::string folder = dir / "data";
    const std::string log = dir / "writer.log";
    std::mt19937 random(20260514);  // fixed, so a failure repeats
    std::uniform_int_distribution<int> reports_to_wait(1, kMaxBlocksBeforeKill);

    uint64_t kept = 0;  // the height the chain held when it was last opened
    for (int kill = 0; kill < kKills; ++kill) {
        SCOPED_TRACE("kill " + std::to_string(kill));
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        ASSERT_EQ(::setenv(kFolderVariable, folder.c_str(), 1), 0);
        ASSERT_EQ(::setenv(kReportFdVariable, std::to_string(fds[1]).c_str(), 1), 0);
        const pid_t pid = testing::StartChildTest(kWriterTest, log);
        ::unsetenv(kFolderVariable);
        ::unsetenv(kReportFdVariable);
        ::close(fds[1]);
        ASSERT_GT(pid, 0);

        std::string pending;
        uint64_t reported = 0;
        for (int wait = reports_to_wait(random); wait > 0; --wait) {
            reported = NextReport(fds[0], pending);
            if (reported == 0) break;
        }
        ::kill(pid, SIGKILL);  // at once, before anything else
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ::close(fds[0]);
        ASSERT_GT(reported, kept) << "no new height was reported:\n" << testing::ReadTextFile(log);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << testing::ReadTextFile(log);

        testing::EngineChain chain(folder);
        ASSERT_FALSE(chain.Open());
        kept = chain.Height();
        EXPECT_GE(kept, reported) << "a height shown to readers was lost";
        auto stored = chain.engine().State()->BlockStore()->ReadBlockHashByHeight(reported);
        ASSERT_TRUE(stored.ok()) << stored.error().text();
        EXPECT_TRUE(stored->has_value()) << "block " << reported << " was shown but never stored";
        chain.Close();
        if (::testing::Test::HasFailure()) return;
    }
}

}  // namespace
}  // namespace tevrin::mint::blockchain
