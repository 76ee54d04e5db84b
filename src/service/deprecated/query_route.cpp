/*
 * Reads a request's form into a parameter map, runs the handler named by `action` and writes its
 * result map as JSON. A handler that needs its own layout returns finished text under "jsondata",
 * which bypasses the general writer.
 */
#include "service/deprecated/query_route.hpp"

#include <nlohmann/json.hpp>

#include "service/server/json_writer.hpp"

namespace tevrin::service::deprecated {

Params parseRequestQuery(const server::Request& req) {
    Params params;
    const server::FormValues form = req.Form(true);
    for (const auto& [key, values] : form.Entries()) {
        // Repeated keys are joined without a separator: a=1&a=2 gives "12".
        std::string joined;
        for (const std::string& v : values) joined += v;
        params.emplace(key, std::move(joined));
    }
    return params;
}

void routeQueryRequest(const ActionTable& table, const ApiContext& ctx, const Params& params,
                       server::Response& w) {
    const auto action = params.find("action");
    if (action == params.end()) return w.Write("must action");
    const auto handler = table.find(action->second);
    if (handler == table.end()) return w.Write("not find action");
    const ResultMap result = handler->second(ctx, params);
    // Headers are set before the body is written.
    w.SetHeader("Content-Type", "text/json;charset=utf-8");
    w.SetHeader("Access-Control-Allow-Origin", "*");
    // A new account's key must not stay in a cache on the way back.
    if (result.contains("private_key")) w.SetHeader("Cache-Control", "no-store");
    // Other members of the map are dropped in this case.
    if (const auto jsondata = result.find("jsondata"); jsondata != result.end())
        return w.Write(jsondata->second);
    nlohmann::json object = nlohmann::json::object();
    // Values are texts, so even numbers appear as JSON strings.
    for (const auto& [key, value] : result) object[key] = value;
    core::sys::Result<std::string> text = server::WriteJson(object);
    w.Write(text.ok() ? *text : std::string("data not json"));
}

}  // namespace tevrin::service::deprecated
