// LedgerTest: the GoogleTest fixture base of ledger rule tests. Every test starts and ends with the
// process-wide settings at their defaults (development flag off, 288 blocks, 300 seconds) and gets a
// fresh in-memory root state. Single test thread.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "core/sys/settings.hpp"
#include "support/mem_chain_state.hpp"

namespace tevrin::testing {

inline void ResetSettings() {
    auto& s = core::sys::GlobalSettings();
    s.development = false;
    s.retarget_interval = core::sys::kDefaultRetargetInterval;
    s.target_block_time = core::sys::kDefaultTargetBlockTime;
}

class LedgerTest : public ::testing::Test {
  protected:
    // The constructor and destructor reset, so a test's own SetUp and TearDown need not call the base.
    LedgerTest() { ResetSettings(); }
    ~LedgerTest() override { ResetSettings(); }

    static void SetDevelopment(bool on) { core::sys::GlobalSettings().development = on; }

    std::shared_ptr<MemChainState> state = std::make_shared<MemChainState>();
};

}  // namespace tevrin::testing
