// The fur demo's scene, shared by the program that makes it and the test that checks its frame:
// two spheres side by side, the left one wearing fur shells, the right one the same effect with
// no shells at all.
#pragma once

#include <d3dx8math.h>

#include <cstdint>

namespace furscene {

inline constexpr float kEyeZ = -7.0f;
inline const D3DXVECTOR3 kFurAt(-1.4f, 0.0f, 0.0f);
inline const D3DXVECTOR3 kBareAt(1.4f, 0.0f, 0.0f);
inline constexpr float kRadius = 1.0f;  // the sphere primitive's
inline constexpr float kShells = 20.0f;
inline constexpr float kSpacing = 0.015f;  // the outermost shell 0.3 beyond the surface
// Toward the light, from the upper left in front.
inline const D3DXVECTOR3 kLight(-1.0f, 1.0f, -1.0f);

// The fur: one strand in four texels, fully opaque, over clear texels; one warm colour.
inline constexpr int kFurSize = 64;
inline uint32_t FurTexel(int x, int y) {
    uint32_t h = (uint32_t)x * 73856093u ^ (uint32_t)y * 19349663u;
    h ^= h >> 13;
    h *= 0x5BD1E995u;
    h ^= h >> 15;
    return (h & 3) == 0 ? 0xFFE0A060u : 0x00E0A060u;
}

}  // namespace furscene
