// The "/query" route of the older HTTP interface: the request's form becomes a map of parameters, the
// parameter `action` picks a handler from an action table, and the handler's result map becomes the
// reply. Called by the service's route on the serving threads; the table is only read.
#pragma once

#include "service/deprecated/actions.hpp"
#include "service/server/http_message.hpp"

namespace tevrin::service::deprecated {

// Every form key (the body's for a form-encoded POST, PUT or PATCH, then the query string's) mapped to
// the concatenation of all its values in that order.
Params parseRequestQuery(const server::Request& req);

// Dispatches the parameters and writes the reply (status 200 in every case).
void routeQueryRequest(const ActionTable& table, const ApiContext& ctx, const Params& params,
                       server::Response& w);

}  // namespace tevrin::service::deprecated
