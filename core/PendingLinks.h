// A channel's records of links waiting for channels not loaded yet: how many wait for each
// {target index, run index}. Records of one pair are alike, so a count stands for them.
#pragma once

#include <cstdint>
#include <unordered_map>

struct PendingLinks {
    static uint64_t Key(int32_t target, int32_t run) { return (uint64_t)(uint32_t)target << 32 | (uint32_t)run; }
    void Add(int32_t target, int32_t run) { ++waiting[Key(target, run)]; }
    // Takes one record of the pair; false when none waits.
    bool Take(int32_t target, int32_t run) {
        auto found = waiting.find(Key(target, run));
        if (found == waiting.end()) return false;
        if (--found->second == 0) waiting.erase(found);
        return true;
    }
    bool Empty() const { return waiting.empty(); }

    std::unordered_map<uint64_t, int32_t> waiting;
};
