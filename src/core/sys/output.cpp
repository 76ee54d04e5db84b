#include "core/sys/output.hpp"

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "core/sys/line_joiner.hpp"

namespace tevrin::core::sys {

namespace {

using Clock = LineJoiner::Clock;

// The joiner of standard output and the task that writes the pieces whose rest is late. Built on the
// first output and never destroyed: threads may print until the process is gone, so the task (started
// with the first held piece) lives as long as the process and no exit handler may destroy what it uses.
class StandardOutput {
  public:
    StandardOutput()
        : joiner_(
              [](std::string_view bytes) {
                  std::fwrite(bytes.data(), 1, bytes.size(), stdout);
                  std::fflush(stdout);
              },
              kPieceHoldBound) {
        std::atexit([] { Get().joiner_.Finish(); });
    }

    static StandardOutput& Get() {
        static StandardOutput* output = new StandardOutput();  // never destroyed, see above
        return *output;
    }

    void Write(std::string_view text, bool end_line) {
        if (joiner_.Write(std::this_thread::get_id(), text, end_line, Clock::now())) {
            std::call_once(writer_started_, [this] { writer_ = std::thread([this] { WriteLatePieces(); }); });
            {
                std::lock_guard lock(wake_mutex_);
                woken_ = true;
            }
            wake_.notify_one();
        }
    }

    LineJoiner& joiner() { return joiner_; }

  private:
    void WriteLatePieces() {
        for (;;) {
            const std::optional<Clock::time_point> next = joiner_.WriteExpired(Clock::now());
            std::unique_lock lock(wake_mutex_);
            if (next) {
                wake_.wait_until(lock, *next, [this] { return woken_; });
            } else {
                wake_.wait(lock, [this] { return woken_; });
            }
            woken_ = false;
        }
    }

    LineJoiner joiner_;
    std::mutex wake_mutex_;  // guards woken_
    std::condition_variable wake_;
    bool woken_ = false;  // a piece was held since the writer last looked
    std::once_flag writer_started_;
    std::thread writer_;  // the late-piece writer; runs until the process ends
};

}  // namespace

void Print(std::string_view text) { StandardOutput::Get().Write(text, false); }

void PrintLine(std::string_view text) { StandardOutput::Get().Write(text, true); }

void FlushOutput() { StandardOutput::Get().joiner().Flush(); }

void FinishOutput() { StandardOutput::Get().joiner().Finish(); }

void PrintErrorLine(std::string_view text) {
    StandardOutput::Get().joiner().Finish([text] {
        std::fwrite(text.data(), 1, text.size(), stderr);
        std::fputc('\n', stderr);
        std::fflush(stderr);
    });
}

void ExitOnConfigError(std::string_view text) {
    PrintLine(text);
    FinishOutput();
    std::_Exit(1);
}

void Fatal(std::string_view message) {
    PrintErrorLine(std::string("[Fatal] ").append(message));
    std::abort();
}

}  // namespace tevrin::core::sys
