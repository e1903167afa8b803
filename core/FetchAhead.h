// The engine's frame count as the channels' fetching ahead reads it.
#pragma once

#include <atomic>
#include <cstdint>

namespace tessark::core {

// Moves on at every tree count increase; a channel fetches its children ahead once per value.
extern std::atomic<uint32_t> fetchFrame;

inline void NextFetchFrame() { fetchFrame.fetch_add(1, std::memory_order_relaxed); }

}  // namespace tessark::core
