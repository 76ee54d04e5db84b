// Binary form of every field type: reading (bytes in, position / error / value out, then written back)
// and writing (value in, bytes / error out), each as one table.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <type_traits>

#include "core/fields/bool_field.hpp"
#include "core/fields/bytes_n.hpp"
#include "core/fields/diamond_list.hpp"
#include "core/fields/multisign.hpp"
#include "core/fields/optional_address.hpp"
#include "core/fields/satoshi_variation.hpp"
#include "core/fields/sign.hpp"
#include "core/fields/trim_string.hpp"
#include "core/fields/varuint.hpp"
#include "support/hex.hpp"

namespace tevrin::core::fields {
namespace {

using sys::Bytes;
using testing::Hex;
using testing::Repeat;

// Writes `v` both ways (appending behind existing bytes and alone) and checks both against Size().
// Gives the hex of the bytes, or the write error's text.
template <typename T>
std::string Written(const T& v) {
    // The two buffers keep the ways of writing apart. The marker byte in the second one reveals a
    // SerializeTo that clears or overwrites what was there.
    Bytes alone;
    Bytes appended = {0xEE};
    // Some fields return plain bytes, while those that can refuse to write return a Result. The
    // branch that does not fit T is not instantiated, so one helper serves both kinds.
    if constexpr (std::is_same_v<decltype(v.Serialize()), Bytes>) {
        alone = v.Serialize();
        v.SerializeTo(appended);
    } else {
        auto result = v.Serialize();
        sys::Error err = v.SerializeTo(appended);
        // Compared before the check on success, so both ways must agree when they succeed as well
        // as when they fail.
        EXPECT_EQ(result.error(), err);
        if (!result.ok()) {
            EXPECT_EQ(appended, Bytes{0xEE}) << "a failed write must append nothing";
            return result.error().text();
        }
        alone = *result;
    }
    EXPECT_EQ(alone.size(), v.Size());
    // Skips the marker byte; what follows must match the bytes written alone.
    EXPECT_EQ(Bytes(appended.begin() + 1, appended.end()), alone);
    return sys::ToHex(alone);
}

// What a successful read leaves behind, reduced to plain text so that one table can hold fields of
// different types. seek is the position just after the last byte read.
struct Read {
    uint32_t seek;
    std::string written;  // hex, or the write error
    std::string shown;    // the value as the case's show function renders it
};
using Reader = std::function<sys::Result<Read>(sys::ByteView, uint32_t)>;

// Hides the field type behind a common function type. The returned reader keeps its own copy of
// show, so it may outlive the call that built it.
template <typename T>
Reader ReaderOf(std::function<std::string(const T&)> show) {
    // The return type is spelled out because the body returns an error in one place and a Read in
    // the other.
    return [show](sys::ByteView buf, uint32_t seek) -> sys::Result<Read> {
        T v;
        // A parse error leaves here, so a value that was only partly read is neither written nor
        // shown.
        TEVRIN_ASSIGN_OR_RETURN(uint32_t next, v.Parse(buf, seek));
        return Read{next, Written(v), show(v)};
    };
}

// Shows the number in decimal, which exposes a wrong byte order: 0102 has to give 258, not 513.
template <typename T>
Reader Number() {
    return ReaderOf<T>([](const T& v) { return std::to_string(v.value); });
}
template <typename T>
Reader Raw() {
    return ReaderOf<T>([](const T& v) { return v.ToHex(); });
}
// Shown as hex so that spaces and zero bytes inside the text stay visible in the comparison.
template <typename T>
Reader Text() {
    return ReaderOf<T>([](const T& v) { return sys::ToHex(sys::AsBytes(v.value)); });
}

// Shows the meaning apart from the byte: 7f reads as true but is written back as 01.
Reader BoolReader() {
    return ReaderOf<Bool>([](const Bool& v) { return v.value ? "true" : "false"; });
}
// The address is shown only when the flag is set; the dash stands for an absent one.
Reader OptionalAddressReader() {
    return ReaderOf<OptionalAddress>(
        [](const OptionalAddress& v) { return v.Exist.value ? v.Addr.ToHex() : "-"; });
}
// Goes through GetRealSatoshi, so an absent amount shows as 0.
Reader SatoshiReader() {
    return ReaderOf<SatoshiVariation>(
        [](const SatoshiVariation& v) { return std::to_string(v.GetRealSatoshi()); });
}
// Shows the count that was read, the number of names held and the last name. Two separate numbers
// reveal a list that does not match its count, and the last name reveals a read that slipped by
// some bytes. An empty list has no last name, hence the check before back().
Reader DiamondListReader() {
    return ReaderOf<DiamondListMaxLen200>([](const DiamondListMaxLen200& v) {
        return std::to_string(v.Count.value) + ":" + std::to_string(v.Diamonds.size()) + ":" +
               (v.Diamonds.empty() ? "" : v.Diamonds.back().ToHex());
    });
}
// The first two bytes of the key and the last two of the signature are enough to find a shifted
// read. The signature has 128 hex digits, so digit 124 starts its last two bytes, and kKey with
// kSig gives 0211 and 2233.
Reader SignReader() {
    return ReaderOf<Sign>(
        [](const Sign& v) { return v.PublicKey.ToHex().substr(0, 4) + v.Signature.ToHex().substr(124); });
}
// Shows both counts next to the actual list sizes and the first index, with 0 standing in when
// there is none.
Reader MultisignReader() {
    return ReaderOf<Multisign>([](const Multisign& v) {
        return fmt::format("{}/{} k{} i{} s{} {}", v.CondElem, v.CondBase, v.PublicKeyList.size(),
                           v.SignatureInds.size(), v.SignatureList.size(),
                           v.SignatureInds.empty() ? 0 : v.SignatureInds.front());
    });
}

const std::string kName1 = "575459554941";  // WTYUIA
const std::string kName2 = "4858564d454b";  // HXVMEK
// 33 bytes whose first differs from the rest, so a key read one byte off does not pass.
const std::string kKey = Repeat("02", 1) + Repeat("11", 32);
// 64 bytes with a different last one, which marks the end of the signature.
const std::string kSig = Repeat("22", 63) + "33";
// 21 bytes, one zero byte and twenty of ab.
const std::string kAddr = "00" + Repeat("ab", 20);

// Expected by the number fields, and also by Bool and by the satoshi amount after its flag.
constexpr const char* kVarIntErr = "[varIntParse] seek out of buf len.";
// Expected by the fixed-length byte fields and wherever one sits inside another field, such as an
// address, a name, a key or a signature.
constexpr const char* kBytesErr = "[bytesParse] seek out of buf len.";
constexpr const char* kTrimErr = "[trimStringParse] seek out of buf len.";
constexpr const char* kShortErr = "buf len too short.";

// One read and what it must give. When want_error is set, the position, bytes and shown value of
// the case are ignored.
struct ReadCase {
    std::string name;
    Reader read;
    std::string in;  // hex
    uint32_t seek;
    uint32_t want_seek;
    std::string want_error;
    std::string want_written;  // hex (empty: the bytes read) or write error
    std::string want_shown;
};

TEST(Fields, ReadThenWrite) {
    // Each field is tried with exactly enough bytes and with too few: VarUint4 at 7 of 11 just
    // fits, at 8 it does not. Seek 0xFFFFFFFF plus one byte wraps to 0 in 32 bits, so an end
    // computed that way would seem to fit. Lists are read up to count 255, which is 1 + 255 x 6 =
    // 1,531 bytes, while writing stops at 200. Any flag byte other than zero reads as set and is
    // written back as 01.
    const std::vector<ReadCase> cases = {
        {"VarUint1", Number<VarUint1>(), "ff", 0, 1, "", "", "255"},
        {"VarUint2", Number<VarUint2>(), "0102", 0, 2, "", "", "258"},
        {"VarUint3 is three bytes", Number<VarUint3>(), "020304", 0, 3, "", "", "131844"},
        {"VarUint4 at 7 of 11", Number<VarUint4>(), "0000000000000001020304", 7, 11, "", "01020304",
         "16909060"},
        {"VarUint4 at 8 of 11", Number<VarUint4>(), "0000000000000001020304", 8, 0, kVarIntErr, "", ""},
        {"VarUint5", Number<VarUint5>(), "0102030405", 0, 5, "", "", "4328719365"},
        {"VarUint6", Number<VarUint6>(), "010203040506", 0, 6, "", "", "1108152157446"},
        {"VarUint7", Number<VarUint7>(), "01020304050607", 0, 7, "", "", "283686952306183"},
        {"VarUint8", Number<VarUint8>(), "ffffffffffffffff", 0, 8, "", "", "18446744073709551615"},
        {"VarUint8 short", Number<VarUint8>(), "01020304050607", 0, 0, kVarIntErr, "", ""},
        {"VarUint2 seek past end", Number<VarUint2>(), "0102", 5, 0, kVarIntErr, "", ""},
        {"VarUint1 seek far past end", Number<VarUint1>(), "01", 0xFFFFFFFF, 0, kVarIntErr, "", ""},
        {"Bool 0", BoolReader(), "00", 0, 1, "", "", "false"},
        {"Bool 1", BoolReader(), "01", 0, 1, "", "", "true"},
        {"Bool other byte is true", BoolReader(), "7f", 0, 1, "", "01", "true"},
        {"Bool empty", BoolReader(), "", 0, 0, kVarIntErr, "", ""},
        {"Bytes2", Raw<Bytes2>(), "abcd", 0, 2, "", "", "abcd"},
        {"Bytes6 at 1", Raw<Bytes6>(), "ff" + kName1, 1, 7, "", kName1, kName1},
        {"Bytes6 short", Raw<Bytes6>(), "5754595549", 0, 0, kBytesErr, "", ""},
        {"Bytes21", Raw<Bytes21>(), kAddr, 0, 21, "", "", kAddr},
        {"Bytes32 short by one", Raw<Bytes32>(), "00" + Repeat("01", 31), 1, 0, kBytesErr, "", ""},
        {"TrimString16 trailing spaces go", Text<TrimString16>(), "6162" + Repeat("20", 14), 0, 16, "", "",
         "6162"},
        {"TrimString16 only spaces", Text<TrimString16>(), Repeat("20", 16), 0, 16, "", "", ""},
        {"TrimString16 keeps inner and zero bytes", Text<TrimString16>(), "20610062" + Repeat("00", 12), 0,
         16, "", "", "20610062" + Repeat("00", 12)},
        {"TrimString16 short", Text<TrimString16>(), Repeat("61", 15), 0, 0, kTrimErr, "", ""},
        {"TrimString34", Text<TrimString34>(), Repeat("61", 33) + "20", 0, 34, "", "", Repeat("61", 33)},
        {"TrimString64", Text<TrimString64>(), Repeat("20", 64), 0, 64, "", "", ""},
        {"OptionalAddress absent leaves what follows", OptionalAddressReader(), "00" + kAddr, 0, 1, "", "00",
         "-"},
        {"OptionalAddress present", OptionalAddressReader(), "01" + kAddr, 0, 22, "", "", kAddr},
        {"OptionalAddress other flag", OptionalAddressReader(), "09" + kAddr, 0, 22, "", "01" + kAddr, kAddr},
        {"OptionalAddress empty", OptionalAddressReader(), "", 0, 0,
         "[OptionalAddress.Parse] seek out of buf len.", "", ""},
        {"OptionalAddress seek at end", OptionalAddressReader(), "01", 1, 0,
         "[OptionalAddress.Parse] seek out of buf len.", "", ""},
        {"OptionalAddress address cut", OptionalAddressReader(), "01" + kAddr.substr(2), 0, 0, kBytesErr, "",
         ""},
        {"SatoshiVariation absent", SatoshiReader(), "00ff", 0, 1, "", "00", "0"},
        {"SatoshiVariation present", SatoshiReader(), "010000000000000064", 0, 9, "", "", "100"},
        {"SatoshiVariation amount cut", SatoshiReader(), "0100000000000064", 0, 0, kVarIntErr, "", ""},
        {"SatoshiVariation empty", SatoshiReader(), "", 0, 0, "[SatoshiVariation.Parse] seek out of buf len.",
         "", ""},
        {"DiamondList none", DiamondListReader(), "00", 0, 1, "", "", "0:0:"},
        {"DiamondList two", DiamondListReader(), "02" + kName1 + kName2, 0, 13, "", "", "2:2:" + kName2},
        {"DiamondList name cut", DiamondListReader(), "02" + kName1 + "4858", 0, 0, kBytesErr, "", ""},
        {"DiamondList count past buffer", DiamondListReader(), "ff" + kName1, 0, 0, kBytesErr, "", ""},
        {"DiamondList empty", DiamondListReader(), "", 0, 0,
         "[DiamondListMaxLen200.Parse] seek out of buf len.", "", ""},
        {"DiamondList 200 names", DiamondListReader(), "c8" + Repeat(kName2, 200), 0, 1201, "", "",
         "200:200:" + kName2},
        {"DiamondList 201 names read, not written", DiamondListReader(), "c9" + Repeat(kName1, 201), 0, 1207,
         "", "diamonds quantity cannot over 200", "201:201:" + kName1},
        {"DiamondList 255 names read, not written", DiamondListReader(), "ff" + Repeat(kName1, 255), 0, 1531,
         "", "diamonds quantity cannot over 200", "255:255:" + kName1},
        {"Sign", SignReader(), kKey + kSig, 0, 97, "", "", "02112233"},
        {"Sign at 3", SignReader(), "000000" + kKey + kSig + "ff", 3, 100, "", kKey + kSig, "02112233"},
        {"Sign 90 bytes", SignReader(), Repeat("01", 90), 0, 0, kBytesErr, "", ""},
        {"Sign signature cut", SignReader(), kKey + kSig.substr(2), 0, 0, kBytesErr, "", ""},
        {"Multisign 1 of 2", MultisignReader(), "0102" + kKey + kKey + "05" + kSig, 0, 133, "", "",
         "1/2 k2 i1 s1 5"},
        {"Multisign none", MultisignReader(), "0000ff", 0, 2, "", "0000", "0/0 k0 i0 s0 0"},
        {"Multisign one byte", MultisignReader(), "01", 0, 0, kShortErr, "", ""},
        {"Multisign key cut", MultisignReader(), "0102" + kKey + kKey.substr(2), 0, 0, kBytesErr, "", ""},
        {"Multisign indexes cut", MultisignReader(), "0202" + kKey + kKey + "05", 0, 0, kShortErr, "", ""},
        {"Multisign signature cut", MultisignReader(), "0102" + kKey + kKey + "05" + kSig.substr(2), 0, 0,
         kBytesErr, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Kept in a local variable because the reader gets a view of these bytes, not a copy.
        const Bytes in = Hex(c.in);
        auto got = c.read(in, c.seek);
        if (!c.want_error.empty()) {
            // ASSERT ends the whole test here, so no error is asked of a read that succeeded by
            // mistake.
            ASSERT_FALSE(got.ok());
            EXPECT_EQ(got.error().text(), c.want_error);
            // Error rows must stop here: their seek may lie far beyond the input, where the substr
            // below would throw.
            continue;
        }
        ASSERT_TRUE(got.ok()) << got.error().text();
        EXPECT_EQ(got->seek, c.want_seek);
        // Two hex digits per byte: from seek 7 to 11 this takes 8 digits starting at digit 14.
        const std::string read_hex = c.in.substr(2 * c.seek, 2 * (c.want_seek - c.seek));
        EXPECT_EQ(got->written, c.want_written.empty() ? read_hex : c.want_written);
        EXPECT_EQ(got->shown, c.want_shown);
    }
}

// write is run later, inside the loop, so a failed check within Written is reported under the name
// of its case.
struct WriteCase {
    std::string name;
    std::function<std::string()> write;
    std::string want;  // hex, or the write error
};

// Count and the number of names are set separately, so a case can build a list whose count is
// wrong in either direction.
DiamondListMaxLen200 Names(uint8_t count, size_t held) {
    DiamondListMaxLen200 list;
    list.Count = count;
    list.Diamonds.assign(held, Bytes6(sys::AsBytes("WTYUIA")));
    return list;
}

TEST(Fields, WriteValues) {
    // Some cases capture this by reference. That holds because they all run before the test
    // function ends.
    const Bytes addr = Hex(kAddr);
    // Values too large for their field lose the high bytes: 0x01020304 is written by VarUint3 as
    // 020304. Byte fields are cut or filled with zeros at the end, and text fields are filled with
    // spaces. A diamond list is refused when its count differs from the names held, whether above
    // or below, and also when both are 201.
    const std::vector<WriteCase> cases = {
        {"VarUint3 keeps the low three bytes", [] { return Written(VarUint3(0x01020304)); }, "020304"},
        {"VarUint1", [] { return Written(VarUint1(0x7f)); }, "7f"},
        {"VarUint5 keeps the low five bytes", [] { return Written(VarUint5(0x0102030405060708)); },
         "0405060708"},
        {"VarUint8", [] { return Written(VarUint8(0x0102030405060708)); }, "0102030405060708"},
        {"Bool true", [] { return Written(Bool(true)); }, "01"},
        {"Bool false", [] { return Written(Bool(false)); }, "00"},
        {"Bytes21 from 20 bytes is padded", [&] { return Written(Bytes21(sys::ByteView(addr).first(20))); },
         kAddr.substr(0, 40) + "00"},
        {"Bytes21 from 22 bytes is cut",
         [&] {
             // A copy with one byte too many; the cut has to take the cc at the end and leave the
             // address whole.
             Bytes longer = addr;
             longer.push_back(0xcc);
             return Written(Bytes21(longer));
         },
         kAddr},
        {"Bytes6 assigned shorter text is padded",
         [] {
             // Filled completely first, so that the last four letters would remain if the
             // assignment below did not clear them.
             Bytes6 b(sys::AsBytes("WTYUIA"));
             b = sys::AsBytes("WT");
             return Written(b);
         },
         "575400000000"},
        {"TrimString16 cut at 16", [] { return Written(TrimString16("abcdefghijklmnopqrst")); },
         sys::ToHex(sys::AsBytes("abcdefghijklmnop"))},
        {"TrimString16 padded with spaces", [] { return Written(TrimString16("ab")); },
         "6162" + Repeat("20", 14)},
        {"OptionalAddress absent", [] { return Written(OptionalAddress::Empty()); }, "00"},
        {"OptionalAddress present", [&] { return Written(OptionalAddress::Of(Bytes21(addr))); },
         "01" + kAddr},
        {"SatoshiVariation absent", [] { return Written(SatoshiVariation::Empty()); }, "00"},
        {"SatoshiVariation present", [] { return Written(SatoshiVariation::Of(100)); }, "010000000000000064"},
        {"DiamondList empty", [] { return Written(Names(0, 0)); }, "00"},
        {"DiamondList count above names", [] { return Written(Names(3, 2)); },
         "diamond list number quantity count error"},
        {"DiamondList count below names", [] { return Written(Names(1, 2)); },
         "diamond list number quantity count error"},
        {"DiamondList 200", [] { return Written(Names(200, 200)); }, "c8" + Repeat(kName1, 200)},
        {"DiamondList 201", [] { return Written(Names(201, 201)); }, "diamonds quantity cannot over 200"},
        {"empty Sign", [] { return Written(CreateEmptySign()); }, Repeat("00", 97)},
        {"Multisign 1 of 2 is 133 bytes",
         [] {
             // 2 count bytes + 2 x 33 for the keys + 1 for the index + 64 for the signature = 133.
             // Index 5 points past the two keys and is still written as given.
             Multisign m;
             m.CondElem = 1;
             m.CondBase = 2;
             m.PublicKeyList = {Bytes33(Hex(kKey)), Bytes33(Hex(kKey))};
             m.SignatureInds = {5};
             m.SignatureList = {Bytes64(Hex(kSig))};
             return Written(m);
         },
         "0102" + kKey + kKey + "05" + kSig},
        {"Multisign writes only the counted entries",
         [] {
             // The counts decide what is written, not the lists. CondBase 1 lets only the first
             // key through, and CondElem 0 leaves out the index and the signature.
             Multisign m;
             m.CondElem = 0;
             m.CondBase = 1;
             m.PublicKeyList = {Bytes33(Hex(kKey)), Bytes33(Hex(kKey))};
             m.SignatureInds = {5};
             m.SignatureList = {Bytes64(Hex(kSig))};
             return Written(m);
         },
         "0001" + kKey},
        {"Multisign lists shorter than the counts are zero-filled",
         [] {
             // The counts promise one key, one index and one signature more than the lists hold.
             // Zeros take their place, 33 + 1 + 64 bytes, so the length still matches the counts.
             Multisign m;
             m.CondElem = 1;
             m.CondBase = 2;
             m.PublicKeyList = {Bytes33(Hex(kKey))};
             return Written(m);
         },
         "0102" + kKey + Repeat("00", 33 + 1 + 64)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.write(), c.want);
    }
}

TEST(Fields, MultisignRoundTrip) {
    Multisign m;
    m.CondElem = 2;
    // Three keys filled with 1, 2 and 3, so that keys read back in the wrong order would not
    // compare equal.
    m.CondBase = 3;
    for (uint8_t i = 0; i < 3; ++i)
        m.PublicKeyList.push_back(Bytes33(Bytes(33, static_cast<uint8_t>(i + 1))));
    // Leaves out index 1, so the indexes differ from their own positions in the list and must
    // really be carried through.
    m.SignatureInds = {0, 2};
    m.SignatureList = {Bytes64(Bytes(64, 0xa1)), Bytes64(Bytes(64, 0xa2))};
    // One byte ahead of the data makes writing append and parsing start at 1; an offset lost on
    // either side breaks the comparison.
    Bytes buf = {0xff};
    m.SerializeTo(buf);
    Multisign back;
    auto seek = back.Parse(buf, 1);
    ASSERT_TRUE(seek.ok()) << seek.error().text();
    // One leading byte, two counts, three keys of 33 bytes and two pairs of index and signature at
    // 1 + 64 bytes each: 232 in all.
    EXPECT_EQ(*seek, 1 + 2 + 3 * 33 + 2 * 65);
    EXPECT_EQ(back, m);
}

}  // namespace
}  // namespace tevrin::core::fields
