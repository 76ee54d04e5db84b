/*
 * Probes the processor and reads the override variable once each, in function-local statics whose
 * initialisation C++ makes thread-safe; later calls return the stored answers.
 */
#include "vexlo/hashes/cpu_features.hpp"

#include <cstdlib>
#include <cstring>

namespace tevrin::vexlo {
namespace {

CpuFeatures Detect() {
    CpuFeatures features;
#if defined(__x86_64__) || defined(__i386__)
    // Needed when a static initialiser gets here before the runtime has filled the data that
    // __builtin_cpu_supports reads.
    __builtin_cpu_init();
    features.ssse3 = __builtin_cpu_supports("ssse3");
    features.sse41 = __builtin_cpu_supports("sse4.1");
    features.aesni = __builtin_cpu_supports("aes");
    features.avx2 = __builtin_cpu_supports("avx2");
    features.avx512 = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                      __builtin_cpu_supports("avx512vl");
#endif
    return features;
}

}  // namespace

const CpuFeatures& HostCpu() {
    static const CpuFeatures features = Detect();
    return features;
}

bool FastPathsAllowed() {
    static const bool allowed = [] {
        const char* value = std::getenv(kPortableHashVariable);
        // The whole string must match, so "00" or "false" still turns the fast paths off.
        return value == nullptr || value[0] == '\0' || std::strcmp(value, "0") == 0;
    }();
    return allowed;
}

}  // namespace tevrin::vexlo
