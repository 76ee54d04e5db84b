// Common size of the sixteen 512-bit digests of the vexlo core.
#pragma once

#include <cstddef>

namespace tevrin::vexlo {

inline constexpr size_t kDigest512Size = 64;  // bytes

}  // namespace tevrin::vexlo
