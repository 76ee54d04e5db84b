/*
 * Compares a digest function with known answers, either from the shared vector file or from a
 * table over counting messages. Digests are compared as hexadecimal text, so a failure prints both
 * values readably.
 */
#include "support/hash512_fixture.hpp"

#include "support/hash_vectors.hpp"

namespace tevrin::testing {

core::sys::Bytes Counting(size_t n, uint8_t first) {
    core::sys::Bytes bytes(n);
    // The cast wraps the value: three bytes from 254 are 254, 255, 0.
    for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(first + i);
    return bytes;
}

std::string OneShotHex(Digest512Fn digest, core::sys::ByteView message) {
    uint8_t out[vexlo::kDigest512Size];
    digest(message.data(), message.size(), out);
    return core::sys::ToHex(out);
}

std::string PiecesText(const std::vector<size_t>& pieces) {
    std::string text;
    for (size_t piece : pieces) text += (text.empty() ? "" : ",") + std::to_string(piece);
    return text;
}

void ExpectSharedVectors(int index, Digest512Fn digest,
                         const std::function<std::string(core::sys::ByteView)>& streamed) {
    const auto vectors = LoadHashVectors();
    // ASSERT leaves only this function; the calling test carries on.
    ASSERT_TRUE(vectors.ok()) << vectors.error().text();
    int seen = 0;
    for (const auto& v : vectors->digests) {
        if (v.index != index) continue;
        ++seen;
        const std::string want = core::sys::ToHex(v.digest);
        EXPECT_EQ(OneShotHex(digest, v.message), want) << v.name << " one-shot, line " << v.line;
        // An empty function, the default argument, limits the check to the one-shot digest.
        if (streamed) {
            EXPECT_EQ(streamed(v.message), want) << v.name << " streamed, line " << v.line;
        }
    }
    // Without this, an index that matches no line would pass with nothing compared.
    EXPECT_GT(seen, 0) << "no line for selector index " << index << " in " << vectors->path;
}

void ExpectCountingDigests(Digest512Fn digest, const std::vector<CountingCase>& cases) {
    for (const auto& c : cases)
        EXPECT_EQ(OneShotHex(digest, Counting(c.length)), c.digest) << c.length << " bytes";
}

}  // namespace tevrin::testing
