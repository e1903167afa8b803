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
//  - Primitives reaching beyond +-16384 pixels are clipped here in screen space; non-finite
//    positions drop the primitive, rhw <= 0 or non-finite is taken as 1. Points are squares of
//    pointSize pixels (the vertex stage applies POINTSIZE, its limits and scaling); with
//    POINTSPRITEENABLE every stage's coordinates run (0, 0) to (1, 1) over the square. Flat
//    shading takes colours (and fog) from the primitive's first vertex.
//  - Stage i samples texture[i] with tex[i]; D3DTSS_TEXCOORDINDEX is read only to pick the
//    WRAPn render state of the set. D3DRS_WRAPn wraps U/V the shorter way round per primitive.
//    A cube texture is read along (u, v, w) of its stage, or along the vector a pixel program's
//    tex or texm3x3 lookup computes: the major axis picks the face, which is clamped at its edges.
//  - A pixel program replaces the stage cascade: its inputs are the interpolated diffuse,
//    specular and per-stage coordinates plus one sampler per stage.
//
// What is approximated: D3DZB_USEW compares z like D3DZB_TRUE; anisotropic filtering is linear;
// D3DTOP_PREMODULATE multiplies by the next stage's texture; the colour-only operations
// (MODULATEALPHA_ADDCOLOR family, BUMPENVMAP) used as alpha operations select arg1 (a stage
// whose colour operation bumps leaves alpha as it was); A8 textures
// read black with their alpha; stencil states are ignored on depth formats without stencil bits.
// Pixel programs: on a 2D texture the texm3x3 lookups and texdp3tex read at (x, y), and
// dependent reads sample the base level.
// Bilinear filtering uses 8-bit weights; single-texture layers into 32-bit targets run in 8-bit
// integer arithmetic and may differ from the general float path by one step per channel.
// A Rasterizer is driven by one thread at a time; it runs its own workers inside each call.
#pragma once

#include <cstddef>
#include <cstdint>

#ifndef PLATFORM_API
#define PLATFORM_API __attribute__((visibility("default")))
#endif

namespace tessark::sw {

struct PixelProgram;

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
    // A cube texture's six faces in D3DCUBEMAP_FACES order, face f's level l at
    // f * kMaxLevels + l (levels[] is face 0); nullptr for a 2D texture.
    const SurfaceData* cubeFaces = nullptr;
};

struct RasterVertex {
    float x, y, z, rhw;
    float diffuse[4];   // r, g, b, a, clamped after interpolation
    float specular[4];  // r, g, b, a, clamped after interpolation
    float fog;          // vertex fog factor (1 = no fog)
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
    // A pixel program replaces the stage cascade and the specular add: stage i's texture and
    // coordinates (all four components) feed t<i>, diffuse and specular v0 and v1, and r0 is the
    // colour. The program outlives the draw; its own constants are already merged in.
    const PixelProgram* program = nullptr;
    float programConstants[8][4] = {};
    // Render states read: ZENABLE, FILLMODE, SHADEMODE, ZWRITEENABLE, ALPHATESTENABLE, LASTPIXEL,
    // SRCBLEND, DESTBLEND, CULLMODE, ZFUNC, ALPHAREF, ALPHAFUNC, ALPHABLENDENABLE, FOGENABLE,
    // SPECULARENABLE, FOGCOLOR, FOGTABLEMODE, FOGSTART/END/DENSITY, ZBIAS, STENCIL*,
    // TEXTUREFACTOR, WRAP0-7, POINTSPRITEENABLE, COLORWRITEENABLE (0 writes nothing), BLENDOP
    // (0 counts as ADD). Vertex fog (FOGENABLE with FOGTABLEMODE NONE) reads the vertex fog factor.
};

// Fills every render and texture-stage state the pixel side reads with its documented default
// (stage 0 modulates texture and diffuse, the other stages are disabled, ...). Leaves the
// textures, surfaces and viewport alone.
PLATFORM_API void SetDefaultPixelStates(PixelState& state);

// The stages the fixed cascade of `state` runs: those before its first disabled one.
PLATFORM_API int CascadeStageCount(const PixelState& state);
// The texture coordinate sets the cascade reads (bit n: set n): its stages' and the one after
// them, which the last may premodulate with.
inline uint8_t CascadeCoordinatesRead(const PixelState& state) {
    return uint8_t((2u << CascadeStageCount(state)) - 1);
}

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

    // Runs job(context, i) for every i in [0, count) on the rasteriser's threads (the caller's
    // among them) and returns when all are done; for the vertex stage, between draws.
    using Job = void (*)(void* context, int index);
    void RunParallel(Job job, void* context, int count);

    // indices: 1, 2 or 3 per primitive (lists already expanded from strips and fans, with the
    // strip's alternating winding undone so every triangle has its submission winding), or
    // nullptr for consecutive vertices. Primitives with an index past vertexCount are skipped.
    // No allocation once a draw of the same size has been seen.
    void Draw(const PixelState& state, Primitive type, const RasterVertex* vertices,
              size_t vertexCount, const uint32_t* indices, size_t primitiveCount);

    // For the vertex stage, which writes a draw's vertices before it calls Draw: BeginVertices,
    // with the pixel state and the counts of the draw to come, tells whether its triangles will
    // share vertices made ahead; PackVertices then makes the screen forms of vertices
    // [first, last) while they are still in the caches (from any thread, for ranges apart). The
    // next Draw makes only those not made. Any Draw or Clear forgets them.
    bool BeginVertices(const PixelState& state, size_t vertexCount, size_t primitiveCount);
    void PackVertices(const RasterVertex* vertices, size_t first, size_t last);

    // D3DCLEAR_TARGET (1), D3DCLEAR_ZBUFFER (2), D3DCLEAR_STENCIL (4) over rects (or the whole
    // viewport when rectCount is 0), clipped to the viewport. Rects are [x1, x2) x [y1, y2); a
    // depth-only clear keeps the stencil bits and a stencil-only clear keeps depth.
    struct Rect {
        int x1, y1, x2, y2;
    };
    void Clear(const PixelState& state, const Rect* rects, size_t rectCount, uint32_t flags,
               uint32_t color, float z, uint32_t stencil);

private:
    struct Impl;
    Impl* impl_;
};

// For tests: the eight-pixel paths run wherever the processor has them; false turns them off so
// that their images can be compared with the one-pixel paths'. Returns whether the processor has them.
PLATFORM_API bool SetWidePixelPaths(bool enabled);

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
