// The picture the test line render channel should make, and a tolerant comparison.
#pragma once

#include "testrender/TestLineRender.h"

#include <d3dx8math.h>
#include <platform_hooks.h>

#include <cmath>
#include <cstdlib>

namespace linepicture {

// The expected picture: the background, and the line's pixels along the projected segment.
inline tessark::platform::Frame ReferenceFrame(const D3DXMATRIX& projection, int width, int height) {
    tessark::platform::Frame frame;
    frame.width = width;
    frame.height = height;
    frame.pixels.assign((size_t)frame.width * frame.height, testline::kBackground);
    auto project = [&](const float* p, float* sx, float* sy) {
        const float x = p[0] * projection._11 / p[2];
        const float y = p[1] * projection._22 / p[2];
        *sx = (x + 1.0f) * 0.5f * (float)frame.width;
        *sy = (1.0f - y) * 0.5f * (float)frame.height;
    };
    float x0, y0, x1, y1;
    project(testline::kFrom, &x0, &y0);
    project(testline::kTo, &x1, &y1);
    const int steps = 4 * (int)std::ceil(std::fmax(std::fabs(x1 - x0), std::fabs(y1 - y0)));
    for (int i = 0; i <= steps; ++i) {
        const float t = (float)i / (float)steps;
        const int x = (int)std::floor(x0 + (x1 - x0) * t);
        const int y = (int)std::floor(y0 + (y1 - y0) * t);
        if (x >= 0 && x < frame.width && y >= 0 && y < frame.height)
            frame.pixels[(size_t)y * frame.width + x] = testline::kLine;
    }
    return frame;
}

inline bool Near(uint32_t a, uint32_t b, int tolerance) {
    for (int shift = 0; shift < 24; shift += 8)
        if (std::abs((int)((a >> shift) & 0xFF) - (int)((b >> shift) & 0xFF)) > tolerance) return false;
    return true;
}

// A pixel matches when the reference has its colour within one pixel of it: rasterisation may
// step the line a pixel aside of the sampled segment.
inline int Mismatches(const tessark::platform::Frame& actual, const tessark::platform::Frame& reference) {
    int mismatches = 0;
    for (int y = 0; y < actual.height; ++y)
        for (int x = 0; x < actual.width; ++x) {
            const uint32_t pixel = actual.pixels[(size_t)y * actual.width + x];
            bool found = false;
            for (int dy = -1; dy <= 1 && !found; ++dy)
                for (int dx = -1; dx <= 1 && !found; ++dx) {
                    const int rx = x + dx, ry = y + dy;
                    if (rx < 0 || ry < 0 || rx >= reference.width || ry >= reference.height) continue;
                    found = Near(pixel, reference.pixels[(size_t)ry * reference.width + rx], 8);
                }
            if (!found) ++mismatches;
        }
    return mismatches;
}

inline int CountColour(const tessark::platform::Frame& frame, uint32_t colour) {
    int count = 0;
    for (uint32_t pixel : frame.pixels)
        if (Near(pixel, colour, 8)) ++count;
    return count;
}


}  // namespace linepicture
