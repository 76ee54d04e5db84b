// The home page of the older HTTP interface: a few lines on the tip, the recent power, the average block
// times over five windows, the pool and the peers, served on "/" and on every path no other route takes.
// Each line is HTML-escaped, since peer and diamond names in it come from outside.
// The page is rebuilt at most every kHomePageCacheTime seconds; requests on the serving threads wait for
// one rebuild under the page mutex and then share its bytes.
#pragma once

#include <string>

#include "service/deprecated/actions.hpp"

namespace tevrin::service::deprecated {

inline constexpr size_t kHomePageMaxDiamonds = 200;  // pooled diamond transactions named on the page
inline constexpr std::string_view kHomePageLineEnd = "\n\n<br><br> ";

// The reply body: the cached page while it is fresh, else a new one; the error text of the tip or
// latest-diamond read when those fail (the cached page is kept then).
std::string dealHome(const ApiContext& ctx);

}  // namespace tevrin::service::deprecated
