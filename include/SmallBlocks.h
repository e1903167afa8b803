// Memory of the engine's many small objects: channels, their children-list entries and link
// declarations. A group of thousands of channels makes and frees hundreds of thousands of them
// at once; blocks of one size class come from shared slabs, freed blocks are reused, and a slab
// whose blocks are all free is given back (one per class is kept for the next ones). Slabs are
// cut from 2 MB regions of their own, asked to sit on huge pages; a region whose slabs are all
// free is kept for the next slabs a few seconds, up to a cap, then goes back to the system (a
// scene released and loaded again finds its pages there). Where no region can be mapped,
// slabs come from the heap. Blocks may be freed in any order, by any thread. Builds with a
// sanitizer use the heap directly, so that its checks see every object.
#pragma once

#include "ChancoreExport.h"

#include <cstddef>
#include <cstdint>
#include <new>

namespace tessark::core {

// Largest size served from slabs; larger blocks come from the heap.
inline constexpr size_t kLargestSmallBlock = 4096;
// Slabs are cut from regions of this size.
inline constexpr size_t kSmallBlockRegionBytes = 2 * 1024 * 1024;
// Wholly free regions stay mapped for a while, so that a scene loaded again after its release
// finds its pages there instead of faulting and zeroing fresh ones. A spare not taken again
// within the decay goes back to the system, and so does the oldest beyond the cap.
inline constexpr size_t kSmallBlockSpareRegionCap = 64;             // 128 MB
inline constexpr uint64_t kSmallBlockSpareDecay = 10'000'000'000;  // nanoseconds

// A block of at least `size` bytes, aligned to 16 (to 64 above 256 bytes where slabs serve it);
// never NULL (throws like operator new).
CHANCORE_API void* AllocateSmallBlock(size_t size);
// The same, or NULL when the memory is not there.
CHANCORE_API void* AllocateSmallBlockOrNull(size_t size) noexcept;
// Gives back a block of AllocateSmallBlock with the same size.
CHANCORE_API void FreeSmallBlock(void* block, size_t size);

struct SmallBlockCounts {
    size_t slabs = 0;        // slabs held
    size_t liveBlocks = 0;   // blocks handed out and not given back
    bool pooled = false;     // false where the heap serves every block
    size_t regions = 0;      // regions mapped, the spares included
    size_t mappedBytes = 0;  // bytes of the regions that hold slabs: memory the heap does not count
    size_t spareBytes = 0;   // wholly free regions kept for the next slabs
};
CHANCORE_API SmallBlockCounts CountSmallBlocks();

// While set, no new region is mapped, as when the system refuses one: new slabs come from the
// free room of the regions there are, then from the heap. For tests.
CHANCORE_API void RefuseSmallBlockRegions(bool refuse);

// Gives back the spare regions kept beyond their time; costs a load when none is spare. Taking a
// region and a region going spare do the same, and so does each engine frame.
CHANCORE_API void TrimSmallBlocks();

// Nanoseconds on a steady clock; the spares' time is measured with it.
using SmallBlockClock = uint64_t (*)();
// Replaces the clock (NULL: the steady clock). For tests.
CHANCORE_API void UseSmallBlockClock(SmallBlockClock now);

}  // namespace tessark::core

// Class-level new and delete that route an object type through the blocks above (the nothrow,
// placement and over-aligned forms stay available).
#define TESSARK_SMALL_BLOCKS                                                                        \
    static void* operator new(std::size_t size) { return tessark::core::AllocateSmallBlock(size); } \
    static void* operator new(std::size_t size, const std::nothrow_t&) noexcept {                   \
        return tessark::core::AllocateSmallBlockOrNull(size);                                       \
    }                                                                                               \
    static void* operator new(std::size_t, void* where) noexcept { return where; }                  \
    static void operator delete(void*, void*) noexcept {}                                           \
    static void operator delete(void* block, std::size_t size) { tessark::core::FreeSmallBlock(block, size); } \
    /* A class aligned beyond 16 bytes takes the heap's aligned blocks. */                                   \
    static void* operator new(std::size_t size, std::align_val_t align) { return ::operator new(size, align); } \
    static void operator delete(void* block, std::size_t size, std::align_val_t align) {                    \
        (void)size;                                                                                         \
        ::operator delete(block, align);                                                                    \
    }
