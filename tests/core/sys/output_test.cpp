// Standard output through Print and PrintLine, read back from a pipe put in place of standard output.
#include "core/sys/output.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

namespace tevrin::core::sys {
namespace {

using namespace std::chrono_literals;

constexpr auto kReadBound = 20s;  // for output that comes after kPieceHoldBound

// Standard output goes into a pipe while the object lives.
class PipedStdout {
  public:
    PipedStdout() {
        FinishOutput();  // nothing of earlier tests is left held
        std::fflush(stdout);
        int fds[2];
        if (::pipe(fds) != 0) ADD_FAILURE() << "pipe";
        read_ = fds[0];
        saved_ = ::dup(STDOUT_FILENO);
        ::dup2(fds[1], STDOUT_FILENO);
        ::close(fds[1]);
    }
    ~PipedStdout() {
        std::fflush(stdout);
        ::dup2(saved_, STDOUT_FILENO);
        ::close(saved_);
        ::close(read_);
    }

    // Reads until `want` has come whole or the bound has passed; gives everything read.
    std::string ReadUntil(const std::string& want) {
        const auto deadline = std::chrono::steady_clock::now() + kReadBound;
        while (got_.find(want) == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left <= 0ms) break;
            pollfd p{read_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
            char buffer[4096];
            const ssize_t n = ::read(read_, buffer, sizeof buffer);
            if (n <= 0) break;
            got_.append(buffer, static_cast<size_t>(n));
        }
        return got_;
    }

  private:
    int read_ = -1;
    int saved_ = -1;
    std::string got_;
};

TEST(Output, ALineIsWrittenWholeWithTheOtherThreadsLineBeforeIt) {
    PipedStdout piped;
    Printf("sync blocks from peer %s: %d... ", "node-a", 51);
    std::thread other([] { PrintLine("[P2P] connected peers: 1 public"); });
    other.join();
    Print("got blocks: 51 ~ 100, inserting... ");
    PrintLine("OK");
    const std::string got = piped.ReadUntil("OK\n");
    const std::string joined =
        "[P2P] connected peers: 1 public\nsync blocks from peer node-a: 51... got blocks: 51 ~ 100, "
        "inserting... "
        "OK\n";
    // Only a machine too busy to start a thread within the bound writes the piece alone first.
    const std::string late =
        "sync blocks from peer node-a: 51... \n[P2P] connected peers: 1 public\ngot blocks: 51 ~ 100, "
        "inserting... OK\n";
    EXPECT_TRUE(got == joined || got == late) << got;
}

TEST(Output, APieceWhoseRestNeverComesIsWrittenAfterTheBound) {
    PipedStdout piped;
    std::thread printer([] { Print("start worker: #1 #2"); });
    printer.join();  // the thread is gone: its rest can never come
    EXPECT_EQ(piped.ReadUntil("start worker: #1 #2"), "start worker: #1 #2");
    PrintLine("discover new block height: 224");
    EXPECT_EQ(piped.ReadUntil("224\n"), "start worker: #1 #2\ndiscover new block height: 224\n");
}

}  // namespace
}  // namespace tevrin::core::sys
