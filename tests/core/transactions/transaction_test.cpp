// Ordinary (type 2) and withdrawn (type 1) transactions: wire form, hashes, signer lists, signing and
// verifying, the miner's share and the dispatch by type byte.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/account/account.hpp"
#include "core/actions/diamond_actions.hpp"
#include "core/actions/transfer_actions.hpp"
#include "core/transactions/diamond_create_checkout.hpp"
#include "core/transactions/dispatch.hpp"
#include "core/transactions/sha3.hpp"
#include "core/transactions/transaction_1_do_not_use_with_bug.hpp"
#include "core/transactions/transaction_2_simple.hpp"
#include "support/field_values.hpp"
#include "support/hex.hpp"

namespace tevrin::core::transactions {
namespace {

using fields::Bytes21;
using sys::Bytes;
using testing::Amt;
using testing::Hex;

// The accounts are made once, on the first call, and shared by all tests. Key 0 is the main
// address of each transaction from Make; at() throws for an index above 2.
const account::Account& Key(int i) {
    static const std::vector<account::Account> keys = {account::CreateAccountByPassword("trs main"),
                                                       account::CreateAccountByPassword("trs second"),
                                                       account::CreateAccountByPassword("trs third")};
    return keys.at(i);
}
Bytes21 Addr(int i) { return Key(i).Address; }

// Maps address to private key, the form FillNeedSigns takes. Leaving an index out is how a test
// makes a signer's key missing.
interfaces::KeyMap KeysOf(const std::vector<int>& which) {
    interfaces::KeyMap keys;
    for (int i : which) keys[Addr(i)] = Key(i).PrivateKey;
    return keys;
}

// Names only the receiver, so this action adds no signer beside the main address. With coins 1 the
// amount is written as f80101: unit 248, one numeral byte, the value 1.
interfaces::ActionPtr Transfer(const Bytes21& to, uint8_t coins) {
    auto a = std::make_unique<actions::Action_1_SimpleToTransfer>();
    a->ToAddress = to;
    a->Amount = Amt(248, {coins});
    return a;
}

// A satoshi transfer that names `from` as a signer.
interfaces::ActionPtr SatoshiFrom(const Bytes21& from, const Bytes21& to, uint64_t satoshi) {
    auto a = std::make_unique<actions::Action_11_FromToSatoshiTransfer>();
    a->FromAddress = from;
    a->ToAddress = to;
    a->Amount = satoshi;
    return a;
}

// Sets the number alone and leaves the other fields at their defaults, which is enough for the fee
// share and for finding the action.
interfaces::ActionPtr DiamondCreate(uint32_t number) {
    auto a = std::make_unique<actions::Action_4_DiamondCreate>();
    a->Number = number;
    return a;
}

// Actions are unique pointers and cannot be copied out of an initializer list, so they are taken
// by value and moved in one by one, in argument order.
template <typename... A>
std::vector<interfaces::ActionPtr> List(A... actions) {
    std::vector<interfaces::ActionPtr> list;
    (list.push_back(std::move(actions)), ...);
    return list;
}

// Gives an unsigned transaction with fixed contents. Timestamp 1549250701 is 5c57b08d in hex, the
// value the wire test expects. The fields are set directly rather than through the setters, before
// any hash has been asked for.
std::shared_ptr<SignedTransaction> Make(uint8_t type, std::vector<interfaces::ActionPtr> list,
                                        fields::Amount fee = Amt(248, {1})) {
    auto made = NewTransactionByType(type);
    EXPECT_TRUE(made.ok());
    auto trs = std::dynamic_pointer_cast<SignedTransaction>(*made);
    trs->Timestamp = 1549250701;
    trs->MainAddress = Addr(0);
    trs->Fee = fee;
    for (auto& a : list) EXPECT_FALSE(trs->AppendAction(std::move(a)));
    return trs;
}

Bytes Concat(std::initializer_list<sys::ByteView> parts) {
    Bytes out;
    for (sys::ByteView p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// A failed serialization is recorded as a test failure and gives empty bytes, so the caller goes
// on and its own comparison fails too.
Bytes Serialized(const interfaces::Transaction& trs) {
    auto out = trs.Serialize();
    EXPECT_TRUE(out.ok()) << out.error().text();
    return out.ok() ? *out : Bytes{};
}

// The byte layout, both hashes and the read-back, for both types and a range of contents.
TEST(SignedTransaction, WireFormAndHashes) {
    struct Case {
        std::string name;
        uint8_t type;
        int actions;
        int signs;
        int multisigns;
    };
    const std::vector<Case> cases = {
        {"type 2 bare", 2, 0, 0, 0},
        {"type 2 full", 2, 2, 2, 1},
        {"type 1 full", 1, 2, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<interfaces::ActionPtr> list;
        Bytes action_bytes;
        for (int i = 0; i < c.actions; ++i) {
            // The expected action is written out by hand: two bytes of kind, the 21-byte address,
            // then the amount. Taking it from the action's own serialization would hide a change
            // of layout.
            action_bytes = Concat({action_bytes, Hex("0001"), Addr(1).View(), Hex("f80101")});
            list.push_back(Transfer(Addr(1), 1));
        }
        auto trs = Make(c.type, std::move(list), Amt(244, {0x12, 0x34}));
        Bytes sign_bytes;
        for (int i = 0; i < c.signs; ++i) {
            fields::Sign s;
            // Filler instead of real signatures, since only the layout is tested here. Sign 0 gets
            // key bytes 01 and signature bytes a0, sign 1 gets 02 and a1, so swapped signs or
            // fields would show.
            s.PublicKey.bytes.fill(static_cast<uint8_t>(i + 1));
            s.Signature.bytes.fill(static_cast<uint8_t>(0xA0 + i));
            trs->Signs.push_back(s);
            sign_bytes = Concat({sign_bytes, s.PublicKey.View(), s.Signature.View()});
        }
        Bytes multisign_bytes;
        for (int i = 0; i < c.multisigns; ++i) {
            fields::Multisign m;
            m.CondElem = 1;
            m.CondBase = 1;
            m.PublicKeyList.resize(1);
            m.SignatureInds = {0};
            m.SignatureList.resize(1);
            trs->Multisigns.push_back(m);
            // These bytes come from the multisign itself, so the test checks where it stands in
            // the transaction, not its inner layout.
            multisign_bytes = Concat({multisign_bytes, m.Serialize()});
        }
        // The head is the type byte, the timestamp in five bytes and the main address, 27 bytes in
        // all.
        const Bytes head = Concat({Bytes{c.type}, Hex("005c57b08d"), Addr(0).View()});
        // Unit 244 is f4, then the numeral's length 02 and its bytes 12 34.
        const Bytes fee = Hex("f4021234");
        // Counts take two bytes with the high byte first; all counts here fit in the low byte.
        const Bytes count = {0, static_cast<uint8_t>(c.actions)};
        const Bytes want =
            Concat({head, fee, count, action_bytes, Bytes{0, static_cast<uint8_t>(c.signs)}, sign_bytes,
                    Bytes{0, static_cast<uint8_t>(c.multisigns)}, multisign_bytes});
        const Bytes got = Serialized(*trs);
        EXPECT_EQ(sys::ToHex(got), sys::ToHex(want));
        EXPECT_EQ(trs->Size(), want.size());
        // Hash differs from HashWithFee only by leaving out the fee. Neither covers the signs or
        // multisigns, so adding signatures does not change what was signed.
        EXPECT_EQ(trs->HashWithFee(), Sha3_256(Concat({head, fee, count, action_bytes})));
        EXPECT_EQ(trs->Hash(), Sha3_256(Concat({head, count, action_bytes})));

        // One foreign byte on each side shows that parsing starts at the given offset and stops at
        // the transaction's end: the returned offset is 1 + want.size(), which leaves the ff
        // unread.
        const Bytes framed = Concat({Hex("ee"), got, Hex("ff")});
        auto back = ParseTransaction(framed, 1);
        ASSERT_TRUE(back.ok()) << back.error().text();
        EXPECT_EQ(back->second, 1 + want.size());
        EXPECT_EQ(back->first->Type(), c.type);
        EXPECT_EQ(Serialized(*back->first), want);
        EXPECT_EQ(back->first->HashWithFee(), trs->HashWithFee());
        // The copy must carry the signs and multisigns too, as its whole wire form is compared.
        auto copy = trs->Copy();
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(Serialized(*copy), want);
    }
}

TEST(SignedTransaction, ParseErrors) {
    auto trs = Make(2, List(Transfer(Addr(1), 1)));
    trs->Signs.push_back(fields::Sign{});
    const Bytes whole = Serialized(*trs);
    struct Case {
        std::string name;
        Bytes buf;
        std::string error;
    };
    // Keeps the first n bytes of the valid form; n must not exceed its length.
    auto cut = [&](size_t n) { return Bytes(whole.begin(), whole.begin() + n); };
    // Type, timestamp, address, fee and action count take 32 bytes, with the fee f80101 being
    // three of them. The one transfer adds 2 + 21 + 3 = 26, so the actions end at 58.
    const size_t actions_end = 1 + 5 + 21 + 3 + 2 + trs->Actions[0]->Size();
    // The cuts follow the layout: the timestamp fills bytes 1 to 5, the address 6 to 26, the fee
    // 27 to 29 and the action count 30 and 31. So cut(28) leaves one byte of the fee, cut(31) half
    // of the count, and cut(34) an action with its kind but no body. A change of the transfer's
    // fee or layout moves these places.
    const std::vector<Case> cases = {
        {"nothing", {}, "buf length over range"},
        {"unknown type", Hex("05"), "Cannot find Transaction type of 5"},
        {"timestamp cut", cut(4), "[varIntParse] seek out of buf len."},
        {"address cut", cut(20), "[bytesParse] seek out of buf len."},
        {"fee cut", cut(28), "buf length not less than 2."},
        {"action count cut", cut(31), "[varIntParse] seek out of buf len."},
        {"action cut", cut(34), "[ParseAction] seek out of buf len."},
        {"sign cut", cut(actions_end + 2 + 50), "[bytesParse] seek out of buf len."},
        {"multisign count cut", cut(whole.size() - 1), "[varIntParse] seek out of buf len."},
        // Counts far above what the bytes hold fail at the first missing item, reserving nothing big.
        {"65535 actions announced", Concat({cut(30), Hex("ffff")}), "[ParseAction] seek out of buf len."},
        {"65535 signs announced", Concat({cut(actions_end), Hex("ffff")}),
         "[bytesParse] seek out of buf len."},
        {"65535 multisigns announced", Concat({cut(whole.size() - 2), Hex("ffff")}), "buf len too short."},
    };
    for (const Case& c : cases) {
        auto got = ParseTransaction(c.buf, 0);
        ASSERT_FALSE(got.ok()) << c.name;
        // The texts are compared whole, so rewording a parse error, even its punctuation, fails
        // here.
        EXPECT_EQ(got.error().text(), c.error) << c.name;
    }
}

TEST(SignedTransaction, SettersAndCaches) {
    for (uint8_t type : {1, 2}) {
        SCOPED_TRACE(static_cast<int>(type));
        auto trs = Make(type, List(Transfer(Addr(1), 1)));
        // Asking for both hashes first fills the caches, which the checks after each setter depend
        // on.
        const auto hash = trs->Hash();
        const auto with_fee = trs->HashWithFee();
        trs->SetFee(Amt(248, {2}));
        // The fee is part of this hash, so an equal value after SetFee can only be the cached one.
        EXPECT_EQ(trs->Hash(), hash);
        // Type 2 empties its caches on a set; type 1 keeps them until ClearHash.
        EXPECT_EQ(trs->HashWithFee() == with_fee, type == 1);
        // After this both types compute from the current fields: the hash with fee shows the new
        // fee, while Hash, which has no fee in it, stays the same.
        trs->ClearHash();
        EXPECT_NE(trs->HashWithFee(), with_fee);
        EXPECT_EQ(trs->Hash(), hash);
        trs->SetAddress(Addr(2));
        // The address is part of Hash, yet type 1 still gives the value cached by the check just
        // before.
        EXPECT_EQ(trs->Hash() == hash, type == 1);
    }
}

TEST(SignedTransaction, RequestSignAddresses) {
    struct Case {
        std::string name;
        uint8_t type;
        std::vector<Bytes21> extra;
        bool exclude_main;
        std::vector<Bytes21> want;
    };
    // Makes a fresh list for each case, because Make moves the actions away. In order the actions
    // name key 0, key 1, nobody, and key 1 again.
    auto make_list = [] {
        std::vector<interfaces::ActionPtr> list;
        list.push_back(SatoshiFrom(Addr(0), Addr(1), 1));
        list.push_back(SatoshiFrom(Addr(1), Addr(2), 1));
        list.push_back(Transfer(Addr(2), 1));
        list.push_back(SatoshiFrom(Addr(1), Addr(0), 1));
        return list;
    };
    // Type 2 puts the extra addresses first and drops repeats: extras 2, 0, 1 without the main
    // address give 2, 1, and the actions add nothing new. Type 1 leaves the extra address out and
    // keeps repeats, so key 1 appears twice. The order matters, as the lists are compared whole.
    const std::vector<Case> cases = {
        {"type 2 with main", 2, {}, false, {Addr(0), Addr(1)}},
        {"type 2 without main", 2, {}, true, {Addr(1)}},
        {"type 2 extra first, no repeats", 2, {Addr(2), Addr(0), Addr(1)}, true, {Addr(2), Addr(1)}},
        {"type 1 as the actions name them", 1, {Addr(2)}, false, {Addr(0), Addr(1), Addr(1)}},
    };
    for (const Case& c : cases) {
        auto trs = Make(c.type, make_list());
        auto got = trs->RequestSignAddresses(c.extra, c.exclude_main);
        ASSERT_TRUE(got.ok()) << c.name;
        EXPECT_EQ(*got, c.want) << c.name;
    }
}

// Signing and checking, with the differences of the two types: who signs which hash, repeats, replacing.
TEST(SignedTransaction, SignAndVerify) {
    struct Case {
        std::string name;
        uint8_t type;
        std::vector<int> action_signers;  // each a satoshi transfer from that key
        std::vector<int> keys;
        std::string fill_error;
        // Number of signs after FillNeedSigns has run twice; it is not looked at in a case that
        // expects a fill error.
        size_t signs_after_two_fills;
    };
    // Type 2 keeps one sign per address and replaces it on a second fill, so keys 0 and 1 give 2
    // even though key 1 is named twice. Type 1 appends: the main address signs once for itself and
    // once more for each action naming it, so "named again" gives 2 signs per fill and 4 after
    // two. A second signer also makes 2 per fill.
    const std::vector<Case> cases = {
        {"type 2 main only", 2, {}, {0}, "", 1},
        {"type 2 second signer", 2, {1, 1}, {0, 1}, "", 2},
        {"type 2 main named again", 2, {0}, {0}, "", 1},
        {"type 2 missing key", 2, {2}, {0}, "Private Key '" + Addr(2).ToReadable() + "' necessary", 0},
        {"type 1 main only, each fill appends", 1, {}, {0}, "", 2},
        {"type 1 main named again signs twice", 1, {0}, {0}, "", 4},
        {"type 1 second signer", 1, {1}, {0, 1}, "", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<interfaces::ActionPtr> list;
        for (int i : c.action_signers) list.push_back(SatoshiFrom(Addr(i), Addr(2), 1));
        auto trs = Make(c.type, std::move(list));
        const interfaces::KeyMap keys = KeysOf(c.keys);
        // Before signing nothing passes, whatever the actions name: the main address always signs.
        auto unsigned_check = trs->VerifyAllNeedSigns();
        ASSERT_FALSE(unsigned_check.ok());
        EXPECT_EQ(unsigned_check.error().text(),
                  fmt::format("address {} signature not find!", Addr(0).ToReadable()));

        sys::Error err = trs->FillNeedSigns(keys, {});
        EXPECT_EQ(err.text(), c.fill_error);
        // With a key missing there is no full set of signatures, so the checks below do not apply.
        if (!c.fill_error.empty()) continue;
        // The second fill tells replacing from appending, and the check after it shows that
        // repeated signs still verify.
        EXPECT_FALSE(trs->FillNeedSigns(keys, {}));
        EXPECT_EQ(trs->Signs.size(), c.signs_after_two_fills);
        auto all = trs->VerifyAllNeedSigns();
        ASSERT_TRUE(all.ok()) << all.error().text();
        EXPECT_TRUE(*all);
        // Asks about the main address alone, which has signed in each case that gets this far.
        auto target = trs->VerifyTargetSigns(std::vector<Bytes21>{Addr(0)});
        ASSERT_TRUE(target.ok());
        EXPECT_TRUE(*target);

        // Who signed what: a new fee breaks the main signature of type 2 only.
        trs->SetFee(Amt(248, {9}));
        // Type 1 would otherwise keep its old hash with fee, and passing the check would not show
        // that its signatures leave the fee out.
        trs->ClearHash();
        auto after_fee = trs->VerifyAllNeedSigns();
        // In type 2 the main address signs HashWithFee, so its signature no longer matches. In
        // type 1 it signs Hash, which the fee does not touch.
        if (c.type == 2) {
            ASSERT_FALSE(after_fee.ok());
            EXPECT_EQ(after_fee.error().text(),
                      fmt::format("Address {} verify signature fail.", Addr(0).ToReadable()));
        } else {
            EXPECT_TRUE(after_fee.ok());
        }
    }
}

TEST(SignedTransaction, VerifyFailures) {
    for (uint8_t type : {1, 2}) {
        SCOPED_TRACE(static_cast<int>(type));
        std::vector<interfaces::ActionPtr> list;
        list.push_back(SatoshiFrom(Addr(1), Addr(2), 1));
        auto trs = Make(type, std::move(list));
        ASSERT_FALSE(trs->FillNeedSigns(KeysOf({0, 1}), {}));
        // A signature for an address nobody asked about.
        auto absent = trs->VerifyTargetSigns(std::vector<Bytes21>{Addr(2)});
        const std::string not_found = fmt::format("address {} signature not find!", Addr(2).ToReadable());
        // Key 2 only receives the transfer and has no sign. For such an address type 1 answers
        // false without an error, while type 2 reports the missing signature as an error.
        if (type == 1) {
            ASSERT_TRUE(absent.ok());
            EXPECT_FALSE(*absent);
        } else {
            ASSERT_FALSE(absent.ok());
            EXPECT_EQ(absent.error().text(), not_found);
        }
        // The second signer's signature spoiled.
        trs->Signs.back().Signature.bytes[10] ^= 1;
        auto all = trs->VerifyAllNeedSigns();
        ASSERT_FALSE(all.ok());
        // The two types word this failure differently, and the texts are compared exactly.
        const std::string want = type == 1
                                     ? fmt::format("verify address {} signature fail.", Addr(1).ToReadable())
                                     : fmt::format("Address {} verify signature fail.", Addr(1).ToReadable());
        EXPECT_EQ(all.error().text(), want);
        // Without the second signature at all.
        trs->Signs.pop_back();
        all = trs->VerifyAllNeedSigns();
        ASSERT_FALSE(all.ok());
        EXPECT_EQ(all.error().text(), fmt::format("address {} signature not find!", Addr(1).ToReadable()));
    }
}

// A type-1 coin transfer from the main address names no other signer; its main address must still have
// signed Hash, or anyone could spend anyone's coins.
TEST(SignedTransaction, Type1MainAddressAlwaysChecked) {
    const std::string main_missing = fmt::format("address {} signature not find!", Addr(0).ToReadable());
    struct Case {
        std::string name;
        // Puts signatures on a fresh, unsigned transaction; each case differs only in this step.
        std::function<void(SignedTransaction&)> sign;
        std::string want;  // "" when it verifies
    };
    // The wanted texts tell two failures apart: "not find" when no sign belongs to the main
    // address, and "verify ... fail" when it has signed the wrong hash. A sign from key 1 does not
    // count, even though key 1 receives the coins.
    const std::vector<Case> cases = {
        {"no signature at all", [](SignedTransaction&) {}, main_missing},
        {"signed by another address only",
         [](SignedTransaction& t) { t.Signs.push_back(testing::SignWith(Key(1), t.Hash())); }, main_missing},
        {"the main address over the hash with fee",
         [](SignedTransaction& t) { t.Signs.push_back(testing::SignWith(Key(0), t.HashWithFee())); },
         fmt::format("verify address {} signature fail.", Addr(0).ToReadable())},
        {"the main address over Hash",
         [](SignedTransaction& t) { ASSERT_FALSE(t.FillNeedSigns(KeysOf({0}), {})); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Key 1 is only the receiver, so the main address is the single address that has to sign.
        auto trs = Make(1, List(Transfer(Addr(1), 3)));
        c.sign(*trs);
        auto all = trs->VerifyAllNeedSigns();
        EXPECT_EQ(all.ok() ? "" : all.error().text(), c.want);
        if (all.ok()) {
            EXPECT_TRUE(*all);
        }
        // What the block and the pool see: the same answer after the wire form is read back.
        auto parsed = ParseTransaction(Serialized(*trs), 0);
        ASSERT_TRUE(parsed.ok()) << parsed.error().text();
        // The outcome must not depend on anything held only by the object that was signed, so the
        // parsed transaction is checked against the same text.
        auto again = parsed->first->VerifyAllNeedSigns();
        EXPECT_EQ(again.ok() ? "" : again.error().text(), c.want);
    }
}

TEST(SignedTransaction, MinerShareAndDiamondCheckout) {
    struct Case {
        std::string name;
        uint8_t type;
        std::vector<uint32_t> diamonds;
        // Unit expected for the miner's share of a fee of 5 at unit 248; the numeral stays 5 in
        // each case.
        uint8_t share_unit;
    };
    // 30000 and 30001 stand on both sides of the limit: from type 2 with diamond 30001 the miner
    // gets 5 at unit 247, while 30000 still gives the full 248. Type 1 has no such cut.
    const std::vector<Case> cases = {
        {"type 2 plain", 2, {}, 248},
        {"type 2 diamond 30000", 2, {30000}, 248},
        {"type 2 diamond 30001 burns", 2, {30001}, 247},
        {"type 1 diamond 30001 keeps all", 1, {30001}, 248},
    };
    for (const Case& c : cases) {
        std::vector<interfaces::ActionPtr> list;
        // The transfer comes first, so the diamond action is at index 1 and the lookup has to
        // search past the first action.
        list.push_back(Transfer(Addr(1), 1));
        for (uint32_t n : c.diamonds) list.push_back(DiamondCreate(n));
        auto trs = Make(c.type, std::move(list), Amt(248, {5}));
        const fields::Amount share = trs->GetFeeOfMinerRealReceived();
        EXPECT_EQ(share.Unit, c.share_unit) << c.name;
        EXPECT_EQ(share.Numeral, Bytes{5}) << c.name;
        // The lowered share is worked out apart: the fee itself still reads 248.
        EXPECT_EQ(trs->GetFee().Unit, 248) << c.name;
        // Null when the transaction holds no diamond creation, as in the plain case.
        const auto* create = CheckoutAction_4_DiamondCreateFromTx(*trs);
        ASSERT_EQ(create != nullptr, !c.diamonds.empty()) << c.name;
        if (create != nullptr) {
            EXPECT_EQ(create->Number.value, c.diamonds[0]);
        }
    }
}

TEST(SignedTransaction, BuildersAndLimits) {
    EXPECT_EQ(NewTransactionByType(3).error().text(), "Cannot find Transaction type of 3");
    // 20 bytes is one short of an address. The space at the end of the error is part of the text.
    EXPECT_EQ(NewEmptyTransaction_2_Simple(Bytes(20), 1).error().text(), "Master Address is InValid ");
    auto trs = NewEmptyTransaction_2_Simple(Addr(0).View(), 1549250700);
    ASSERT_TRUE(trs.ok());
    // A new transaction has a zero fee of two bytes, 0000, followed by three two-byte counts of 0
    // for actions, signs and multisigns. The timestamp is one less than in Make, so it ends in 8c.
    EXPECT_EQ(sys::ToHex(Serialized(**trs)), "02005c57b08c" + Addr(0).ToHex() + "0000" + "000000000000");
    // Exactly kMaxActions appends succeed. The next one is refused with an error and leaves the
    // list as it was.
    for (size_t i = 0; i < kMaxActions; ++i) ASSERT_FALSE((*trs)->AppendAction(Transfer(Addr(1), 1)));
    EXPECT_EQ((*trs)->AppendAction(Transfer(Addr(1), 1)).text(), "Actions too much");
    EXPECT_EQ((*trs)->Actions.size(), kMaxActions);
}

}  // namespace
}  // namespace tevrin::core::transactions
