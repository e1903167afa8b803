// The dot3 demo's scene, shared by the program that makes it and the test that checks its frame:
// a square of stone facing the camera, raised into a four by four grid of bumps by its normal
// map and lit from the upper left through a light map.
#pragma once

#include <d3dx8math.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace dot3scene {

inline constexpr float kEyeZ = -4.0f;
inline constexpr float kHalf = 1.0f;  // the quad spans -1..1 in x and y at z = 0
inline const D3DXVECTOR3 kLight(-0.6f, 0.6f, -1.0f);  // toward the light
inline constexpr float kBumpScale = 1.0f;
inline constexpr uint32_t kStone = 0xC8C0B0;

inline uint32_t Byte(float c) { return (uint32_t)std::lround(std::clamp(c * 0.5f + 0.5f, 0.0f, 1.0f) * 255.0f); }

// The normal map: domes in a 4 x 4 grid, their normals stored biased (0.5 is zero) in tangent
// space, x along u, y along v, z out of the surface.
inline constexpr int kNormalSize = 64;
inline uint32_t NormalTexel(int x, int y) {
    const int cell = kNormalSize / 4;
    const float cx = ((float)(x % cell) + 0.5f) / (float)cell * 2.0f - 1.0f;
    const float cy = ((float)(y % cell) + 0.5f) / (float)cell * 2.0f - 1.0f;
    float n[3] = {0.0f, 0.0f, 1.0f};
    if (cx * cx + cy * cy < 0.8f) {
        n[0] = 1.5f * cx;
        n[1] = 1.5f * cy;
    }
    const float l = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    return 0xFF000000u | Byte(n[0] / l) << 16 | Byte(n[1] / l) << 8 | Byte(n[2] / l);
}

// The light map: u = N . L gives the diffuse colour, v = N . H the highlight in alpha.
inline constexpr int kLightSize = 64;
inline uint32_t LightTexel(int x, int y) {
    const float diffuse = ((float)x + 0.5f) / (float)kLightSize;
    const float half = ((float)y + 0.5f) / (float)kLightSize;
    const uint32_t grey = (uint32_t)std::lround(diffuse * 255.0f);
    const uint32_t highlight = (uint32_t)std::lround(0.7f * std::pow(half, 12.0f) * 255.0f);
    return highlight << 24 | grey << 16 | grey << 8 | grey;
}

}  // namespace dot3scene
