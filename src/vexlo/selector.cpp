#include "vexlo/selector.hpp"

namespace tevrin::vexlo {

const DigestTable& ActiveDigests() {
    static const DigestTable active = [] {
        DigestTable chosen{};
        for (size_t i = 0; i < kSelectorSize; ++i)
            chosen[i] = ChooseDigestPath(kSelectorTable[i].digest, kSelectorTable[i].fast);
        return chosen;
    }();
    return active;
}

const DigestTable& PortableDigests() {
    static const DigestTable portable = [] {
        DigestTable table{};
        for (size_t i = 0; i < kSelectorSize; ++i) table[i] = kSelectorTable[i].digest;
        return table;
    }();
    return portable;
}

}  // namespace tevrin::vexlo
