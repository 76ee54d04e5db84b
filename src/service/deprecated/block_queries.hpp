// The handlers of the older interface's block and transaction queries: block summaries, the tip, one
// block, one transaction with its actions, a transaction's confirmation and the two per-block logs.
// AddBlockQueryActions puts them into the action table under their names. Stateless apart from the
// shared block cache; called on the server's threads, several at once.
#pragma once

#include "service/deprecated/actions.hpp"

namespace tevrin::service::deprecated {

ResultMap getBlockAbstractList(const ApiContext& ctx, const Params& params);
ResultMap getLastBlockHeight(const ApiContext& ctx, const Params& params);
ResultMap getBlockIntro(const ApiContext& ctx, const Params& params);
ResultMap getTransactionIntro(const ApiContext& ctx, const Params& params);
ResultMap txStatus(const ApiContext& ctx, const Params& params);
ResultMap getAllTransferLogByBlockHeight(const ApiContext& ctx, const Params& params);
ResultMap getAllOperateActionLogByBlockHeight(const ApiContext& ctx, const Params& params);

}  // namespace tevrin::service::deprecated
