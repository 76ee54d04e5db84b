// PageAllocator: a standard allocator for the large receive buffers of the HTTP servers. Blocks of
// kPageAllocatorFrom bytes or more are mapped straight from the system and unmapped when freed, so that
// a buffer once released no longer counts in the process's resident memory, whatever the C library
// would keep back for reuse after a large free; smaller blocks come from operator new.
// Stateless; any thread.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>

namespace tevrin::service::server {

inline constexpr size_t kPageAllocatorFrom = 128 * 1024;  // bytes

template <typename T>
struct PageAllocator {
    using value_type = T;
    using is_always_equal = std::true_type;
    using propagate_on_container_move_assignment = std::true_type;

    PageAllocator() = default;
    template <typename U>
    PageAllocator(const PageAllocator<U>&) noexcept {}  // NOLINT: allocators convert implicitly

    // Throws std::bad_alloc when the system has no memory to give.
    T* allocate(size_t n) {
        if (n > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
        const size_t bytes = n * sizeof(T);
        if (bytes < kPageAllocatorFrom) return static_cast<T*>(::operator new(bytes));
        void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) throw std::bad_alloc();
        return static_cast<T*>(p);
    }
    void deallocate(T* p, size_t n) noexcept {
        const size_t bytes = n * sizeof(T);
        if (bytes < kPageAllocatorFrom) {
            ::operator delete(p);
        } else {
            munmap(p, bytes);
        }
    }

    template <typename U>
    friend bool operator==(const PageAllocator&, const PageAllocator<U>&) noexcept {
        return true;
    }
};

}  // namespace tevrin::service::server
