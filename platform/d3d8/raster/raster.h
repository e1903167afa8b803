// The software device's pixel back end: rasterises screen-space primitives produced by the
// device's vertex stage (fixed-function transform/lighting, later vertex programs) and runs the
// pixel stage (texture-stage cascade, later pixel programs), fog, alpha test, stencil, depth,
// blending and colour write into a render target.
//
// Contract with the vertex stage:
//  - Vertices are already transformed, lit, clipped against near/far (and the guard band) and
//    mapped to the viewport: x, y in render-target pixels (Direct3D 8 pixel centres at integer
//    coordinates), z in [MinZ, MaxZ], rhw = 1/w (1 for pre-transformed vertices that give none).
//  - Culling (D3DRS_CULLMODE), fill mode, shading mode and every pixel-side state are applied here
//    from PixelState, so the vertex stage passes triangles in submission winding.
//  - Every draw completes before the call returns (the image is identical for any thread count).
#pragma once

#include <cstddef>
#include <cstdint>

#ifndef PLATFORM_API
#define PLATFORM_API __attribute__((visibility("default")))
#endif

namespace tessark::sw {

// One mip level or surface: formats are D3DFORMAT numeric values.
struct SurfaceData {
    uint32_t format = 0;
    int width = 0, height = 0;
    int pitch = 0;  // bytes per row; for DXT formats bytes per row of 4x4 blocks
    uint8_t* bits = nullptr;
};

struct TextureData {
    uint32_t format = 0;
    int levelCount = 0;
    static constexpr int kMaxLevels = 16;
    SurfaceData levels[kMaxLevels];
};

struct RasterVertex {
    float x, y, z, rhw;
    float diffuse[4];   // r, g, b, a in [0, 1]
    float specular[4];  // r, g, b in [0, 1]; a = vertex fog factor (1 = no fog)
    float tex[8][4];    // texture coordinates of stage i's set after texgen and texture transform
    float pointSize;    // for point primitives (1 when not given)
};

// Everything the pixel side reads. Indices are the documented numeric state values.
struct PixelState {
    uint32_t renderState[256] = {};
    uint32_t stageState[8][32] = {};
    const TextureData* texture[8] = {};
    int texCoordCount[8] = {};  // components of stage i's coordinates (2, 3 or 4), for PROJECTED
    SurfaceData target;
    SurfaceData depth;  // bits == nullptr: no depth/stencil buffer
    // Viewport rectangle in pixels; primitives are scissored to it.
    int viewportX = 0, viewportY = 0, viewportWidth = 0, viewportHeight = 0;
    // Table fog reads eye depth (1/rhw) instead of z: set for W-friendly projections.
    bool tableFogUsesW = false;
};

// Fills every render and texture-stage state the pixel side reads with its documented default
// (stage 0 modulates texture and diffuse, the other stages are disabled, ...). Leaves the
// textures, surfaces and viewport alone.
PLATFORM_API void SetDefaultPixelStates(PixelState& state);

enum class Primitive { Points, Lines, Triangles };

class PLATFORM_API Rasterizer {
public:
    // threads <= 0: one per hardware thread.
    explicit Rasterizer(int threads = 0);
    ~Rasterizer();
    Rasterizer(const Rasterizer&) = delete;
    Rasterizer& operator=(const Rasterizer&) = delete;

    void SetThreadCount(int threads);
    int GetThreadCount() const;

    // indices: 1, 2 or 3 per primitive (lists already expanded from strips and fans, with the
    // strip's alternating winding undone so every triangle has its submission winding).
    void Draw(const PixelState& state, Primitive type, const RasterVertex* vertices,
              size_t vertexCount, const uint32_t* indices, size_t primitiveCount);

    // D3DCLEAR_TARGET (1), D3DCLEAR_ZBUFFER (2), D3DCLEAR_STENCIL (4) over rects (or the whole
    // viewport when rectCount is 0), clipped to the viewport.
    struct Rect {
        int x1, y1, x2, y2;
    };
    void Clear(const PixelState& state, const Rect* rects, size_t rectCount, uint32_t flags,
               uint32_t color, float z, uint32_t stencil);

private:
    struct Impl;
    Impl* impl_;
};

// Format helpers shared with the device (texel encode/decode, sizes).
// Depth formats count too (D16: 2, D24S8: 4). Unknown formats give 0 and a surface size of 0.
PLATFORM_API int BytesPerPixel(uint32_t format);  // 0 for block formats
PLATFORM_API bool IsBlockFormat(uint32_t format);
PLATFORM_API size_t SurfaceByteSize(uint32_t format, int width, int height, int* pitchOut);
// Decodes one texel of any supported colour format (DXT by block) to 0xAARRGGBB; channels a
// format lacks read as 0xFF (alpha, luminance formats replicate L into r, g, b; A8 reads black).
// Out-of-range coordinates read 0.
PLATFORM_API uint32_t ReadTexelArgb(const SurfaceData& surface, int x, int y);
// Encodes with rounding to nearest; block formats and out-of-range coordinates are ignored.
PLATFORM_API void WriteTexelArgb(const SurfaceData& surface, int x, int y, uint32_t argb);

}  // namespace tessark::sw
