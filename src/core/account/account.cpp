/*
 * Turns 32 bytes into a complete account: signing key, public key, address and readable address. A
 * key supplied by the caller must lie in 1 to N-1 or is refused, while password hashes and random
 * bytes are first reduced mod N. Both routes end in BuildAccount, which derives each field from
 * the one before.
 */
#include "core/account/account.hpp"

#include <sys/random.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "core/account/address.hpp"
#include "core/account/base58.hpp"
#include "core/account/digests.hpp"
#include "core/sys/output.hpp"

namespace tevrin::core::account {
namespace {

using Scalar = std::array<uint8_t, kPrivateKeySize>;

// Both arrays are 32 bytes, big-endian, so comparing them byte by byte from the front is a numeric
// comparison.
bool BelowOrder(const Scalar& d) {
    return std::lexicographical_compare(d.begin(), d.end(), kCurveOrder.begin(), kCurveOrder.end());
}

bool IsZero(const Scalar& d) {
    return std::all_of(d.begin(), d.end(), [](uint8_t b) { return b == 0; });
}

// d mod N for any 32-byte d: since d < 2N, one subtraction is enough.
Scalar ReduceModOrder(Scalar d) {
    if (BelowOrder(d)) return d;
    int borrow = 0;
    for (size_t i = d.size(); i-- > 0;) {
        // Schoolbook subtraction from the last byte up. With d[i] = 3, an order byte of 5 and no
        // borrow, v is -2, so 254 is stored and 1 is borrowed from the next byte.
        int v = d[i] - kCurveOrder[i] - borrow;
        borrow = v < 0 ? 1 : 0;
        d[i] = static_cast<uint8_t>(v + (borrow << 8));
    }
    return d;
}

sys::Result<Account> BuildAccount(const Scalar& d) {
    TEVRIN_ASSIGN_OR_RETURN(SigningKey key, SigningKey::Create(d));
    Account account;
    account.PublicKey = key.PublicKey();
    account.Address = AddressFromPublicKey(account.PublicKey.bytes);
    account.AddressReadable = Base58CheckEncode(account.Address.bytes);
    // After a reduction this is the reduced scalar, so passing PrivateKey to
    // GetAccountByPriviteKey is accepted and gives the same account.
    account.PrivateKey = fields::Bytes32(d);
    account.Private = std::move(key);
    return account;
}

// Keys made without the range check: a scalar not below N is taken mod N like the curve's own
// arithmetic does. Only a scalar of 0 mod N (odds 2^-255) has no key.
sys::Result<Account> BuildUncheckedAccount(const Scalar& raw) {
    const Scalar d = ReduceModOrder(raw);
    // Tested after the reduction because two inputs end up here: 0 and N itself.
    if (IsZero(d)) return sys::Error("invalid private key");
    return BuildAccount(d);
}

}  // namespace

sys::Result<Account> GetAccountByPriviteKey(sys::ByteView private_key) {
    if (private_key.size() != kPrivateKeySize)
        return sys::Error::Format("invalid length, need %d bits", kPrivateKeySize * 8);
    Scalar d;
    std::copy(private_key.begin(), private_key.end(), d.begin());
    if (!BelowOrder(d)) return sys::Error("invalid private key, >=N");
    if (IsZero(d)) return sys::Error("invalid private key, zero or negative");
    return BuildAccount(d);
}

Account CreateAccountByPassword(std::string_view password) {
    Scalar d;
    Sha256(sys::AsBytes(password), d);
    auto account = BuildUncheckedAccount(d);
    if (!account.ok()) sys::Fatal("password hash is a zero private key");
    return std::move(account).value();
}

Account CreateNewRandomAccount() {
    for (;;) {
        Scalar d;
        size_t filled = 0;
        while (filled < d.size()) {
            // May return fewer bytes than asked, so each round continues at `filled`: after 20
            // bytes the next call asks for 12. An interrupted call is simply repeated.
            ssize_t n = getrandom(d.data() + filled, d.size() - filled, 0);
            if (n < 0) {
                if (errno == EINTR) continue;
                sys::Fatal("getrandom failed");
            }
            filled += static_cast<size_t>(n);
        }
        auto account = BuildUncheckedAccount(d);
        // Wipes the local bytes on success and failure alike; unlike memset, this call is not
        // optimised away. A refused scalar leads to a fresh draw.
        explicit_bzero(d.data(), d.size());
        if (account.ok()) return std::move(account).value();
    }
}

}  // namespace tevrin::core::account
