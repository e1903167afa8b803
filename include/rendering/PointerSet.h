// A set of object addresses in one open-addressed table: no allocation per member, so adding
// and removing many members (every device user of a large group) costs no heap traffic.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kox {

class PointerSet {
public:
    // False when the address is NULL or already a member.
    bool Insert(const void* address) {
        const uintptr_t p = (uintptr_t)address;
        if (p <= kGone) return false;
        if ((used_ + 1) * 4 > slots_.size() * 3) Rehash();
        const size_t mask = slots_.size() - 1;
        size_t reuse = SIZE_MAX;
        for (size_t i = Home(p, mask);; i = (i + 1) & mask) {
            if (slots_[i] == p) return false;
            if (slots_[i] == kGone && reuse == SIZE_MAX) reuse = i;
            if (slots_[i] == kEmpty) {
                if (reuse == SIZE_MAX) {
                    reuse = i;
                    ++used_;
                }
                break;
            }
        }
        slots_[reuse] = p;
        ++size_;
        return true;
    }
    // False when the address was not a member.
    bool Erase(const void* address) {
        const size_t at = Find((uintptr_t)address);
        if (at == SIZE_MAX) return false;
        slots_[at] = kGone;
        --size_;
        return true;
    }
    bool Contains(const void* address) const { return Find((uintptr_t)address) != SIZE_MAX; }
    size_t Size() const { return size_; }

private:
    // Objects are aligned, so neither value is ever a member.
    static constexpr uintptr_t kEmpty = 0, kGone = 1;

    // Pages spread at random, and a page's members land in one run of eight slots by where they
    // sit in it: objects made one after another (channels of a group being loaded) then share a
    // line of the table instead of each missing on a line of its own.
    static size_t Home(uintptr_t p, size_t mask) {
        const size_t page = (size_t)(((uint64_t)p >> 12) * 0x9E3779B97F4A7C15ull >> 32);
        return ((page << 3) | (size_t)(((uint64_t)p >> 9) & 7)) & mask;
    }
    size_t Find(uintptr_t p) const {
        if (p <= kGone || slots_.empty()) return SIZE_MAX;
        const size_t mask = slots_.size() - 1;
        for (size_t i = Home(p, mask);; i = (i + 1) & mask) {
            if (slots_[i] == p) return i;
            if (slots_[i] == kEmpty) return SIZE_MAX;
        }
    }
    // A table with room for twice the members and no tombstones.
    void Rehash() {
        size_t capacity = 16;
        while (capacity < (size_ + 1) * 2) capacity *= 2;
        std::vector<uintptr_t> old(capacity, kEmpty);
        old.swap(slots_);
        used_ = size_;
        const size_t mask = capacity - 1;
        for (uintptr_t p : old) {
            if (p <= kGone) continue;
            size_t i = Home(p, mask);
            while (slots_[i] != kEmpty) i = (i + 1) & mask;
            slots_[i] = p;
        }
    }

    std::vector<uintptr_t> slots_;  // a power of two in size, or empty
    size_t size_ = 0;               // members
    size_t used_ = 0;               // members and tombstones
};

}  // namespace kox
