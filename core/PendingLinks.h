// A channel's records of links waiting for channels not loaded yet: how many wait for each
// {target index, run index}. Records of one pair are alike, so a count stands for them.
#pragma once

#include "SmallBlocks.h"

#include <cstdint>
#include <unordered_map>

struct PendingLinks {
    TESSARK_SMALL_BLOCKS
    static uint64_t Key(int32_t target, int32_t run) { return (uint64_t)(uint32_t)target << 32 | (uint32_t)run; }

    void Add(int32_t target, int32_t run) {
        const uint64_t key = Key(target, run);
        if (!many.empty()) {
            ++many[key];
            return;
        }
        if (Waiting* w = FindFew(key)) {
            ++w->count;
            return;
        }
        if (used < fewCount) {
            few[used++] = Waiting{key, 1};
            return;
        }
        for (int i = 0; i < used; ++i) many[few[i].key] = few[i].count;
        used = 0;
        ++many[key];
    }
    // Takes one record of the pair; false when none waits.
    bool Take(int32_t target, int32_t run) {
        const uint64_t key = Key(target, run);
        if (!many.empty()) {
            auto found = many.find(key);
            if (found == many.end()) return false;
            if (--found->second == 0) many.erase(found);
            return true;
        }
        Waiting* w = FindFew(key);
        if (!w) return false;
        if (--w->count == 0) *w = few[--used];
        return true;
    }
    bool Empty() const { return used == 0 && many.empty(); }

private:
    // Most channels wait for a few pairs: those are searched in place, without a hash table;
    // past that every pair moves to the table.
    static constexpr int fewCount = 4;
    struct Waiting {
        uint64_t key;
        int32_t count;
    };
    Waiting* FindFew(uint64_t key) {
        for (int i = 0; i < used; ++i)
            if (few[i].key == key) return &few[i];
        return nullptr;
    }

    Waiting few[fewCount] = {};
    int32_t used = 0;
    std::unordered_map<uint64_t, int32_t> many;
};
