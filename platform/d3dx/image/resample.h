// Scaling of ARGB images and the colour key.
#pragma once

#include <windows.h>

#include <cstdint>

namespace tessark::d3dx {

enum class Scale {
    None,   // copy; what the source does not cover is transparent black
    Point,  // nearest source pixel
    Box,    // average of the covered source area, weighted by coverage (any ratio)
};

// Maps a D3DX_FILTER value to how it is carried out: NONE and POINT as they are, LINEAR, TRIANGLE,
// BOX and D3DX_DEFAULT as the box filter. The MIRROR and DITHER bits do not change the result.
PLATFORM_API Scale ScaleForFilter(uint32_t filter);
// True when the low byte of a D3DX_FILTER value names a known filter (D3DX_DEFAULT included).
PLATFORM_API bool IsValidFilter(uint32_t filter);

PLATFORM_API void Resample(const uint32_t* src, int sw, int sh, uint32_t* dst, int dw, int dh,
                           Scale scale);

// Pixels equal to `key` (ARGB, alpha included) become transparent black; key 0 does nothing.
PLATFORM_API void ApplyColorKey(uint32_t* pixels, size_t count, uint32_t key);

}  // namespace tessark::d3dx
