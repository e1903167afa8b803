#include "SmallBlocks.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>
#include <thread>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TESSARK_BLOCKS_FROM_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define TESSARK_BLOCKS_FROM_HEAP 1
#endif
#endif

namespace tessark::core {

void* AllocateSmallBlockOrNull(size_t size) noexcept {
    try {
        return AllocateSmallBlock(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

#ifdef TESSARK_BLOCKS_FROM_HEAP

void* AllocateSmallBlock(size_t size) { return ::operator new(size); }
void FreeSmallBlock(void* block, size_t) { ::operator delete(block); }
SmallBlockCounts CountSmallBlocks() { return {}; }

#else

namespace {

constexpr size_t kGrain = 16;
constexpr size_t kClasses = kLargestSmallBlock / kGrain;
// Slabs are aligned to their size, so a block finds its slab by masking its address.
constexpr size_t kSlabBytes = 64 * 1024;

struct FreeBlock {
    FreeBlock* next;
};

struct Slab {
    Slab* prev;  // in its class's list of slabs with room
    Slab* next;
    FreeBlock* freed;
    char* fresh;  // blocks never handed out start here
    char* end;
    uint32_t live;
    uint32_t sizeClass;
    bool listed;
};
constexpr size_t kSlabHeader = (sizeof(Slab) + kGrain - 1) / kGrain * kGrain;

struct SizeClass {
    Slab* withRoom = nullptr;
};

// Held for a few instructions at a time: waiting threads spin briefly, then give way.
class SpinLock {
public:
    void lock() {
        for (int spins = 0; taken_.exchange(true, std::memory_order_acquire); ++spins) {
            while (taken_.load(std::memory_order_relaxed)) {
                if (++spins > 64) std::this_thread::yield();
            }
        }
    }
    void unlock() { taken_.store(false, std::memory_order_release); }

private:
    std::atomic<bool> taken_{false};
};

struct Blocks {
    SpinLock lock;
    SizeClass classes[kClasses];
    size_t slabs = 0;
    size_t live = 0;
};

Blocks& TheBlocks() {
    // Never destroyed: objects freed during process exit still find it.
    static Blocks* blocks = new Blocks;
    return *blocks;
}

size_t BlockBytes(uint32_t sizeClass) { return ((size_t)sizeClass + 1) * kGrain; }

void List(SizeClass& c, Slab* s) {
    s->prev = nullptr;
    s->next = c.withRoom;
    if (c.withRoom) c.withRoom->prev = s;
    c.withRoom = s;
    s->listed = true;
}

void Unlist(SizeClass& c, Slab* s) {
    if (s->prev)
        s->prev->next = s->next;
    else
        c.withRoom = s->next;
    if (s->next) s->next->prev = s->prev;
    s->prev = s->next = nullptr;
    s->listed = false;
}

bool Full(const Slab* s, size_t bytes) { return !s->freed && (size_t)(s->end - s->fresh) < bytes; }

}  // namespace

void* AllocateSmallBlock(size_t size) {
    if (size > kLargestSmallBlock) return ::operator new(size);
    const uint32_t sizeClass = size == 0 ? 0 : (uint32_t)((size - 1) / kGrain);
    const size_t bytes = BlockBytes(sizeClass);
    Blocks& b = TheBlocks();
    std::lock_guard<SpinLock> hold(b.lock);
    SizeClass& c = b.classes[sizeClass];
    Slab* s = c.withRoom;
    if (!s) {
        void* memory = std::aligned_alloc(kSlabBytes, kSlabBytes);
        if (!memory) throw std::bad_alloc();
        s = static_cast<Slab*>(memory);
        s->freed = nullptr;
        s->fresh = static_cast<char*>(memory) + kSlabHeader;
        s->end = static_cast<char*>(memory) + kSlabBytes;
        s->live = 0;
        s->sizeClass = sizeClass;
        List(c, s);
        ++b.slabs;
    }
    void* block;
    if (s->freed) {
        block = s->freed;
        s->freed = s->freed->next;
    } else {
        block = s->fresh;
        s->fresh += bytes;
    }
    ++s->live;
    ++b.live;
    if (Full(s, bytes)) Unlist(c, s);
    return block;
}

void FreeSmallBlock(void* block, size_t size) {
    if (!block) return;
    if (size > kLargestSmallBlock) {
        ::operator delete(block);
        return;
    }
    Slab* s = reinterpret_cast<Slab*>(reinterpret_cast<uintptr_t>(block) & ~(uintptr_t)(kSlabBytes - 1));
    Blocks& b = TheBlocks();
    std::lock_guard<SpinLock> hold(b.lock);
    SizeClass& c = b.classes[s->sizeClass];
    FreeBlock* f = static_cast<FreeBlock*>(block);
    f->next = s->freed;
    s->freed = f;
    --s->live;
    --b.live;
    if (!s->listed) List(c, s);
    // An empty slab goes back unless it is the class's only one with room.
    if (s->live == 0 && (s->prev || s->next)) {
        Unlist(c, s);
        std::free(s);
        --b.slabs;
    }
}

SmallBlockCounts CountSmallBlocks() {
    Blocks& b = TheBlocks();
    std::lock_guard<SpinLock> hold(b.lock);
    return {b.slabs, b.live, true};
}

#endif

}  // namespace tessark::core
