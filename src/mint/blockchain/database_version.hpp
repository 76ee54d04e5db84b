// Start-up check of the data folder's format version. Called once by start-up.
#pragma once

#include "core/sys/config.hpp"
#include "core/sys/error.hpp"

namespace tevrin::mint::blockchain {

// Looks whether the folder of the current format version exists; succeeds either way and changes
// nothing (the stores create the folder when they first open it).
[[nodiscard]] core::sys::Error CheckAndUpdateBlockchainDatabaseVersion(const core::sys::Inicnf& cnf);

}  // namespace tevrin::mint::blockchain
