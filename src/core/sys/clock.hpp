// The wall clock as the one ledger rule that depends on the time of day reads it (the age check of a
// bitcoin move), with a fixed time that tests put in its place. Read from any thread; the fixed time is
// set and cleared by tests only.
#pragma once

#include <cstdint>

namespace tevrin::core::sys {

// Seconds since the Unix epoch: the fixed time while one is set, else the system clock.
int64_t UnixNow();

// Makes UnixNow give `seconds` until ClearUnixNowForTests.
void SetUnixNowForTests(int64_t seconds);
void ClearUnixNowForTests();

}  // namespace tevrin::core::sys
