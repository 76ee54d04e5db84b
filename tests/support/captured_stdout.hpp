// Captures standard output from construction until Take, or until it goes away (a failed assertion that
// leaves the test early must not leave the capture open for the next test). What was printed before
// starts no line inside the capture, and Take has every piece printed so far, also one still waiting
// for the rest of its line. Used on the test's own thread.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "core/sys/output.hpp"

namespace tevrin::testing {

// The capture's start and end as two calls, for tests that capture around single statements.
inline void StartCapturedStdout() {
    core::sys::FinishOutput();
    ::testing::internal::CaptureStdout();
}
inline std::string TakeCapturedStdout() {
    core::sys::FlushOutput();
    return ::testing::internal::GetCapturedStdout();
}

class CapturedStdout {
  public:
    CapturedStdout() { StartCapturedStdout(); }
    ~CapturedStdout() {
        if (!taken_) (void)Take();
    }
    CapturedStdout(const CapturedStdout&) = delete;
    CapturedStdout& operator=(const CapturedStdout&) = delete;
    std::string Take() {
        taken_ = true;
        return TakeCapturedStdout();
    }

  private:
    bool taken_ = false;
};

}  // namespace tevrin::testing
