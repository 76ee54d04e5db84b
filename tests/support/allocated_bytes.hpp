// What the C library has handed out and not got back, summed over all its arenas and mappings: tests
// compare it before and after to see what a server keeps per connection. Any thread; meaningful when the
// process is otherwise quiet.
#pragma once

#include <malloc.h>

#include <cstddef>

namespace tevrin::testing {

inline size_t AllocatedBytes() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

}  // namespace tevrin::testing
