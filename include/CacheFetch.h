// Asking for memory ahead of its reads. A hint only: the address is never read, so a stale or
// wrong one costs a wasted fetch and nothing else.
//
// The instruction is written out on x86: GCC 12 deletes a loop of __builtin_prefetch that
// follows a null test, which silently left fetch-ahead code doing nothing.
#pragma once

#include <cstddef>

namespace tessark {

inline void FetchLine(const void* at) noexcept {
#if defined(__x86_64__) || defined(__i386__)
    asm volatile("prefetcht0 %0" : : "m"(*static_cast<const char*>(at)));
#else
    __builtin_prefetch(at);
#endif
}

// Every 64-byte line of the `bytes` bytes at `at` (NULL: nothing).
inline void FetchBytes(const void* at, size_t bytes) noexcept {
    if (!at) return;
    const char* p = static_cast<const char*>(at);
    for (size_t offset = 0; offset < bytes; offset += 64) FetchLine(p + offset);
}

}  // namespace tessark
