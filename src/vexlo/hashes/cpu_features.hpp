// What the processor offers the digests' processor-specific code, read once, and whether that code may
// be used at all. Read by the digests' fast-path getters and the selector when they choose a path;
// callable from any thread (the values are computed once and never change).
#pragma once

namespace tevrin::vexlo {

struct CpuFeatures {
    bool ssse3 = false;
    bool sse41 = false;
    bool aesni = false;
    bool avx2 = false;     // with the operating system saving the wide registers
    bool avx512 = false;   // F, BW and VL together
};

// The features of the processor this process runs on (all false on other architectures).
const CpuFeatures& HostCpu();

// The environment variable that turns every fast path off when set to anything but "" or "0".
inline constexpr const char* kPortableHashVariable = "TEVRIN_HASH_PORTABLE";

// False when kPortableHashVariable turns the fast paths off; read once.
bool FastPathsAllowed();

}  // namespace tevrin::vexlo
