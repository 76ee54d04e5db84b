// Accounts from private keys, passwords and the random source; signing and verifying.
#include "core/account/account.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "core/account/address.hpp"
#include "core/account/digests.hpp"
#include "core/account/signature.hpp"
#include "support/hex.hpp"

namespace tevrin::core::account {
namespace {

using sys::Bytes;
using testing::Hex;
using testing::Repeat;

// The order N of the secp256k1 group. Private keys run from 1 to N - 1, so N is the first value
// too large.
const std::string kOrderHex = "fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364141";
// N / 2 rounded down, as N is odd. It is the largest s that a signature made here may carry.
const std::string kHalfOrderHex = "7fffffffffffffffffffffffffffffff5d576e7357a4501ddfe92f46681b20a0";

// N - x for a 32-byte big-endian x < N.
Bytes OrderMinus(sys::ByteView x) {
    // Subtracts byte by byte from the last, lowest byte to the first. If the last byte of x is
    // 0x42, 0x41 - 0x42 is -1: the byte becomes 255 and the next higher one gives up 1. The
    // difference is at least -256, so adding 256 once is enough, and x < N leaves no borrow at the
    // end.
    Bytes out(32);
    int borrow = 0;
    // The index is unsigned, so it is tested before it is lowered; the body sees 31 down to 0.
    for (size_t i = 32; i-- > 0;) {
        int v = kCurveOrder[i] - x[i] - borrow;
        borrow = v < 0;
        out[i] = static_cast<uint8_t>(v + 256 * borrow);
    }
    return out;
}

TEST(Account, PrivateKeyRange) {
    struct Case {
        std::string name;
        std::string key;  // hex
        std::string want_error;
        std::string want_public;
        std::string want_address;
    };
    // Keys 1 and N - 1 sit at the two ends of the range. N - 1 gives the negated point of key 1,
    // with the same x and the opposite y, so only the prefix changes from 02 to 03. The 31 and 33
    // byte keys hold the number 1, which shows that length counts apart from value.
    const std::vector<Case> cases = {
        {"one", Repeat("00", 31) + "01", "",
         "0279be667ef9dcbbac55a06295ce870b07029bfcdb2dce28d959f2815b16f81798",
         "1BgGZ9tcN4rm9KBzDn7KprQz87SZ26SAMH"},
        {"N - 1", "fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364140", "",
         "0379be667ef9dcbbac55a06295ce870b07029bfcdb2dce28d959f2815b16f81798", ""},
        {"31 bytes", Repeat("00", 30) + "01", "invalid length, need 256 bits", "", ""},
        {"33 bytes", Repeat("00", 32) + "01", "invalid length, need 256 bits", "", ""},
        {"empty", "", "invalid length, need 256 bits", "", ""},
        {"zero", Repeat("00", 32), "invalid private key, zero or negative", "", ""},
        {"N", kOrderHex, "invalid private key, >=N", "", ""},
        {"N + 1", "fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364142",
         "invalid private key, >=N", "", ""},
        {"all ones", Repeat("ff", 32), "invalid private key, >=N", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto got = GetAccountByPriviteKey(Hex(c.key));
        if (!c.want_error.empty()) {
            ASSERT_FALSE(got.ok());
            EXPECT_EQ(got.error().text(), c.want_error);
            continue;
        }
        ASSERT_TRUE(got.ok()) << got.error().text();
        // The key must come back with its leading zero bytes, 64 hex digits in all.
        EXPECT_EQ(got->PrivateKey.ToHex(), c.key);
        EXPECT_EQ(got->PublicKey.ToHex(), c.want_public);
        // The address fields are derived from the public key, so they have to agree with each
        // other even where the case lists no expected address.
        EXPECT_EQ(got->Address, AddressFromPublicKey(got->PublicKey.bytes));
        EXPECT_EQ(got->AddressReadable, got->Address.ToReadable());
        if (!c.want_address.empty()) {
            EXPECT_EQ(got->AddressReadable, c.want_address);
        }
        // The readable form must lead back to the same address bytes.
        auto back = CheckReadableAddress(got->AddressReadable);
        ASSERT_TRUE(back.ok());
        EXPECT_EQ(*back, got->Address);
    }
}

TEST(Account, PasswordAndRandom) {
    const Account a = CreateAccountByPassword("correct horse");
    const Account b = CreateAccountByPassword("correct horse");
    const Account other = CreateAccountByPassword("correct horsf");
    // The private key is the plain SHA-256 of the password. Any change to this step would give
    // existing passwords different addresses.
    EXPECT_EQ(a.PrivateKey.bytes, Sha256(sys::AsBytes("correct horse")));
    EXPECT_EQ(a.AddressReadable, b.AddressReadable);
    EXPECT_EQ(a.PublicKey, b.PublicKey);
    // The passwords differ only in their last letter.
    EXPECT_NE(a.Address, other.Address);

    const Account r1 = CreateNewRandomAccount();
    const Account r2 = CreateNewRandomAccount();
    EXPECT_NE(r1.PrivateKey, r2.PrivateKey);
    for (const Account* acc : {&a, &r1, &r2}) {
        // The 32 private key bytes alone rebuild the whole account, whether it came from a
        // password or from the random source.
        auto again = GetAccountByPriviteKey(acc->PrivateKey.bytes);
        ASSERT_TRUE(again.ok()) << again.error().text();
        EXPECT_EQ(again->AddressReadable, acc->AddressReadable);
        EXPECT_EQ(again->PublicKey, acc->PublicKey);
        // The signing key and the public key field are held separately and must belong to the same
        // pair.
        EXPECT_EQ(acc->Private.PublicKey(), acc->PublicKey);
    }
}

TEST(Signature, DeterministicLowS) {
    const Bytes half = Hex(kHalfOrderHex);
    for (const char* password : {"one", "two", "three", "four", "five", "six"}) {
        SCOPED_TRACE(password);
        const Account acc = CreateAccountByPassword(password);
        const fields::Bytes32 hash(Sha256(sys::AsBytes(std::string("message ") + password)));
        auto first = acc.Private.Sign(hash);
        auto second = acc.Private.Sign(hash);
        ASSERT_TRUE(first.ok() && second.ok());
        // Signing takes no fresh randomness: the same key and hash give the same 64 bytes.
        EXPECT_EQ(*first, *second);
        auto rs = ParseSignatureByte64(first->bytes);
        ASSERT_TRUE(rs.ok());
        // The signature is r in the first 32 bytes and s in the last 32, both big-endian.
        EXPECT_TRUE(std::equal(rs->r.begin(), rs->r.end(), first->bytes.begin()));
        EXPECT_TRUE(std::equal(rs->s.begin(), rs->s.end(), first->bytes.begin() + 32));
        // For big-endian numbers of equal length, byte order is numeric order. The comparison asks
        // whether N/2 < s, so s equal to the half passes.
        EXPECT_FALSE(std::lexicographical_compare(half.begin(), half.end(), rs->s.begin(), rs->s.end()))
            << "s above N/2";
        // The check returns an error, so false here means that the signature verifies.
        EXPECT_FALSE(CheckSignByHash32(hash.bytes, acc.PublicKey.bytes, first->bytes));

        // The same signature with s replaced by N - s verifies too.
        Bytes high(first->bytes.begin(), first->bytes.begin() + 32);
        // If (r, s) fits a hash and key, so does (r, N - s). Signing yields only the lower of the
        // two, but the check accepts both, so signature bytes do not identify a signed message
        // uniquely.
        Bytes minus = OrderMinus(rs->s);
        high.insert(high.end(), minus.begin(), minus.end());
        EXPECT_FALSE(CheckSignByHash32(hash.bytes, acc.PublicKey.bytes, high));
        EXPECT_FALSE(CheckSignByHash32(hash.bytes, acc.PublicKey.bytes, first->bytes))
            << "input left unchanged";
    }
}

// RFC 6979 over secp256k1, private key 1, SHA-256 of "Satoshi Nakamoto".
TEST(Signature, KnownDeterministicSignature) {
    auto acc = GetAccountByPriviteKey(Hex(Repeat("00", 31) + "01"));
    ASSERT_TRUE(acc.ok());
    auto sig = acc->Private.Sign(fields::Bytes32(Sha256(sys::AsBytes("Satoshi Nakamoto"))));
    ASSERT_TRUE(sig.ok());
    // Comparing two of our own signatures shows only that they repeat; a fixed value also pins how
    // the nonce is derived.
    EXPECT_EQ(sig->ToHex(),
              "934b1ea10a4b3c1757e2b0c017d0b6143ce3c9a7e6a4a49860d7a6ab210ee3d8"
              "2442ce9d2b916064108014783e923ec36b49743e2ffa1c4496f01a512aafd9e5");
}

TEST(Signature, CheckErrors) {
    auto acc = GetAccountByPriviteKey(Hex(Repeat("00", 31) + "01"));
    ASSERT_TRUE(acc.ok());
    const fields::Bytes32 hash(Sha256(sys::AsBytes("bill")));
    auto signed_hash = acc->Private.Sign(hash);
    ASSERT_TRUE(signed_hash.ok());
    const Bytes sig(signed_hash->bytes.begin(), signed_hash->bytes.end());
    const Bytes key(acc->PublicKey.bytes.begin(), acc->PublicKey.bytes.end());
    // The same point as key, written as 04, x and y in 65 bytes instead of a prefix and x in 33.
    // Both forms must verify.
    const Bytes uncompressed =
        Hex("0479be667ef9dcbbac55a06295ce870b07029bfcdb2dce28d959f2815b16f81798"
            "483ada7726a3c4655da4fbfc0e1108a8fd17b448a68554199c47d08ffb10d4b8");
    const Bytes h(hash.bytes.begin(), hash.bytes.end());
    Bytes other_hash = h;
    // One flipped bit is enough to make the hash a different message.
    other_hash[0] ^= 1;
    // N in place of r, followed by the valid s. The length is still 64 bytes, so this must fail as
    // a signature and not as a format.
    Bytes r_is_order = Hex(kOrderHex);
    r_is_order.insert(r_is_order.end(), sig.begin() + 32, sig.end());
    const Bytes other_key = CreateAccountByPassword("someone else").PublicKey.Serialize();
    const std::string fail_one = "Address 1BgGZ9tcN4rm9KBzDn7KprQz87SZ26SAMH verify signature fail.";

    struct Case {
        std::string name;
        Bytes hash, key, sig;
        std::string want;  // empty: verifies
    };
    // Wrong sizes and unreadable keys get a format message of their own. Input that can be read
    // but does not verify gets the message with an address, which is that of the key passed in, as
    // the other key case shows. An all-zero signature belongs to this second group.
    const std::vector<Case> cases = {
        {"valid", h, key, sig, ""},
        {"uncompressed key", h, uncompressed, sig, ""},
        {"31-byte hash", Bytes(h.begin(), h.end() - 1), key, sig, "Hash length is not 32"},
        {"33-byte hash",
         [&] {
             Bytes x = h;
             x.push_back(0);
             return x;
         }(),
         key, sig, "Hash length is not 32"},
        {"63-byte signature", h, key, Bytes(sig.begin(), sig.end() - 1), "Signature format error"},
        {"empty signature", h, key, {}, "Signature format error"},
        {"key not on the curve", h, Hex("05" + Repeat("11", 32)), sig, "Public key format error"},
        {"empty key", h, {}, sig, "Public key format error"},
        {"other hash", other_hash, key, sig, fail_one},
        {"r not below N", h, key, r_is_order, fail_one},
        {"zero signature", h, key, Bytes(64, 0), fail_one},
        {"other key", h, other_key, sig,
         "Address " + CreateAccountByPassword("someone else").AddressReadable + " verify signature fail."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sys::Error err = CheckSignByHash32(c.hash, c.key, c.sig);
        EXPECT_EQ(err.text(), c.want);
        // The error flag and the text must agree: no text means no failure.
        EXPECT_EQ(err.failed(), !c.want.empty());
    }
    // The parser refuses 65 bytes as well, so extra bytes are not silently dropped.
    EXPECT_EQ(ParseSignatureByte64(Bytes(65, 1)).error().text(), "Signature format error");
}

TEST(Signature, UnusableKey) {
    // The signing key makes its own range check, with a shorter text than the account function
    // gives for the same key.
    EXPECT_EQ(SigningKey::Create(Hex(kOrderHex)).error().text(), "invalid private key");
    // A default-constructed key holds nothing to sign with; Sign must report that instead of
    // returning a signature.
    EXPECT_EQ(SigningKey().Sign(fields::Bytes32()).error().text(), "invalid private key");
}

}  // namespace
}  // namespace tevrin::core::account
