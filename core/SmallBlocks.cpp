#include "SmallBlocks.h"

#include <atomic>
#include <chrono>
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

#ifndef TESSARK_BLOCKS_FROM_HEAP
#include <sys/mman.h>
#endif

namespace tessark::core {

#ifdef TESSARK_BLOCKS_FROM_HEAP

void* AllocateSmallBlock(size_t size) { return ::operator new(size); }
void* AllocateSmallBlockOrNull(size_t size) noexcept { return ::operator new(size, std::nothrow); }
void FreeSmallBlock(void* block, size_t) { ::operator delete(block); }
SmallBlockCounts CountSmallBlocks() { return {}; }
void RefuseSmallBlockRegions(bool) {}
void TrimSmallBlocks() {}
void UseSmallBlockClock(SmallBlockClock) {}

#else

namespace {

constexpr size_t kGrain = 16;
constexpr size_t kClasses = kLargestSmallBlock / kGrain;
// Slabs are aligned to their size, so a block finds its slab by masking its address.
constexpr size_t kSlabBytes = 64 * 1024;
// Slabs are cut from regions of one huge page each: the channels of a large scene then sit on a
// few dozen pages instead of tens of thousands, and walking them misses the TLB far less often.
constexpr size_t kRegionBytes = kSmallBlockRegionBytes;
constexpr uint32_t kSlabsPerRegion = (uint32_t)(kRegionBytes / kSlabBytes);
static_assert(kSlabsPerRegion == 32, "a region's slabs are one 32-bit mask");

struct Region {
    Region* prev;  // in the list of regions with free slabs
    Region* next;
    char* base;
    uint64_t spareSince;  // when it became wholly free
    uint32_t freeSlabs;   // bit i: slab i is free
    uint32_t usedSlabs;
    bool listed;
};

struct FreeBlock {
    FreeBlock* next;
};

struct Slab {
    Slab* prev;  // in its class's list of slabs with room
    Slab* next;
    FreeBlock* freed;
    char* fresh;  // blocks never handed out start here
    char* end;
    Region* region;  // NULL for a slab from the heap
    uint32_t live;
    uint32_t sizeClass;
    bool listed;
};
constexpr size_t kLine = 64;
constexpr size_t kLineBlocksFrom = 256;
constexpr size_t kSlabHeader = (sizeof(Slab) + kLine - 1) / kLine * kLine;

struct SizeClass {
    Slab* withRoom = nullptr;
};

// Held for a few instructions at a time: waiting threads spin briefly, then give way.
class SpinLock {
public:
    void lock() {
        if (!try_lock()) Wait();
    }
    bool try_lock() { return !taken_.exchange(true, std::memory_order_acquire); }
    void unlock() { taken_.store(false, std::memory_order_release); }

private:
    [[gnu::noinline]] void Wait() {
        for (int spins = 0; taken_.exchange(true, std::memory_order_acquire); ++spins) {
            while (taken_.load(std::memory_order_relaxed)) {
                if (++spins > 64) std::this_thread::yield();
            }
        }
    }
    std::atomic<bool> taken_{false};
};

struct Blocks {
    SpinLock lock;
    SizeClass classes[kClasses];
    Region* withFreeSlabs = nullptr;
    Region* spare = nullptr;        // wholly free regions kept for the next slabs, the newest first
    Region* oldestSpare = nullptr;  // the other end of that list
    size_t spares = 0;
    size_t slabs = 0;
    size_t live = 0;
    size_t regions = 0;  // mapped, the spare included
    bool refuseRegions = false;
    SmallBlockClock clock = nullptr;  // NULL: the steady clock
    // Whether any region is spare, readable without the lock: trimming with none costs a load.
    std::atomic<bool> anySpare{false};
};

// Built before any code runs and never destroyed: objects freed during process exit still find it.
constinit Blocks theBlocks;
Blocks& TheBlocks() { return theBlocks; }

size_t BlockBytes(uint32_t sizeClass) { return ((size_t)sizeClass + 1) * kGrain; }

template <typename T, typename Head>
void List(Head& head, T* s) {
    s->prev = nullptr;
    s->next = head;
    if (head) head->prev = s;
    head = s;
    s->listed = true;
}

template <typename T, typename Head>
void Unlist(Head& head, T* s) {
    if (s->prev)
        s->prev->next = s->next;
    else
        head = s->next;
    if (s->next) s->next->prev = s->prev;
    s->prev = s->next = nullptr;
    s->listed = false;
}

bool Full(const Slab* s, size_t bytes) { return !s->freed && (size_t)(s->end - s->fresh) < bytes; }

// A region aligned to its size, marked for huge pages; NULL when the system gives none.
Region* MapRegion(Blocks& b) {
    if (b.refuseRegions) return nullptr;
    auto* region = new (std::nothrow) Region{};
    if (!region) return nullptr;
    // Twice the size, then the unaligned ends cut off.
    void* mapped = mmap(nullptr, 2 * kRegionBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) {
        delete region;
        return nullptr;
    }
    const uintptr_t start = reinterpret_cast<uintptr_t>(mapped);
    const uintptr_t aligned = (start + kRegionBytes - 1) & ~(uintptr_t)(kRegionBytes - 1);
    if (aligned > start) munmap(mapped, aligned - start);
    if (aligned + kRegionBytes < start + 2 * kRegionBytes)
        munmap(reinterpret_cast<void*>(aligned + kRegionBytes), start + 2 * kRegionBytes - (aligned + kRegionBytes));
#ifdef MADV_HUGEPAGE
    // Small pages serve just as well, only slower to walk, when the system declines.
    madvise(reinterpret_cast<void*>(aligned), kRegionBytes, MADV_HUGEPAGE);
#endif
    region->base = reinterpret_cast<char*>(aligned);
    region->freeSlabs = ~0u;
    region->usedSlabs = 0;
    ++b.regions;
    return region;
}

void UnmapRegion(Blocks& b, Region* region) {
    munmap(region->base, kRegionBytes);
    delete region;
    --b.regions;
}

uint64_t Now(const Blocks& b) {
    if (b.clock) return b.clock();
    return (uint64_t)std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void KeepSpare(Blocks& b, Region* region, uint64_t now) {
    region->spareSince = now;
    region->prev = nullptr;
    region->next = b.spare;
    if (b.spare)
        b.spare->prev = region;
    else
        b.oldestSpare = region;
    b.spare = region;
    ++b.spares;
    b.anySpare.store(true, std::memory_order_relaxed);
}

void DropSpare(Blocks& b, Region* region) {
    if (region->prev)
        region->prev->next = region->next;
    else
        b.spare = region->next;
    if (region->next)
        region->next->prev = region->prev;
    else
        b.oldestSpare = region->prev;
    region->prev = region->next = nullptr;
    if (--b.spares == 0) b.anySpare.store(false, std::memory_order_relaxed);
}

// Gives back the spares idle beyond the decay, oldest first, and any beyond the cap.
void DecaySpares(Blocks& b, uint64_t now) {
    while (Region* oldest = b.oldestSpare) {
        const bool expired = now > oldest->spareSince && now - oldest->spareSince >= kSmallBlockSpareDecay;
        if (b.spares <= kSmallBlockSpareRegionCap && !expired) break;
        DropSpare(b, oldest);
        UnmapRegion(b, oldest);
    }
}

// 64 KB for a new slab: from a region when one can be had, else from the heap.
void* TakeSlabMemory(Blocks& b, Region*& from) {
    Region* region = b.withFreeSlabs;
    if (!region) {
        // The newest spare: its pages are the likeliest to be warm.
        DecaySpares(b, Now(b));
        region = b.spare;
        if (region)
            DropSpare(b, region);
        else
            region = MapRegion(b);
        if (region) List(b.withFreeSlabs, region);
    }
    if (!region) {
        from = nullptr;
        return std::aligned_alloc(kSlabBytes, kSlabBytes);
    }
    const int index = __builtin_ctz(region->freeSlabs);
    region->freeSlabs &= ~(1u << index);
    ++region->usedSlabs;
    if (region->freeSlabs == 0) Unlist(b.withFreeSlabs, region);
    from = region;
    return region->base + (size_t)index * kSlabBytes;
}

void GiveSlabMemory(Blocks& b, Slab* s) {
    Region* region = s->region;
    if (!region) {
        std::free(s);
        return;
    }
    const auto index = (uint32_t)((reinterpret_cast<char*>(s) - region->base) / kSlabBytes);
    region->freeSlabs |= 1u << index;
    --region->usedSlabs;
    if (!region->listed) List(b.withFreeSlabs, region);
    if (region->usedSlabs > 0) return;
    // Wholly free: kept as a spare; those idle too long, or too many, go back to the system.
    Unlist(b.withFreeSlabs, region);
    const uint64_t now = Now(b);
    KeepSpare(b, region, now);
    DecaySpares(b, now);
}

// A slab for the class, listed as having room; NULL when no memory is to be had. Under the lock.
[[gnu::noinline]] Slab* NewSlab(Blocks& b, uint32_t sizeClass) {
    Region* region = nullptr;
    void* memory = TakeSlabMemory(b, region);
    if (!memory) return nullptr;
    auto* s = static_cast<Slab*>(memory);
    s->freed = nullptr;
    s->fresh = static_cast<char*>(memory) + kSlabHeader;
    s->end = static_cast<char*>(memory) + kSlabBytes;
    s->region = region;
    s->live = 0;
    s->sizeClass = sizeClass;
    List(b.classes[sizeClass].withRoom, s);
    ++b.slabs;
    return s;
}

// An empty slab goes back unless it is the class's only one with room and from the heap: a
// region's slab is had again for a few instructions. Under the lock.
[[gnu::noinline]] void EmptySlab(Blocks& b, Slab* s) {
    if (!s->region && !s->prev && !s->next) return;
    Unlist(b.classes[s->sizeClass].withRoom, s);
    GiveSlabMemory(b, s);
    --b.slabs;
}

uint32_t SizeClassOf(size_t size) {
    // Blocks the size of a channel start on a cache line (slabs are aligned and their header is
    // a line): what a class keeps together then spans as few lines as its layout allows, the
    // same for every channel of the class.
    if (size > kLineBlocksFrom) size = (size + kLine - 1) / kLine * kLine;
    return size == 0 ? 0 : (uint32_t)((size - 1) / kGrain);
}

// A block from a slab of the class that has room. Under the lock.
inline void* TakeFrom(Blocks& b, SizeClass& c, Slab* s, size_t bytes) {
    void* block;
    if (FreeBlock* f = s->freed) {
        block = f;
        s->freed = f->next;
    } else {
        block = s->fresh;
        s->fresh += bytes;
    }
    ++s->live;
    ++b.live;
    if (Full(s, bytes)) Unlist(c.withRoom, s);
    return block;
}

// TakeBlock where the lock is held by another thread or the class has no slab with room.
[[gnu::noinline]] void* TakeBlockSlowly(uint32_t sizeClass) noexcept {
    Blocks& b = theBlocks;
    std::lock_guard<SpinLock> hold(b.lock);
    SizeClass& c = b.classes[sizeClass];
    Slab* s = c.withRoom;
    if (!s && !(s = NewSlab(b, sizeClass))) return nullptr;
    return TakeFrom(b, c, s, BlockBytes(sizeClass));
}

// A block of a size served from slabs, or NULL when no memory is to be had. The common case (lock
// free, a slab with room) makes no call, so it saves no registers.
inline void* TakeBlock(size_t size) noexcept {
    const uint32_t sizeClass = SizeClassOf(size);
    Blocks& b = theBlocks;
    if (!b.lock.try_lock()) return TakeBlockSlowly(sizeClass);
    SizeClass& c = b.classes[sizeClass];
    Slab* s = c.withRoom;
    if (!s) {
        b.lock.unlock();
        return TakeBlockSlowly(sizeClass);
    }
    void* block = TakeFrom(b, c, s, BlockBytes(sizeClass));
    b.lock.unlock();
    return block;
}

// A block back to its slab (found by masking its address). Under the lock.
inline void GiveBack(Blocks& b, void* block) {
    Slab* s = reinterpret_cast<Slab*>(reinterpret_cast<uintptr_t>(block) & ~(uintptr_t)(kSlabBytes - 1));
    FreeBlock* f = static_cast<FreeBlock*>(block);
    f->next = s->freed;
    s->freed = f;
    --s->live;
    --b.live;
    if (!s->listed) List(b.classes[s->sizeClass].withRoom, s);
    if (s->live == 0) EmptySlab(b, s);
}

// FreeSmallBlock where the lock is held by another thread.
[[gnu::noinline]] void FreeBlockSlowly(void* block) noexcept {
    Blocks& b = theBlocks;
    std::lock_guard<SpinLock> hold(b.lock);
    GiveBack(b, block);
}

}  // namespace

void* AllocateSmallBlock(size_t size) {
    if (size > kLargestSmallBlock) return ::operator new(size);
    void* block = TakeBlock(size);
    if (!block) throw std::bad_alloc();
    return block;
}

void* AllocateSmallBlockOrNull(size_t size) noexcept {
    if (size > kLargestSmallBlock) return ::operator new(size, std::nothrow);
    return TakeBlock(size);
}

void FreeSmallBlock(void* block, size_t size) {
    if (!block) return;
    if (size > kLargestSmallBlock) {
        ::operator delete(block);
        return;
    }
    Blocks& b = theBlocks;
    if (!b.lock.try_lock()) return FreeBlockSlowly(block);
    GiveBack(b, block);
    b.lock.unlock();
}

SmallBlockCounts CountSmallBlocks() {
    Blocks& b = TheBlocks();
    std::lock_guard<SpinLock> hold(b.lock);
    SmallBlockCounts counts;
    counts.slabs = b.slabs;
    counts.liveBlocks = b.live;
    counts.pooled = true;
    counts.regions = b.regions;
    counts.mappedBytes = (b.regions - b.spares) * kRegionBytes;
    counts.spareBytes = b.spares * kRegionBytes;
    return counts;
}

void RefuseSmallBlockRegions(bool refuse) {
    Blocks& b = TheBlocks();
    std::lock_guard<SpinLock> hold(b.lock);
    b.refuseRegions = refuse;
}

void TrimSmallBlocks() {
    Blocks& b = TheBlocks();
    if (!b.anySpare.load(std::memory_order_relaxed)) return;
    std::lock_guard<SpinLock> hold(b.lock);
    DecaySpares(b, Now(b));
}

void UseSmallBlockClock(SmallBlockClock now) {
    Blocks& b = TheBlocks();
    std::lock_guard<SpinLock> hold(b.lock);
    b.clock = now;
}

#endif

}  // namespace tessark::core
