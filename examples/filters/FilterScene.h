// The filter demo's scene, shared by the tool that makes it and the test that checks its frame:
// one picture shown six times on quads facing the camera, as it is and through each filter.
#pragma once

#include <d3dx8math.h>

#include <cstdint>

namespace filterscene {

inline constexpr float kEyeZ = -8.0f;
inline constexpr float kQuadSize = 2.2f;

struct Cell {
    const char* name;
    int effect;  // -1: a plain surface
    float x, y;  // centre on the z = 0 plane
};
inline constexpr Cell kCells[] = {
    {"Original", -1, -2.5f, 1.3f},   {"Blur", 7, 0.0f, 1.3f},        {"Sharpen", 9, 2.5f, 1.3f},
    {"Edge Detect", 8, -2.5f, -1.3f}, {"Radial Blur", 12, 0.0f, -1.3f},
};

// The picture: black, with a white square outline, a white cross through its middle and a
// grey disc in the lower right quarter.
inline constexpr int kPictureSize = 64;
inline uint32_t PictureTexel(int x, int y) {
    const bool outline = (x == 12 || x == 51) && y >= 12 && y <= 51;
    const bool outline2 = (y == 12 || y == 51) && x >= 12 && x <= 51;
    const bool cross = x == 31 || y == 31;
    const int dx = x - 44, dy = y - 44;
    if (outline || outline2 || cross) return 0xFFFFFF;
    if (dx * dx + dy * dy <= 36) return 0x808080;
    return 0x000000;
}

}  // namespace filterscene
