// This network's constants read as what they claim to be.
#include "core/genesis/network.hpp"

#include <gtest/gtest.h>

#include "core/account/address.hpp"

namespace tevrin::core::genesis {
namespace {

TEST(Network, AddressesRead) {
    for (std::string_view text : {kGenesisCoinbaseAddress, kCoinbasePlaceholderAddress}) {
        auto address = account::CheckReadableAddress(text);
        ASSERT_TRUE(address.ok()) << text;
        EXPECT_EQ(address->ToReadable(), text);
        EXPECT_EQ(address->bytes[0], account::kAddressVersion);
    }
    EXPECT_NE(kGenesisCoinbaseAddress, kCoinbasePlaceholderAddress);
}

}  // namespace
}  // namespace tevrin::core::genesis
