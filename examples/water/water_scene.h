// The water demo's scene numbers and pictures, shared by the program that makes the project and
// the test that checks its frames.
#pragma once

#include "../common/Pictures.h"

#include <cstdint>
#include <string>

namespace waterdemo {

// Cube faces in D3DCUBEMAP_FACES order (+X, -X, +Y, -Y, +Z, -Z), one colour each: the still
// water reflects the deep blue +X, its waves tip the reflection over into the white +Z, and the
// bump-reflect quad beside it shows the green +Y.
inline constexpr uint32_t kFaceColours[6] = {0x204080, 0xC04040, 0x40C040, 0x4040C0, 0xF0F0F0, 0x202020};
inline constexpr int kFaceEdge = 16;
inline constexpr int kField = 64;  // the water's height field

// The world is small so that the eye vector hardly changes across the water: still water then
// reflects one face everywhere. An orthographic lens kView world units high shows it, as wide
// as the player's 4:3 frame (the device channel's own perspective has that shape too).
inline constexpr float kScale = 0.002f;       // the meshes span -1..1 in their own space
inline constexpr float kWaterX = -0.003f;     // water on the left
inline constexpr float kBumpX = 0.003f;       // bump-reflect quad on the right
inline constexpr float kView = 0.012f;
inline constexpr float kViewWidth = kView * 4.0f / 3.0f;
inline constexpr float kPitchDegrees = 88.0f;  // the camera looks almost straight down

using scenemaker::Tga;

// One grey level with one alpha everywhere.
inline std::string Solid(int width, int height, int level, int alpha) {
    return Tga(width, height, [=](int, int) { return (uint32_t)alpha << 24 | (uint32_t)level * 0x010101u; });
}

// The six faces side by side, as the cube texture channel stores them.
inline std::string CubeStrip() {
    return Tga(6 * kFaceEdge, kFaceEdge, [](int x, int) { return 0xFF000000u | kFaceColours[x / kFaceEdge]; });
}

}  // namespace waterdemo
