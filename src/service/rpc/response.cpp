/*
 * Turns handler results into the JSON envelope and writes it to the reply. Data and error replies
 * both pass through the encoder and then the byte writer, so headers and status are touched only
 * after encoding has succeeded.
 */
#include "service/rpc/response.hpp"

#include "service/server/json_writer.hpp"

namespace tevrin::service::rpc {

void ResponseData(server::Response& w, nlohmann::json object) {
    if (object.is_null()) object = nlohmann::json::object();
    // The value must be an object by now, since indexing an array by name throws. A handler's own
    // "ret" is kept.
    if (!object.contains("ret")) object["ret"] = 0;
    (void)ResponseJSON(w, object);  // nothing is written when it cannot be encoded
}

void ResponseErrorString(server::Response& w, std::string_view text) {
    (void)ResponseJSON(w, nlohmann::json{{"ret", 1}, {"errmsg", std::string(text)}});
}

void ResponseError(server::Response& w, const core::sys::Error& err) { ResponseErrorString(w, err.text()); }

core::sys::Error ResponseJSON(server::Response& w, const nlohmann::json& value) {
    core::sys::Result<std::string> text = server::WriteJson(value);
    if (!text.ok()) return text.error();
    ResponseJSONbytes(w, *text);
    return {};
}

void ResponseJSONbytes(server::Response& w, std::string_view bytes) {
    if (!w.HasHeader("Access-Control-Allow-Origin")) w.SetHeader("Access-Control-Allow-Origin", "*");
    w.SetHeader("Content-Type", kReplyContentType);
    w.SetStatus(server::kStatusOk);
    w.Write(bytes);
}

}  // namespace tevrin::service::rpc
