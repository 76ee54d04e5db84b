// Text from outside (peer and diamond names, addresses, messages) made safe to place in the HTML pages
// that the node's HTTP servers build by hand. Pure; any thread.
#pragma once

#include <string>
#include <string_view>

namespace tevrin::service::server {

// The text with &, <, >, " and ' written as character references, safe inside an element or a quoted
// attribute; a browser shows the same text.
std::string HtmlEscape(std::string_view text);

}  // namespace tevrin::service::server
