// The toon demo's scene, shared by the program that makes it and the test that checks its frame:
// one orange sphere in three flat bands of light, outlined where it turns away from the camera.
#pragma once

#include <d3dx8math.h>

#include <cstdint>

namespace toonscene {

inline constexpr float kEyeZ = -5.0f;
inline constexpr float kRadius = 1.0f;  // the sphere primitive's, at the origin
inline const D3DXVECTOR3 kLight(-1.0f, 0.6f, -1.0f);  // toward the light
inline const D3DXVECTOR3 kColour(1.0f, 0.55f, 0.15f);  // the surface colour, 0..1

// The shading ramp over N . L: three grey levels, so the lit sphere shows three bands.
inline constexpr int kRampWidth = 16;
inline constexpr uint32_t kBands[3] = {0x505050, 0xA0A0A0, 0xFFFFFF};
inline uint32_t RampTexel(int x, int) { return 0xFF000000u | kBands[x < 5 ? 0 : x < 11 ? 1 : 2]; }

// The edge image over N . E: dark where the surface turns away, white elsewhere.
inline constexpr int kEdgeWidth = 16;
inline constexpr int kEdgeTexels = 5;  // N . E below 5/16 draws the outline
inline constexpr uint32_t kEdgeDark = 0x303030;
inline uint32_t EdgeTexel(int x, int) { return 0xFF000000u | (x < kEdgeTexels ? kEdgeDark : 0xFFFFFFu); }

}  // namespace toonscene
