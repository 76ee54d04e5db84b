// Handlers "diamond", "vdns" and "channel" of "/query": a mined diamond by name or number, the owner of
// a diamond (the name service), and a payment channel.
#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/interfaces/block_store.hpp"
#include "core/stores/channel.hpp"
#include "core/stores/diamond.hpp"
#include "core/stores/diamond_smelt.hpp"
#include "core/sys/sprintf.hpp"
#include "service/rpc/params.hpp"
#include "service/rpc/response.hpp"
#include "service/rpc/rpc_service.hpp"
#include "vexlo/diamond.hpp"

namespace tevrin::service::rpc {

namespace {

using core::stores::DiamondSmelt;

// This is 2^24 - 1, well inside 32 bits, so a number that passes this bound can be narrowed to
// uint32_t without loss.
constexpr int64_t kMaxDiamondNumber = 16777215;  // the largest serial number a diamond can carry

// Copies the name's bytes one for one, so the text has the full length of the field.
std::string NameText(const core::fields::Bytes6& name) {
    return std::string(name.bytes.begin(), name.bytes.end());
}

// A decimal integer with an optional sign, from 1 to kMaxDiamondNumber; nothing otherwise.
std::optional<uint32_t> DiamondNumberText(std::string_view text) {
    // The sign is taken off by hand because std::from_chars accepts a leading minus but not a
    // leading plus.
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // A second sign is refused here because std::from_chars would accept a minus itself: "+-5"
    // would otherwise be read as -5.
    if (text.empty() || text.front() == '+' || text.front() == '-') return std::nullopt;
    int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 10);
    // Digits must fill the whole text. "12a" stops at the "a" and gives nothing, and a value too
    // large for 64 bits is reported through ec.
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    // The parsed value cannot be negative at this point, so the negation cannot overflow. The
    // range check then refuses every text with a minus, "-0" included, since the result is below
    // 1.
    if (negative) value = -value;
    if (value < 1 || value > kMaxDiamondNumber) return std::nullopt;
    return static_cast<uint32_t>(value);
}

}  // namespace

// The number takes precedence when both parameters are given, but a name is checked first, so a
// malformed name is refused even beside a usable number. The reply joins two sources: the store's
// record of how the diamond was mined, and the chain state for who holds it now.
void RpcService::diamond(const RpcRequest& r, server::Response& w) {
    const std::string_view name = TrimSpace(r.form.First("name"));
    if (!name.empty()) {
        if (name.size() != vexlo::kDiamondNameSize)
            return ResponseErrorString(w, "param diamond format error");
        if (!vexlo::IsDiamondValueString(name)) {
            return ResponseErrorString(w, core::sys::Sprintf("param diamond <%s> is not diamond name", name));
        }
    }
    const uint64_t number = CheckParamUint64(r.form, "number", 0);
    const bool unitmei = CheckParamBool(r.form, "unitmei", false);

    auto current = state();
    if (!current.ok()) return ResponseError(w, current.error());
    core::interfaces::BlockStore* store = (*current)->BlockStore();
    if (store == nullptr) return ResponseErrorString(w, "block store is not set.");
    // Starts as a successful but empty result, so that both lookups can assign to the same
    // variable and share the checks behind them.
    core::sys::Result<std::optional<DiamondSmelt>> found = std::optional<DiamondSmelt>();
    // A number of 0 counts as not given, which fits serial numbers that start at 1.
    if (number > 0) {
        found = store->ReadDiamondByNumber(static_cast<uint32_t>(number));  // the store takes 32 bits
    } else if (name.size() != vexlo::kDiamondNameSize) {
        // A name of a wrong length was refused above, so this branch is reached only when the name
        // is empty too.
        return ResponseErrorString(w, "param name or number must give");
    } else {
        found = store->ReadDiamond(core::fields::Bytes6(core::sys::AsBytes(name)));
    }
    if (!found.ok()) return ResponseError(w, found.error());
    // A failed read and a missing record are separate outcomes: the first carries an error, the
    // second is a success without a value.
    if (!*found) return ResponseErrorString(w, "diamond not find");
    const DiamondSmelt& smelt = **found;

    core::sys::Result<std::optional<core::stores::Diamond>> owner = (*current)->Diamond(smelt.Diamond);
    if (!owner.ok()) return ResponseError(w, owner.error());
    // When the state holds no record of the diamond, the miner is shown as the holder. The
    // reference points into either the state's result or the mined record, and both must stay
    // alive until the reply is built.
    const core::fields::Bytes21& belong = *owner ? (*owner)->Address : smelt.MinerAddress;
    ResponseData(w, nlohmann::json{
                        {"number", smelt.Number.value},
                        {"name", NameText(smelt.Diamond)},
                        {"miner_address", smelt.MinerAddress.ToReadable()},
                        {"approx_fee_offer", smelt.ApproxFeeOffer.ToMeiOrFinString(unitmei)},
                        {"nonce", smelt.Nonce.ToHex()},
                        {"custom_message", smelt.CustomMessage.ToHex()},
                        {"contain_block_height", smelt.ContainBlockHeight.value},
                        {"contain_block_hash", smelt.ContainBlockHash.ToHex()},
                        {"prev_block_hash", smelt.PrevContainBlockHash.ToHex()},
                        {"current_belong_address", belong.ToReadable()},
                    });
}

// The text is tried as a number first and then as a name. A number goes through two lookups: the
// store turns it into a name, and the state turns the name into the holder's address.
void RpcService::vdns(const RpcRequest& r, server::Response& w) {
    std::string text(r.form.First("diamond"));
    if (text.empty()) return ResponseErrorString(w, "param diamond must give");
    auto current = state();
    if (!current.ok()) return ResponseError(w, current.error());
    if (const std::optional<uint32_t> number = DiamondNumberText(text)) {
        // A number that the store cannot resolve stays as the text that was given.
        if (core::interfaces::BlockStore* store = (*current)->BlockStore()) {
            core::sys::Result<std::optional<DiamondSmelt>> found = store->ReadDiamondByNumber(*number);
            // Errors from the store are dropped on purpose of the fallback: the text stays
            // unchanged and goes on to the name check like any other input.
            if (found.ok() && *found) text = NameText((*found)->Diamond);
        }
    }
    if (vexlo::IsDiamondValueString(text)) {
        core::sys::Result<std::optional<core::stores::Diamond>> owner =
            (*current)->Diamond(core::fields::Bytes6(core::sys::AsBytes(text)));
        if (!owner.ok()) return ResponseError(w, owner.error());
        if (*owner) return ResponseData(w, nlohmann::json{{"address", (*owner)->Address.ToReadable()}});
    }
    // Reached when the text is not a diamond name and when the state has no record of it. After a
    // number has been resolved, the message shows the name it led to, not the number that was
    // sent.
    ResponseErrorString(w, core::sys::Sprintf("diamond <%s> not find.", text));
}

void RpcService::channel(const RpcRequest& r, server::Response& w) {
    const std::string_view id_text = TrimSpace(r.form.First("id"));
    core::sys::Result<core::sys::Bytes> id = DecodeHexText(id_text);
    // An empty id ends here as well, whether the decoder fails on it or gives no bytes. The length
    // check also has to come before the Bytes16 is built from the decoded bytes below.
    if (!id.ok() || id->size() != core::fields::Bytes16::kSize) {
        return ResponseErrorString(w, "channel id format error");
    }
    const bool unitmei = CheckParamBool(r.form, "unitmei", false);
    auto current = state();
    if (!current.ok()) return ResponseError(w, current.error());
    core::sys::Result<std::optional<core::stores::Channel>> read =
        (*current)->Channel(core::fields::Bytes16(core::sys::ByteView(*id)));
    if (!read.ok()) return ResponseError(w, read.error());
    if (!*read) return ResponseErrorString(w, "channel not find");
    const core::stores::Channel& c = **read;
    // The id goes back as the caller wrote it, apart from surrounding space, so its letter case is
    // kept.
    ResponseData(w, nlohmann::json{
                        {"id", std::string(id_text)},
                        {"status", c.Status.value},
                        {"left_address", c.LeftAddress.ToReadable()},
                        {"right_address", c.RightAddress.ToReadable()},
                        {"left_amount", c.LeftAmount.ToMeiOrFinString(unitmei)},
                        {"right_amount", c.RightAmount.ToMeiOrFinString(unitmei)},
                        {"reuse_version", c.ReuseVersion.value},
                        {"lock_block", c.ArbitrationLockBlock.value},
                    });
}

}  // namespace tevrin::service::rpc
