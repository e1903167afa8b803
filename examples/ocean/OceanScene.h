// The ocean demo's scene, shared by the tool that makes it and the test that checks its frames:
// the camera above the water looking out over the four tiles, the waves' time advancing by a
// fixed step every frame.
#pragma once

#include <d3dx8math.h>

#include <cstdint>

namespace oceanscene {

inline const D3DXVECTOR3 kEye(0.0f, 60.0f, -420.0f);
inline const D3DXVECTOR3 kLookAt(0.0f, 0.0f, 150.0f);
// Time added per frame: 25 frames make one unit of wave time.
inline constexpr float kTimeStep = 0.04f;

// The sky the water reflects: a cube of six kFace x kFace faces (+X, -X, +Y, -Y, +Z, -Z),
// brightening upwards.
inline constexpr int kFace = 32;
inline uint32_t SkyTexel(int face, int y) {
    if (face == 2) return 0xE8F0FF;  // straight up
    if (face == 3) return 0x101820;  // straight down
    const float t = (float)y / (kFace - 1);  // 0 at the top of a side face
    const int r = (int)(200 - 150 * t), g = (int)(220 - 150 * t), b = (int)(255 - 130 * t);
    return (uint32_t)(r << 16 | g << 8 | b);
}

// The camera's placement: the inverse of its view.
inline D3DXMATRIX CameraPlacement() {
    D3DXMATRIX view, placement;
    const D3DXVECTOR3 up(0.0f, 1.0f, 0.0f);
    D3DXMatrixLookAtLH(&view, &kEye, &kLookAt, &up);
    D3DXMatrixInverse(&placement, nullptr, &view);
    return placement;
}

}  // namespace oceanscene
