// This network's constants read as what they claim to be.
#include "core/genesis/network.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "core/account/address.hpp"

namespace tevrin::core::genesis {
namespace {

// Reads each address constant from text and back, checks its version byte, then looks for
// duplicates across the whole set.
TEST(Network, AddressesRead) {
    std::vector<std::string_view> all = {kGenesisCoinbaseAddress, kCoinbasePlaceholderAddress};
    all.insert(all.end(), kHeightOneCreditAddresses.begin(), kHeightOneCreditAddresses.end());
    for (std::string_view text : all) {
        auto address = account::CheckReadableAddress(text);
        ASSERT_TRUE(address.ok()) << text;
        // Writing the address out again must give the very same text, checksum included.
        EXPECT_EQ(address->ToReadable(), text);
        EXPECT_EQ(address->bytes[0], account::kAddressVersion);
    }
    // Sorting puts equal texts side by side, where adjacent_find can see them.
    std::sort(all.begin(), all.end());
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end()) << "two constants share an address";
}

}  // namespace
}  // namespace tevrin::core::genesis
