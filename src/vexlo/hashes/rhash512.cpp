#include "vexlo/hashes/rhash512.hpp"

#include <rhash.h>

#include <cstdlib>
#include <memory>
#include <mutex>

namespace tevrin::vexlo {
namespace {

// One librhash context of this thread for one function, reused with a reset for every digest.
class ThreadContext {
  public:
    explicit ThreadContext(unsigned algorithm) {
        static std::once_flag library;
        std::call_once(library, rhash_library_init);
        context_.reset(rhash_init(algorithm));
        // Only a failed allocation makes this null; vexlo links nothing that could report it.
        if (context_ == nullptr) std::abort();
    }

    void Digest(const uint8_t* data, size_t size, uint8_t* digest) {
        rhash_reset(context_.get());
        // With a valid context neither call can fail.
        if (size > 0) rhash_update(context_.get(), data, size);
        rhash_final(context_.get(), digest);
    }

  private:
    struct Free {
        void operator()(rhash context) const { rhash_free(context); }
    };
    std::unique_ptr<rhash_context, Free> context_;
};

ThreadContext& WhirlpoolContext() {
    thread_local ThreadContext context(RHASH_WHIRLPOOL);
    return context;
}

ThreadContext& Sha512Context() {
    thread_local ThreadContext context(RHASH_SHA512);
    return context;
}

}  // namespace

void PrepareRhashContexts() {
    WhirlpoolContext();
    Sha512Context();
}

void WhirlpoolDigest(const uint8_t* data, size_t size, uint8_t* digest) {
    WhirlpoolContext().Digest(data, size, digest);
}

void Sha512Digest(const uint8_t* data, size_t size, uint8_t* digest) {
    Sha512Context().Digest(data, size, digest);
}

}  // namespace tevrin::vexlo
