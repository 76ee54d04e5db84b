// The client texts of the older HTTP interface on arbitrary bytes: the operate routes' commands (raw and
// hexadecimal) and the block feed's requests. A command always gets a reply text; a feed request that
// parses names exactly the height its digits spell.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/sys/output.hpp"
#include "service/deprecated/block_feed.hpp"
#include "service/deprecated/operate_route.hpp"

using namespace tevrin;

namespace {

void Require(bool ok, const char* what) {
    if (!ok) core::sys::Fatal(what);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const core::sys::ByteView buf(data, size);
    const service::deprecated::ApiContext ctx;  // no pool: a parsed transaction is refused, not added
    Require(!service::deprecated::routeOperateRequest(ctx, buf).empty(), "an operate reply is never empty");
    Require(!service::deprecated::routeOperateHexRequest(ctx, buf).empty(),
            "an operate reply is never empty");

    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto height = service::deprecated::parseBlockFeedRequest(text)) {
        const std::string_view digits = text.substr(text.find(' ') + 1);
        Require(std::to_string(*height) == digits || digits.starts_with('0'),
                "the height differs from its digits");
    }
    return 0;
}
