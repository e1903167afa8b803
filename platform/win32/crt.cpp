// C runtime quirks the system's code relies on.
#include <windows.h>

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace {
std::atomic<unsigned int> g_randState{1};
}

int crt_rand() {
    // The classic 15-bit linear congruential generator (same sequence for the same seed).
    unsigned int s = g_randState.load(std::memory_order_relaxed) * 214013u + 2531011u;
    g_randState.store(s, std::memory_order_relaxed);
    return (int)((s >> 16) & 0x7fff);
}

void crt_srand(unsigned int seed) { g_randState.store(seed, std::memory_order_relaxed); }

int _stricmp(const char* a, const char* b) {
    for (;; ++a, ++b) {
        int ca = std::tolower((unsigned char)*a), cb = std::tolower((unsigned char)*b);
        if (ca != cb || ca == 0) return ca - cb;
    }
}

int _strnicmp(const char* a, const char* b, size_t count) {
    for (; count > 0; --count, ++a, ++b) {
        int ca = std::tolower((unsigned char)*a), cb = std::tolower((unsigned char)*b);
        if (ca != cb || ca == 0) return ca - cb;
    }
    return 0;
}
