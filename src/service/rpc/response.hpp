// The reply envelope of the newer HTTP interface: every reply has status 200 and a JSON object whose
// member "ret" is 0 on success and 1 on failure, a failure carrying its message in "errmsg". Called by
// the handlers on the serving threads; each call writes into the one reply it is given.
#pragma once

#include <nlohmann/json.hpp>
#include <string_view>

#include "core/sys/error.hpp"
#include "service/server/http_message.hpp"

namespace tevrin::service::rpc {

inline constexpr std::string_view kReplyContentType = "text/json; utf-8";

// The object (an empty one when null) with "ret" 0 added unless it has "ret"; then ResponseJSON.
void ResponseData(server::Response& w, nlohmann::json object = nullptr);
// {"errmsg": text, "ret": 1}.
void ResponseErrorString(server::Response& w, std::string_view text);
void ResponseError(server::Response& w, const core::sys::Error& err);
// Encodes the value and hands the bytes to ResponseJSONbytes; an encoding failure writes nothing and
// is returned.
[[nodiscard]] core::sys::Error ResponseJSON(server::Response& w, const nlohmann::json& value);
// Sets Access-Control-Allow-Origin "*" (unless already set) and the JSON content type, status 200,
// then the bytes.
void ResponseJSONbytes(server::Response& w, std::string_view bytes);

}  // namespace tevrin::service::rpc
