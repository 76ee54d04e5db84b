#include "mint/blockchain/database_version.hpp"

namespace tevrin::mint::blockchain {

core::sys::Error CheckAndUpdateBlockchainDatabaseVersion(const core::sys::Inicnf& cnf) {
    // Other versions' folders are neither read nor changed; nothing to convert yet.
    (void)cnf.MustDataDirCheckVersion(core::sys::kDataFormatVersion);
    return core::sys::Error();
}

}  // namespace tevrin::mint::blockchain
