// The shader demo's scene, shared by the tool that makes it and the test that checks its frame:
// a membrane sphere on the left, a grey sphere with a halo on the right, the camera on -z.
#pragma once

#include <d3dx8math.h>

namespace shaderscene {

inline constexpr float kEyeZ = -7.0f;
inline const D3DXVECTOR3 kMembraneAt(-1.5f, 0.6f, 0.0f);
inline const D3DXVECTOR3 kHaloAt(1.5f, -0.5f, 0.0f);
inline constexpr float kRadius = 1.0f;        // the sphere primitive's
inline constexpr float kHaloDistance = 0.35f;
inline const D3DXVECTOR3 kHaloColour(1.0f, 0.85f, 0.1f);
inline constexpr float kGrey = 0.6f;          // diffuse and ambient of the halo's sphere
// The membrane's gradient, u = 0 (edge-on) to u = 1 (facing the camera).
inline constexpr unsigned kRampFrom = 0xFF2010;  // red
inline constexpr unsigned kRampTo = 0x1030FF;    // blue
inline constexpr int kRampWidth = 64;

}  // namespace shaderscene
