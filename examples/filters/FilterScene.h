// The filter demo's scene, shared by the tool that makes it and the test that checks its frame:
// one picture shown six times on quads facing the camera, as it is and through each filter.
#pragma once

#include <d3dx8math.h>

#include <cstdint>
#include <string>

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

// The picture as a 24-bit BMP (rows stored bottom up).
inline std::string PictureBmp() {
    const int size = kPictureSize, row = size * 3;
    std::string b(54 + (size_t)row * size, '\0');
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = (char)(v >> (8 * i));
    };
    b[0] = 'B', b[1] = 'M';
    put32(2, (uint32_t)b.size());
    put32(10, 54);
    put32(14, 40);
    put32(18, (uint32_t)size);
    put32(22, (uint32_t)size);
    b[26] = 1, b[28] = 24;
    put32(34, (uint32_t)(row * size));
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const uint32_t c = PictureTexel(x, y);
            const size_t at = 54 + (size_t)(size - 1 - y) * row + (size_t)x * 3;
            b[at] = (char)(c & 0xFF);
            b[at + 1] = (char)((c >> 8) & 0xFF);
            b[at + 2] = (char)((c >> 16) & 0xFF);
        }
    return b;
}

}  // namespace filterscene
