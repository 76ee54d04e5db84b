/*
 * Reads the shared hash vectors from a text file, one record a line, with the first word choosing
 * the record type. Each record is checked for its field sizes as it is read, and the first
 * malformed line ends the load with an error, so a caller gets the complete set or none.
 */
#include "support/hash_vectors.hpp"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace tevrin::testing {

using core::sys::Bytes;
using core::sys::Error;

namespace {

// A dash stands for empty bytes, since reading words split at whitespace can never yield an empty
// one.
bool ReadHex(const std::string& text, Bytes& out) {
    if (text == "-") {
        out.clear();
        return true;
    }
    return core::sys::FromHex(text, out);
}

}  // namespace

core::sys::Result<HashVectors> LoadHashVectors() {
    HashVectors vectors;
    const char* env = std::getenv("TEVRIN_HASH_VECTORS");
    // A variable that is set but empty counts as unset and falls back to the path under the source
    // directory.
    vectors.path = env != nullptr && *env != 0 ? env : std::string(TEVRIN_SOURCE_DIR) + "/../shared/vectors/hash512.txt";
    std::ifstream in(vectors.path);
    if (!in) return Error("cannot read hash vectors at " + vectors.path);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        // Counted before comments and blank lines are skipped, so reported numbers match the file.
        ++number;
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        std::string kind;
        words >> kind;
        // Stays false for an unknown kind, so a misspelt first word is reported as malformed
        // instead of being ignored.
        bool good = false;
        if (kind == "digest") {
            DigestVector v;
            std::string message, digest;
            // The words are extracted before any is decoded, and a digest must be 64 bytes with a
            // selector index from 0 to 15.
            good = static_cast<bool>(words >> v.index >> v.name >> message >> digest) && ReadHex(message, v.message) &&
                   ReadHex(digest, v.digest) && v.digest.size() == 64 && v.index >= 0 && v.index < 16;
            v.line = number;
            if (good) vectors.digests.push_back(std::move(v));
        } else if (kind == "core") {
            CoreVector v;
            std::string input, output;
            good = static_cast<bool>(words >> v.rounds >> input >> output) && ReadHex(input, v.input) &&
                   ReadHex(output, v.output) && v.input.size() == 32 && v.output.size() == 32;
            v.line = number;
            if (good) vectors.cores.push_back(std::move(v));
        } else if (kind == "block") {
            BlockVector v;
            std::string stuff, hash;
            good = static_cast<bool>(words >> v.height >> stuff >> hash) && ReadHex(stuff, v.stuff) &&
                   ReadHex(hash, v.hash) && v.stuff.size() == 89 && v.hash.size() == 32;
            v.line = number;
            if (good) vectors.blocks.push_back(std::move(v));
        }
        if (!good) return Error::Format("%s:%d: malformed vector line", vectors.path, number);
    }
    // A file holding only core or block lines is refused too.
    if (vectors.digests.empty()) return Error("no digest vectors in " + vectors.path);
    return vectors;
}

}  // namespace tevrin::testing
