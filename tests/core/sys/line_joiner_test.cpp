#include "core/sys/line_joiner.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace tevrin::core::sys {
namespace {

using namespace std::chrono_literals;
using Clock = LineJoiner::Clock;

constexpr auto kHold = 1s;

// Threads are told apart by id only: two real threads' ids stand for any two printers.
struct TwoThreads {
    std::thread::id a, b;
    TwoThreads() {
        std::thread ta([this] { a = std::this_thread::get_id(); });
        ta.join();
        std::thread tb([this] { b = std::this_thread::get_id(); });
        tb.join();
        // Ids of ended threads may be given again; a running one's never is.
        if (a == b) b = std::this_thread::get_id();
    }
};

class LineJoinerTest : public ::testing::Test {
  protected:
    LineJoiner joiner_{[this](std::string_view bytes) { out_.append(bytes); }, kHold};
    std::string out_;
    TwoThreads ids_;
    const Clock::time_point t0_ = Clock::now();
};

TEST_F(LineJoinerTest, APieceWaitsForTheRestOfItsLineWhileOtherLinesPass) {
    EXPECT_EQ(joiner_.Write(ids_.a, "start worker:", false, t0_), t0_ + kHold);
    EXPECT_EQ(joiner_.Write(ids_.a, " #1", false, t0_ + 100ms), t0_ + kHold);  // the rest keeps the bound
    EXPECT_FALSE(joiner_.Write(ids_.b, "discover new block height: 224", true, t0_ + 200ms));
    EXPECT_EQ(out_, "discover new block height: 224\n");
    EXPECT_FALSE(joiner_.Write(ids_.a, " #2", true, t0_ + 300ms));
    EXPECT_EQ(out_, "discover new block height: 224\nstart worker: #1 #2\n");
    EXPECT_FALSE(joiner_.WriteExpired(t0_ + 10s));
}

TEST_F(LineJoinerTest, ALatePieceIsWrittenAloneAndAnotherThreadsTextStartsANewLine) {
    ASSERT_TRUE(joiner_.Write(ids_.a, "got blocks: 1 ~ 50, inserting... ", false, t0_));
    EXPECT_EQ(joiner_.WriteExpired(t0_ + 999ms), t0_ + kHold);
    EXPECT_EQ(out_, "");
    EXPECT_FALSE(joiner_.WriteExpired(t0_ + kHold));
    EXPECT_EQ(out_, "got blocks: 1 ~ 50, inserting... ");
    EXPECT_FALSE(joiner_.Write(ids_.b, "[P2P] connected peers: 1", true, t0_ + 2s));
    EXPECT_FALSE(joiner_.Write(ids_.a, "OK", true, t0_ + 3s));
    EXPECT_EQ(out_, "got blocks: 1 ~ 50, inserting... \n[P2P] connected peers: 1\nOK\n");
}

TEST_F(LineJoinerTest, ALatePieceContinuedByItsOwnThreadKeepsItsCharacters) {
    ASSERT_TRUE(joiner_.Write(ids_.a, "[Database] Checking block height:   0", false, t0_));
    EXPECT_FALSE(joiner_.WriteExpired(t0_ + 2s));
    // Its line is open: more of it goes out at once, and so does its end.
    EXPECT_FALSE(joiner_.Write(ids_.a, "\b\b\b 10", false, t0_ + 3s));
    EXPECT_FALSE(joiner_.Write(ids_.a, "\b\b\b 20\nRollback done.", true, t0_ + 4s));
    EXPECT_EQ(out_, "[Database] Checking block height:   0\b\b\b 10\b\b\b 20\nRollback done.\n");
}

TEST_F(LineJoinerTest, WholeLinesGoOutAtOnceAndOnlyTheLastPieceWaits) {
    EXPECT_EQ(joiner_.Write(ids_.a, "one\ntwo\nthr", false, t0_), t0_ + kHold);
    EXPECT_EQ(out_, "one\ntwo\n");
    // A new piece after a line end waits from its own start.
    EXPECT_EQ(joiner_.Write(ids_.a, "ee\nfo", false, t0_ + 500ms), t0_ + 500ms + kHold);
    EXPECT_EQ(out_, "one\ntwo\nthree\n");
    EXPECT_EQ(joiner_.WriteExpired(t0_ + kHold), t0_ + 500ms + kHold);
    EXPECT_EQ(joiner_.Write(ids_.a, "", false, t0_ + kHold), t0_ + 500ms + kHold);  // the piece still waits
    EXPECT_EQ(out_, "one\ntwo\nthree\n");
}

TEST_F(LineJoinerTest, FlushAndFinishWriteThePiecesInTheOrderBegun) {
    ASSERT_TRUE(joiner_.Write(ids_.b, "piece of b", false, t0_));
    ASSERT_TRUE(joiner_.Write(ids_.a, "piece of a", false, t0_ + 1ms));
    joiner_.Flush();
    EXPECT_EQ(out_, "piece of b\npiece of a");
    EXPECT_FALSE(joiner_.Write(ids_.a, " and its rest", true, t0_ + 2ms));
    ASSERT_TRUE(joiner_.Write(ids_.b, "last of b", false, t0_ + 3ms));
    std::string seen_before_then;
    joiner_.Finish([&] { seen_before_then = out_; });
    EXPECT_EQ(seen_before_then, "piece of b\npiece of a and its rest\nlast of b\n");
    EXPECT_EQ(out_, seen_before_then);
    EXPECT_FALSE(joiner_.WriteExpired(t0_ + 10s));
    joiner_.Finish();
    EXPECT_EQ(out_, seen_before_then);  // nothing open, nothing added
}

// Threads print their lines in three parts each, with late pieces written alone meanwhile: no line of
// the output holds two threads' texts, and each thread's parts come out whole and in order.
TEST(LineJoiner, LinesOfManyThreadsNeverMix) {
    constexpr int kThreads = 8;
    constexpr int kLines = 300;
    std::string out;
    LineJoiner joiner([&out](std::string_view bytes) { out.append(bytes); }, 0ms);  // every piece is late
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&joiner, t] {
            const std::string tag = std::to_string(t);
            for (int i = 0; i < kLines; ++i) {
                (void)joiner.Write(std::this_thread::get_id(), tag + "a|", false, Clock::now());
                (void)joiner.WriteExpired(Clock::now());
                (void)joiner.Write(std::this_thread::get_id(), tag + "b|", false, Clock::now());
                (void)joiner.Write(std::this_thread::get_id(), tag + "c|", true, Clock::now());
            }
        });
    }
    for (auto& t : threads) t.join();
    joiner.Finish();

    std::vector<std::string> parts(kThreads);  // each thread's parts in the order they came out
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        ASSERT_FALSE(line.empty());
        ASSERT_EQ(line.size() % 3, 0u) << line;
        for (size_t i = 0; i < line.size(); i += 3) {
            ASSERT_EQ(line[i], line[0]) << "a line with two threads' texts: " << line;
            parts[line[i] - '0'] += line.substr(i + 1, 1);
        }
    }
    std::string want;
    for (int i = 0; i < kLines; ++i) want += "abc";
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(parts[t], want) << t;
}

}  // namespace
}  // namespace tevrin::core::sys
