// Asking for memory ahead of its reads. A hint only: the address is never read, so a stale or
// wrong one costs a wasted fetch and nothing else.
//
// The instruction is written out on x86: GCC 12 deletes a loop of __builtin_prefetch that
// follows a null test, which silently left fetch-ahead code doing nothing.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tessark {

inline void FetchLine(const void* at) noexcept {
#if defined(__x86_64__) || defined(__i386__)
    asm volatile("prefetcht0 %0" : : "m"(*static_cast<const char*>(at)));
#else
    __builtin_prefetch(at);
#endif
}

// Every 64-byte line holding a byte of the `bytes` bytes at `at` (NULL: nothing). Blocks need
// not start on a line, so that may be one line more than bytes / 64.
inline void FetchBytes(const void* at, size_t bytes) noexcept {
    if (!at || bytes == 0) return;
    const uintptr_t start = reinterpret_cast<uintptr_t>(at);
    const uintptr_t last = (start + bytes - 1) & ~uintptr_t(63);
    for (uintptr_t line = start & ~uintptr_t(63); line <= last; line += 64)
        FetchLine(reinterpret_cast<const void*>(line));
}

}  // namespace tessark
