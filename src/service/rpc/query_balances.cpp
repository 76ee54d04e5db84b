// Handlers "total_supply" and "balances" of "/query": the supply statistics and the balances of up to
// 200 addresses.
#include <string>
#include <string_view>
#include <vector>

#include "core/account/address.hpp"
#include "core/stores/balance.hpp"
#include "service/rpc/params.hpp"
#include "service/rpc/response.hpp"
#include "service/rpc/rpc_service.hpp"
#include "service/server/total_supply_object.hpp"

namespace tevrin::service::rpc {

namespace {

// Caps the state reads that one request can cause, since each address costs one.
constexpr size_t kMaxBalanceAddresses = 200;  // addresses per request

// The amount with unit 0 and the one numeral byte 0: what an address without a record holds.
core::fields::Amount NoCoins() {
    core::fields::Amount zero;
    zero.Unit = 0;
    zero.Dist = 1;
    zero.Numeral = {0};
    return zero;
}

}  // namespace

// Any failure to reach the state or read the record ends the reply with that error, so no partial
// statistics are sent.
void RpcService::totalSupply(const RpcRequest&, server::Response& w) {
    auto current = state();
    if (!current.ok()) return ResponseError(w, current.error());
    core::sys::Result<core::stores::TotalSupply> record = (*current)->ReadTotalSupply();
    if (!record.ok()) return ResponseError(w, record.error());
    const server::TotalSupplyObject rendered = server::RenderTotalSupplyObject(*record, false);
    nlohmann::json object = nlohmann::json::object();
    for (const auto& [key, number] : rendered.numbers) {
        const std::string& name = key;  // clang 14 cannot capture a structured binding
        // The visitor stores each number in the type it holds, so the JSON carries bare numbers
        // and not texts.
        std::visit([&object, &name](auto value) { object[name] = value; }, number);
    }
    ResponseData(w, std::move(object));
}

// Parses the whole address list before the state is touched. One bad address or one failed read
// ends the request with an error, so the caller gets an entry for each address or no list at all.
// Entries keep the order of the request, and repeated addresses are answered again.
void RpcService::balances(const RpcRequest& r, server::Response& w) {
    const std::string_view list_text = TrimSpace(r.form.First("address_list"));
    if (list_text.empty()) return ResponseErrorString(w, "param address_list must give");
    std::vector<core::fields::Bytes21> addresses;
    // For "A,B" the first pass takes "A" and moves start to 2, and the second finds no comma,
    // takes the rest and stops. A trailing comma yields an empty last piece, which is checked as
    // an address like the others.
    for (size_t start = 0;;) {
        const size_t comma = list_text.find(',', start);
        // Pieces are not trimmed.
        const std::string_view piece =
            list_text.substr(start, comma == std::string_view::npos ? comma : comma - start);
        core::sys::Result<core::fields::Bytes21> address = core::account::CheckReadableAddress(piece);
        if (!address.ok()) return ResponseError(w, address.error());
        addresses.push_back(*address);
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    // Counted after parsing, so a malformed address in an overlong list is reported first.
    if (addresses.size() > kMaxBalanceAddresses)
        return ResponseErrorString(w, "address number cannot over 200");

    std::string kind(r.form.First("kind"));
    for (char& c : kind) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    // The kind is a set of letters in any order and case: "hd" selects coins and diamonds. A
    // non-empty kind with none of the three letters gives an empty object for each address.
    const bool all = kind.empty();
    const bool coins = all || kind.find('h') != std::string::npos;
    const bool satoshi = all || kind.find('s') != std::string::npos;
    const bool diamonds = all || kind.find('d') != std::string::npos;
    const bool unitmei = CheckParamBool(r.form, "unitmei", false);

    // Obtained once, so all the addresses are read through the same state.
    auto current = state();
    if (!current.ok()) return ResponseError(w, current.error());
    nlohmann::json list = nlohmann::json::array();
    for (const core::fields::Bytes21& address : addresses) {
        core::sys::Result<std::optional<core::stores::Balance>> read = (*current)->Balance(address);
        if (!read.ok()) return ResponseError(w, read.error());
        nlohmann::json item = nlohmann::json::object();
        const std::optional<core::stores::Balance>& balance = *read;
        // An address without a record is not an error and shows zero in each selected member.
        if (coins) item["tevrin"] = (balance ? balance->Tevrin : NoCoins()).ToMeiOrFinString(unitmei);
        if (satoshi) item["satoshi"] = balance ? balance->Satoshi.value : uint64_t{0};
        if (diamonds) item["diamond"] = balance ? balance->Diamond.value : uint32_t{0};
        list.push_back(std::move(item));
    }
    ResponseData(w, nlohmann::json{{"list", std::move(list)}});
}

}  // namespace tevrin::service::rpc
