/*
 * Hashes byte strings with librhash through contexts that are private to a thread, one for each
 * algorithm. The overloads that return an array call the span overloads, which pass their context
 * to Digest to be readied, fed and finished. The threads share only the one-time library setup.
 */
#include "core/account/digests.hpp"

#include <rhash.h>

#include <memory>
#include <mutex>

#include "core/sys/output.hpp"

namespace tevrin::core::account {
namespace {

struct ContextFree {
    void operator()(rhash_context* ctx) const { rhash_free(ctx); }
};
using Context = std::unique_ptr<rhash_context, ContextFree>;

std::once_flag library_once;

// The calling thread's context for one algorithm, reset and ready for a new message.
rhash_context* FreshContext(Context& slot, unsigned hash_id) {
    if (!slot) {
        // Setup has to come before rhash_init; the flag makes threads that arrive together wait
        // until it is done.
        std::call_once(library_once, [] { rhash_library_init(); });
        slot.reset(rhash_init(hash_id));
        if (!slot) sys::Fatal("rhash: cannot create a hashing context");
    } else {
        rhash_reset(slot.get());
    }
    return slot.get();
}

void Digest(Context& slot, unsigned hash_id, sys::ByteView data, uint8_t* out) {
    rhash_context* ctx = FreshContext(slot, hash_id);
    // An empty view may hold a null pointer, so the update is skipped; finishing then gives the
    // digest of the empty message.
    if (!data.empty()) rhash_update(ctx, data.data(), data.size());
    rhash_final(ctx, out);
}

thread_local Context sha256_context;
thread_local Context ripemd160_context;

}  // namespace

void Sha256(sys::ByteView data, std::span<uint8_t, kSha256Size> out) {
    Digest(sha256_context, RHASH_SHA256, data, out.data());
}

std::array<uint8_t, kSha256Size> Sha256(sys::ByteView data) {
    std::array<uint8_t, kSha256Size> out;
    Sha256(data, out);
    return out;
}

void Ripemd160(sys::ByteView data, std::span<uint8_t, kRipemd160Size> out) {
    Digest(ripemd160_context, RHASH_RIPEMD160, data, out.data());
}

std::array<uint8_t, kRipemd160Size> Ripemd160(sys::ByteView data) {
    std::array<uint8_t, kRipemd160Size> out;
    Ripemd160(data, out);
    return out;
}

}  // namespace tevrin::core::account
