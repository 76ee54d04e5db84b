/*
 * Supplies two separate kinds of random numbers: a seedable engine shared by the process behind a
 * mutex, and bytes from the kernel through getrandom.
 */
#include "core/sys/random.hpp"

#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <random>

namespace tevrin::core::sys {

namespace {
struct PseudoGenerator {
    std::mutex mutex;  // guards engine
    // Until SeedPseudoRandom is called, the fixed seed gives the same sequence in each run.
    std::mt19937_64 engine{1};
};
PseudoGenerator& Generator() {
    static PseudoGenerator generator;
    return generator;
}
}  // namespace

void SeedPseudoRandom(uint64_t seed) {
    auto& g = Generator();
    std::lock_guard<std::mutex> lock(g.mutex);
    g.engine.seed(seed);
}

uint64_t PseudoRandom(uint64_t bound) {
    // Otherwise bound - 1 would wrap to the largest uint64_t value.
    if (bound == 0) return 0;
    auto& g = Generator();
    std::lock_guard<std::mutex> lock(g.mutex);
    return std::uniform_int_distribution<uint64_t>(0, bound - 1)(g.engine);
}

Error SecureRandom(std::span<uint8_t> out) {
    size_t filled = 0;
    while (filled < out.size()) {
        // getrandom may deliver fewer bytes than asked or be interrupted, so the loop continues
        // from filled.
        ssize_t n = ::getrandom(out.data() + filled, out.size() - filled, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            return Error(std::string("secure random source failed: ") + std::strerror(errno));
        }
        filled += static_cast<size_t>(n);
    }
    return Error();
}

}  // namespace tevrin::core::sys
