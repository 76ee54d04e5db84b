/*
 * Settles which function computes a digest; the getter is not even called when fast paths are off.
 */
#include "vexlo/hashes/digest512.hpp"

#include "vexlo/hashes/cpu_features.hpp"

namespace tevrin::vexlo {

Digest512Fn ChooseDigestPath(Digest512Fn portable, Digest512FastGetter fast) {
    if (fast == nullptr || !FastPathsAllowed()) return portable;
    const Digest512Fn chosen = fast();
    return chosen != nullptr ? chosen : portable;
}

}  // namespace tevrin::vexlo
