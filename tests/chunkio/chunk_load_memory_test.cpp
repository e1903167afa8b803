// How much a file load allocates: its own executable, because it replaces operator new.
#include "chunk_codec.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <new>
#include <string>

namespace {
// On only around the measured call, so allocations by the test framework and the streams stay out
// of the sum.
std::atomic<bool> counting{false};
// Sum of requested sizes, not reduced on delete: a buffer allocated twice counts twice even if the
// first was freed before.
std::atomic<size_t> allocated{0};

void* Allocate(size_t size) {
    if (counting) allocated += size;
    // malloc(0) may return null, yet operator new must return a usable pointer, so one byte is
    // requested instead.
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
}  // namespace

void* operator new(size_t size) { return Allocate(size); }
void* operator new[](size_t size) { return Allocate(size); }
// This form reports failure by null, so the exception has to end here.
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    try {
        return Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

TEST(ChunkLoadMemory, AFileIsReadIntoOneBufferOfItsSize) {
    char name[] = "/tmp/chunkio-memory-XXXXXX";
    int fd = ::mkstemp(name);
    ASSERT_GE(fd, 0);
    ::close(fd);
    // 4 MiB, far above the 4096 bytes of tolerance, so a second copy of the content would break
    // the limit.
    const size_t size = 4u << 20;
    {
        std::ofstream out(name, std::ios::binary);
        out << std::string(size, 'x');
    }
    tessark::chunkio::ChunkParser parser;
    allocated = 0;
    counting = true;
    bool loaded = parser.LoadFile(name);
    counting = false;
    ::unlink(name);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(parser.Size(), size);
    // The content and its terminating zero, plus small change for texts.
    EXPECT_LE(allocated.load(), size + 1 + 4096);
}
