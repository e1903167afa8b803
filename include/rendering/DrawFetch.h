// Fetching ahead only the lines of a channel that its draw reads. A whole channel is many lines
// its draw never touches, and each fetch holds one of the few misses a core keeps in flight.
// And leaving clean the lines a frame computes again unchanged.
#pragma once

#include <CacheFetch.h>
#include <Zor_Channel.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace kox {

// The lines holding bytes [from, to) of what `at` points to (NULL: nothing). Only addresses are
// formed: nothing there is read.
inline void FetchSpan(const void* at, size_t from, size_t to) noexcept {
    if (!at || to <= from) return;
    tessark::FetchBytes(static_cast<const char*>(at) + from, to - from);
}

// A channel's first line (type, counts, flags) through what a child access reads of its first
// `entries` entries kept inside it.
inline constexpr size_t EntriesEnd(size_t entriesOffset, int entries) {
    return entries <= 0 ? entriesOffset
                        : entriesOffset + (size_t)(entries - 1) * sizeof(ChildInfo) + Zor_Channel::entryReadBytes;
}

// Stores `value` only where its bytes differ from what `to` holds: what a frame computes again
// as it was leaves the line clean, which then need not go back to memory.
template <class T>
inline void StoreIfChanged(T& to, const T& value) noexcept {
    static_assert(std::is_trivially_copyable_v<T>);
    if (std::memcmp(&to, &value, sizeof(T)) != 0) std::memcpy(&to, &value, sizeof(T));
}

}  // namespace kox

// Member offsets of our channel classes, for the spans above. Our classes have no virtual
// bases, so both compilers lay them out as they answer here.
#define KOX_MEMBER_OFFSET(Class, member)                                                    \
    ([]() constexpr {                                                                        \
        _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Winvalid-offsetof\"") \
        return offsetof(Class, member);                                                      \
        _Pragma("GCC diagnostic pop")                                                        \
    }())

// The end of a channel's front: what reaching it as a child and telling its type read (type
// record, interface type, type flags). A channel need not start on a line: that may be two.
#define KOX_CHANNEL_FRONT_END(Class) (KOX_MEMBER_OFFSET(Class, typeAnswered) + sizeof(bool))
