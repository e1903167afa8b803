// The engine's frame count as the channels' fetching ahead reads it.
#pragma once

#include "Zor_Channel.h"

namespace tessark::core {

inline void NextFetchFrame() { fetchFrame.fetch_add(1, std::memory_order_relaxed); }

}  // namespace tessark::core
