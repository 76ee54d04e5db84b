// The two warnings of the chain sync, printed between two banners so that an operator sees them in a
// busy output: the upgrade warning (a peer runs a newer protocol) and the fork warning (this chain
// differs from the peers' over more than 80 blocks). Any thread.
#pragma once

#include <string>
#include <string_view>

namespace tevrin::node::handler {

// Where the node software is obtained; named in the upgrade warning.
inline constexpr std::string_view kSoftwareSite = "https://tevrin.org";

// The four lines of the upgrade warning.
std::string_view UpgradeWarningText();
// The fork warning, English and Chinese.
std::string_view ForkWarningText();

// The start banner, the text and the end banner, joined into one line's text.
std::string WarningWithBanners(std::string_view text);

}  // namespace tevrin::node::handler
