/*
 * Signs and verifies 32-byte hashes with libsecp256k1, all through one lazily made curve context.
 * A key becomes usable only through SigningKey::Create, which checks the scalar and sets the flag
 * that PublicKey and Sign test first. CheckSignByHash32 needs no key object: it checks lengths,
 * parses the public key and signature, and derives an address only to word a failure.
 */
#include "core/account/signature.hpp"

#include <secp256k1.h>
#include <string.h>

#include <algorithm>

#include "core/account/address.hpp"
#include "core/sys/output.hpp"

namespace tevrin::core::account {
namespace {

const secp256k1_context* Context() {
    // Made once, thread-safe; signing and verifying only read it.
    static const secp256k1_context* const context = [] {
        secp256k1_context* ctx = secp256k1_context_create(SECP256K1_CONTEXT_NONE);
        if (ctx == nullptr) sys::Fatal("secp256k1: cannot create the curve context");
        return ctx;
    }();
    return context;
}

}  // namespace

// A plain memset on a dying object may be optimised away, while explicit_bzero is not. Keys are
// copyable, and each copy wipes its own bytes here.
SigningKey::~SigningKey() { explicit_bzero(secret_.data(), secret_.size()); }

sys::Result<SigningKey> SigningKey::Create(sys::ByteView secret) {
    // The length test must come first, because the library reads 32 bytes from the pointer
    // whatever the view's length.
    if (secret.size() != kPrivateKeySize || secp256k1_ec_seckey_verify(Context(), secret.data()) != 1)
        return sys::Error("invalid private key");
    SigningKey key;
    std::copy(secret.begin(), secret.end(), key.secret_.begin());
    key.valid_ = true;
    return key;
}

fields::Bytes33 SigningKey::PublicKey() const {
    fields::Bytes33 out;
    secp256k1_pubkey point;
    // No error is reported for an unusable key: the caller gets the value as it was
    // default-constructed.
    if (!valid_ || secp256k1_ec_pubkey_create(Context(), &point, secret_.data()) != 1) return out;
    // In and out parameter: the library reads the buffer's capacity, 33 bytes, from it and writes
    // back the length used.
    size_t size = out.bytes.size();
    secp256k1_ec_pubkey_serialize(Context(), out.bytes.data(), &size, &point, SECP256K1_EC_COMPRESSED);
    return out;
}

sys::Result<fields::Bytes64> SigningKey::Sign(const fields::Bytes32& hash) const {
    secp256k1_ecdsa_signature sig;
    // A null nonce function is the library's RFC 6979 (HMAC-SHA-256); its signatures have low s.
    if (!valid_ ||
        secp256k1_ecdsa_sign(Context(), &sig, hash.bytes.data(), secret_.data(), nullptr, nullptr) != 1)
        return sys::Error("invalid private key");
    fields::Bytes64 out;
    secp256k1_ecdsa_signature_serialize_compact(Context(), out.bytes.data(), &sig);
    return out;
}

// Only the length is checked; r and s are split at byte 32 and not compared with the group order.
sys::Result<SignatureRS> ParseSignatureByte64(sys::ByteView signature) {
    if (signature.size() != kSignatureSize) return sys::Error("Signature format error");
    SignatureRS rs;
    std::copy_n(signature.begin(), 32, rs.r.begin());
    std::copy_n(signature.begin() + 32, 32, rs.s.begin());
    return rs;
}

sys::Error CheckSignByHash32(sys::ByteView hash, sys::ByteView public_key, sys::ByteView signature) {
    if (hash.size() != kHashSize) return sys::Error("Hash length is not 32");
    if (signature.size() != kSignatureSize) return sys::Error("Signature format error");
    secp256k1_pubkey point;
    if (public_key.empty() ||
        secp256k1_ec_pubkey_parse(Context(), &point, public_key.data(), public_key.size()) != 1)
        return sys::Error("Public key format error");
    // r or s not below N cannot verify; high s is brought to low s first so that both forms pass.
    secp256k1_ecdsa_signature sig;
    bool verified = secp256k1_ecdsa_signature_parse_compact(Context(), &sig, signature.data()) == 1;
    if (verified) {
        secp256k1_ecdsa_signature_normalize(Context(), &sig, &sig);
        verified = secp256k1_ecdsa_verify(Context(), &sig, hash.data(), &point) == 1;
    }
    if (verified) return sys::Error();
    const fields::Bytes21 address(NewAddressFromPublicKey(sys::Bytes{kAddressVersion}, public_key));
    return sys::Error::Format("Address %s verify signature fail.", address.ToReadable());
}

}  // namespace tevrin::core::account
