// Base58Check decoding and the address text check over the input as text. A text that decodes must be
// the encoding of what it decoded to; an accepted address of 21 bytes shows as the same text.
#include "core/account/address.hpp"

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/account/base58.hpp"

namespace {

void Require(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tevrin::core;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto payload = account::Base58CheckDecode(text);
    if (payload.ok()) {
        Require(!payload->empty() && text.size() <= account::kBase58CheckMaxText);
        Require(account::Base58CheckEncode(*payload) == text);
    }
    auto address = account::CheckReadableAddress(text);
    if (address.ok()) {
        Require(payload.ok() && text.size() <= account::kReadableAddressMax);
        Require(payload->front() <= account::kAddressVersionMax);
        if (payload->size() == fields::Bytes21::kSize) Require(address->ToReadable() == text);
    } else {
        const std::string why = address.error().text();
        Require(why == "Address format error" || why == "Address version error");
    }
    return 0;
}
