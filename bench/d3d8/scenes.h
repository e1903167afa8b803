// The reference scenes at 640x480, shared by the device and the OpenGL renderer beside it:
// four full-screen bilinear-textured alpha-blended layers, and a lit textured depth-tested mesh
// of 100,000 triangles whose every second cell faces away.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

namespace scenes {

constexpr int kWidth = 640, kHeight = 480;
constexpr int kLayers = 4;
constexpr int kTextureSize = 256;
constexpr int kCols = 250, kRows = 200;  // 2 triangles per cell: 100,000 triangles
constexpr int kTriangles = kCols * kRows * 2;

// ARGB texels with alpha from 0x80 up, so that blended layers show through.
inline std::vector<uint32_t> Texels() {
    std::vector<uint32_t> t(size_t(kTextureSize) * kTextureSize);
    for (int y = 0; y < kTextureSize; ++y)
        for (int x = 0; x < kTextureSize; ++x)
            t[size_t(y) * kTextureSize + size_t(x)] = uint32_t(0x80 + (x ^ y) / 4) << 24 | uint32_t(x) << 16 |
                                                      uint32_t(y) << 8 | uint32_t((x * y) & 0xFF);
    return t;
}

// Layer l's texture coordinates at the left/top and right/bottom edges of the screen.
inline void LayerCoords(int l, float* u0, float* v0, float* u1, float* v1) {
    float o = float(l) * 0.125f;
    *u0 = o;
    *v0 = o;
    *u1 = 2.5f + o;
    *v1 = 1.875f + o;
}

struct MeshVertex {
    float x, y, z, nx, ny, nz, u, v;
};

inline std::vector<MeshVertex> MeshVertices() {
    std::vector<MeshVertex> v;
    v.reserve(size_t(kCols + 1) * (kRows + 1));
    for (int y = 0; y <= kRows; ++y)
        for (int x = 0; x <= kCols; ++x) {
            float fx = -1 + 2.f * float(x) / kCols, fy = -1 + 2.f * float(y) / kRows;
            float bump = 0.05f * std::sin(fx * 9) * std::cos(fy * 7);
            v.push_back({fx * 1.3f, fy, 2.f + bump, bump, 0.3f, -1.f, fx, fy});
        }
    return v;
}

// Cells in a checkerboard: the white ones face the viewer (clockwise on screen), the black ones
// away from it, so that culling back faces drops half of the triangles.
inline std::vector<uint32_t> MeshIndices() {
    std::vector<uint32_t> idx;
    idx.reserve(size_t(kTriangles) * 3);
    for (int y = 0; y < kRows; ++y)
        for (int x = 0; x < kCols; ++x) {
            uint32_t a = uint32_t(y * (kCols + 1) + x), b = a + 1, c = a + kCols + 1, e = c + 1;
            if ((x + y) & 1)
                idx.insert(idx.end(), {a, b, c, b, e, c});
            else
                idx.insert(idx.end(), {a, c, b, b, c, e});
        }
    return idx;
}

// The projection: x * 1.2, y * 1.6, depth 0 at z = 0.1 and 1 at z = 10 (w = z).
constexpr float kProjX = 1.2f, kProjY = 1.6f, kProjZ = 1.01f, kProjZ0 = -0.101f;
// One directional light (direction it shines along), its colour, the material's ambient
// times the global ambient.
constexpr float kLightDir[3] = {0.3f, -0.4f, 1.f};
constexpr float kLightColor[3] = {1.f, 0.9f, 0.8f};
constexpr float kMaterialAmbient = 0.2f;
constexpr uint32_t kGlobalAmbient = 0xFF404040;

}  // namespace scenes
