// Outside text made safe for an output line: control and non-ASCII bytes escaped, and long text cut.
// Pure; any thread. Used wherever a reply from another host is printed.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tevrin::core::sys {

// At most `max_bytes` bytes of `text`, every byte outside printable ASCII and every backslash written as
// \xNN; a cut text ends with "...(<n> bytes)" giving the whole length.
std::string PrintableExcerpt(std::string_view text, size_t max_bytes);

}  // namespace tevrin::core::sys
