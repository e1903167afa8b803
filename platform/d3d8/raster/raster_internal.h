// The rasteriser's private header: the draw state compiled from PixelState, the primitives of
// setup, and the sections' entry points on Rasterizer::Impl. The sections live in files of their
// own: state.cpp (compiling PixelState), setup.cpp (primitive setup and binning into tiles),
// sampling.h (texture reads), shade_fast.cpp (the 8-bit path of the common single-texture
// layer), shade_stages.cpp (the texture-stage cascade, a span at a time), pixel_program.cpp
// (decoding and running ps.1.x), output_merge.h (alpha, depth and stencil tests, blending, target
// writes) and rasterizer.cpp (tiles, threads, draws and clears).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "raster/raster.h"
#include <d3d8types.h>
#include "raster/pixel_program.h"
#include "format/format.h"
#include "format/texel_codec.h"

namespace tessark::sw {

using formats::DecodeArgb;
using formats::DecodeDxtTexel;
using formats::DxtBlockBytes;
using formats::EncodeArgb;
using formats::Load16;
using formats::Load32;
using formats::Store16;
using formats::Store32;

struct C4 {
    float r, g, b, a;
};

inline float AsFloat(uint32_t u) {
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}

// NaN saturates to 0.
inline float Sat(float x) { return x > 0.0f ? (x < 1.0f ? x : 1.0f) : 0.0f; }
inline uint32_t ToU8(float x) { return uint32_t(Sat(x) * 255.0f + 0.5f); }
inline uint32_t ToBits(float x, float maxv) { return uint32_t(Sat(x) * maxv + 0.5f); }

extern const float kUnorm8[256];

inline C4 FromArgb(uint32_t c) {
    return {kUnorm8[(c >> 16) & 0xFF], kUnorm8[(c >> 8) & 0xFF], kUnorm8[c & 0xFF], kUnorm8[c >> 24]};
}
inline uint32_t ToArgb(const C4& c) {
    return ToU8(c.a) << 24 | ToU8(c.r) << 16 | ToU8(c.g) << 8 | ToU8(c.b);
}

// Clamps before converting so that no float-to-int conversion overflows.
inline int FloorToInt(float x) {
    if (!(x > -1.0e9f)) return -1000000000;
    if (!(x < 1.0e9f)) return 1000000000;
    int i = int(x);
    return i - (float(i) > x);
}

struct LevelView {
    const uint8_t* bits;
    int width, height, pitch;
};

enum class TexelKind : uint8_t { Argb32, Xrgb32, Dxt, Signed, Generic };

struct Sampler {
    bool present = false;
    uint32_t format = 0;
    TexelKind kind = TexelKind::Generic;
    int bpp = 0;
    int levelCount = 0, baseLevel = 0;
    LevelView levels[TextureData::kMaxLevels];
    uint32_t addrU = D3DTADDRESS_WRAP, addrV = D3DTADDRESS_WRAP;
    C4 border{0, 0, 0, 0};
    uint32_t borderArgb = 0;
    uint32_t mag = D3DTEXF_POINT, min = D3DTEXF_POINT, mip = D3DTEXF_NONE;
    float lodBias = 0.0f;
    bool needLod = false;
    // A cube texture: its faces' levels (TextureData::cubeFaces); levels[] is face 0.
    const SurfaceData* cube = nullptr;
};

struct Stage {
    uint32_t colorOp, alphaOp;
    uint32_t carg[3], aarg[3];  // arg0, arg1, arg2
    bool toTemp;
    bool sample;  // reads its texture
    int tex;      // plane index of its coordinates (-1: none)
    int comps;    // coordinate components interpolated
    bool projected;
    float bump[4], lscale, loffset;
};

struct DrawState {
    // Surfaces
    uint8_t* target = nullptr;
    int targetPitch = 0;
    uint32_t targetFormat = 0;
    int targetBpp = 0;
    bool targetHasAlpha = false;
    uint8_t* depth = nullptr;
    int depthPitch = 0;
    uint32_t depthFormat = 0;
    int depthBpp = 0;
    int stencilBits = 0;
    int sx0 = 0, sy0 = 0, sx1 = 0, sy1 = 0;  // scissor, exclusive end

    // Geometry
    uint32_t cull = D3DCULL_CCW, fill = D3DFILL_SOLID;
    bool flat = false, lastPixel = true, pointSprite = false;

    // Interpolants: plane 0 is z, plane 1 is rhw, then diffuse, specular and coordinates.
    int planeCount = 2;
    int diffusePlane = -1, specularPlane = -1, fogPlane = -1;
    bool needLodAny = false;

    // Stages
    int stageCount = 0;
    Stage stages[8];
    Sampler samplers[8];
    bool stageSamples[8] = {};
    int stageCoordPlane[8];
    int stageComps[8];
    bool stageProjected[8] = {};
    uint32_t wrapFlags[8] = {};
    bool anyWrap = false;
    C4 tfactor{1, 1, 1, 1};

    // Pixel program (replaces the stages): constants and the component that projects each set.
    const PixelProgram* program = nullptr;
    float psConst[8][4] = {};
    int psProject[8] = {};  // 0: not projected

    // Pixel
    bool specularAdd = false;
    int fogKind = 0;  // 0 none, 1 vertex, 2 table
    uint32_t fogTable = D3DFOG_NONE;
    float fogStart = 0, fogEnd = 1, fogDensity = 1, fogScale = 1;
    bool fogFromW = false;
    C4 fogColor{0, 0, 0, 0};
    bool alphaTest = false;
    uint32_t alphaFunc = D3DCMP_ALWAYS, alphaRef = 0;
    bool blend = false;
    uint32_t srcBlend = D3DBLEND_ONE, dstBlend = D3DBLEND_ZERO, blendOp = D3DBLENDOP_ADD;
    bool zTest = false, zWrite = false;
    uint32_t zFunc = D3DCMP_LESSEQUAL;
    float zBias = 0;
    double zMax = 65535.0;
    bool stencil = false;
    uint32_t stencilFunc = D3DCMP_ALWAYS, stencilRef = 0, stencilMask = 0xFF, stencilWriteMask = 0xFF;
    uint32_t stencilFail = D3DSTENCILOP_KEEP, stencilZFail = D3DSTENCILOP_KEEP,
             stencilPass = D3DSTENCILOP_KEEP;
    uint32_t writeMask = 0xF;
    bool earlyDepth = true;
    bool depthStencilActive = false;
    bool needDest = false;
    // The common layer (at most one 32-bit texture combined with diffuse by select or modulate,
    // optional depth test and blend into a 32-bit target) runs in 8-bit integer arithmetic.
    bool fast = false;
    bool fastTextured = false, fastLinear = false;
    uint8_t fastColor = 0, fastAlpha = 0;  // FastCombine
    bool fastWrapU = true, fastWrapV = true;
    bool fastXrgb = false;
    // The layer without specular, fog or alpha test, blending at most source alpha over the
    // target and testing depth only in 24-bit formats: eight pixels a step where the processor can.
    bool fastWide = false;
    // Triangle planes four at a time (AVX), as the wide pixel paths go.
    bool widePlanes = false;
};

// The table fog factor at an eye depth or z (before saturation); equal start and end fog fully.
inline float TableFog(const DrawState& d, float depth) {
    switch (d.fogTable) {
    case D3DFOG_LINEAR: return d.fogEnd != d.fogStart ? (d.fogEnd - depth) * d.fogScale : 0.0f;
    case D3DFOG_EXP: return std::exp(-d.fogDensity * depth);
    default: {
        float e = d.fogDensity * depth;
        return std::exp(-e * e);
    }
    }
}

// How the fast path combines texture t and diffuse d.
enum FastCombine : uint8_t { kFastT, kFastD, kFastTD, kFastTT, kFastDD };

inline bool Compare(uint32_t func, uint32_t a, uint32_t b) {
    switch (func) {
    case D3DCMP_NEVER: return false;
    case D3DCMP_LESS: return a < b;
    case D3DCMP_EQUAL: return a == b;
    case D3DCMP_LESSEQUAL: return a <= b;
    case D3DCMP_GREATER: return a > b;
    case D3DCMP_NOTEQUAL: return a != b;
    case D3DCMP_GREATEREQUAL: return a >= b;
    default: return true;
    }
}

// ---------------------------------------------------------------- tiles and setup

constexpr int kTileShift = 5;
constexpr int kTileSize = 1 << kTileShift;
constexpr int64_t kSub = 256;             // sub-pixel steps per pixel
constexpr float kGuard = 16384.0f;        // primitives reaching beyond are clipped in screen space
constexpr int kChunkPrimitives = 2048;    // primitives set up per job
constexpr size_t kVertexJob = 4096;       // shared vertices made per job
constexpr uint64_t kInlineArea = 4096;    // draws covering fewer pixels run on the calling thread
constexpr int kMaxPlanes = 2 + 4 + 4 + 1 + 8 * 4;
constexpr int kMaxVary = kMaxPlanes - 2;

inline C4 Lerp(const C4& a, const C4& b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
            a.a + (b.a - a.a) * t};
}
constexpr int kSpanMax = kTileSize;  // spans never cross a tile

// Four channels (r, g, b, a) of a span of pixels.
struct Lanes {
    float c[4][kSpanMax];
};

enum class Kind : uint8_t { Triangle, Line, Rect };

struct Prim {
    Kind kind;
    bool xMajor;
    int minX, minY, maxX, maxY;  // covered pixels, inclusive, inside the scissor
    int ox, oy;                  // plane origin
    uint32_t planeOffset;
    int64_t ea[3], eb[3], ec[3];  // edge functions at pixel centres: ea * x + eb * y + ec >= 0
    double lineStart, lineMinor, lineSlope;
};

// Each on cache lines of its own: the threads setting up neighbouring chunks write their counts
// with every primitive.
struct alignas(64) Chunk {
    std::vector<Prim> prims;  // the first primCount are the chunk's
    size_t primCount = 0;
    std::vector<float> planes;
    size_t planesUsed = 0;
    std::vector<std::vector<uint32_t>> bins;
    std::vector<int> touched;
    uint64_t area = 0;  // bounding-box pixels of the primitives, to judge the work
};

// A vertex in screen space with its interpolants already multiplied by rhw where perspective applies.
struct SVert {
    float x, y, z, q;
    float v[kMaxVary];
};

// The position and the first nv interpolants of a vertex: all a draw reads of it.
inline void CopyVert(SVert& to, const SVert& from, int nv) {
    std::memcpy(&to, &from, sizeof(float) * size_t(4 + nv));
}

// The pixels [*lo, *hi] of row y inside [x0, x1] that a triangle covers; false for none.
inline bool TriangleRow(const Prim& p, int y, int x0, int x1, int* lo, int* hi) {
    int64_t l = x0, h = x1;
    for (int e = 0; e < 3; ++e) {
        int64_t ey = p.eb[e] * y + p.ec[e];
        int64_t a = p.ea[e];
        // First (a > 0) or last (a < 0) x with a * x + ey >= 0: estimated in double, then
        // settled exactly.
        if (a > 0) {
            int64_t x = int64_t(std::ceil(double(-ey) / double(a)));
            while (a * x + ey < 0) ++x;
            while (a * (x - 1) + ey >= 0) --x;
            l = std::max(l, x);
        } else if (a < 0) {
            int64_t x = int64_t(std::floor(double(ey) / double(-a)));
            while (a * x + ey < 0) --x;
            while (a * (x + 1) + ey >= 0) ++x;
            h = std::min(h, x);
        } else if (ey < 0) {
            return false;
        }
        if (l > h) return false;
    }
    *lo = int(l);
    *hi = int(h);
    return true;
}

inline int64_t FloorDiv(int64_t a, int64_t b) {  // b > 0
    int64_t q = a / b;
    return q - ((a % b != 0) && (a < 0));
}
inline int64_t CeilDiv(int64_t a, int64_t b) { return -FloorDiv(-a, b); }

// The eight-pixel form of the common layer (shade_fast_avx2.cpp), for processors with AVX2.
bool HasAvx2();
void ShadeSpanFastAvx2(const DrawState& d, const float* planes, const Prim& p, int y, int xa, int xb);
// The triangles list[0 .. n) of prims inside the tile [x0, x1] x [y0, y1].
void ShadeTrianglesFastAvx2(const DrawState& d, const float* planes, const Prim* prims, const uint32_t* list,
                            size_t n, int x0, int y0, int x1, int y1);

class ThreadPool;

// ---------------------------------------------------------------- the rasteriser's sections

struct Rasterizer::Impl {
    explicit Impl(int threads);
    ~Impl();

    ThreadPool* pool;
    DrawState ds;
    std::vector<Chunk> chunks;
    std::vector<uint8_t> tileMark;
    std::vector<int> activeTiles;
    int tilesX = 0, tilesY = 0;
    int chunkCount = 0;
    int waveFirst = 0, waveLast = 0;  // the chunks being set up and drawn

    // Current draw
    Primitive type = Primitive::Triangles;
    const RasterVertex* vertices = nullptr;
    size_t vertexCount = 0;
    const uint32_t* indices = nullptr;
    size_t primitiveCount = 0;
    int vertsPerPrim = 3;

    // Triangles without flat shading or wrapping share each vertex's screen form between
    // the primitives that use it: made once per draw, a range of vertices per job.
    // They are packed: each holds only the draw's planes, so that a mesh's vertices stay in
    // the caches. Only the first 4 + planeCount - 2 floats of a shared vertex may be read.
    bool sharedVerts = false;
    std::vector<float> svertStore;
    size_t svertStride = 0;  // floats
    // Vertices [0, packedCount) made ahead by the vertex stage with the planes of packedLayout;
    // SetupVertices makes those from packFirst on.
    struct PlaneLayout {
        int planeCount, diffusePlane, specularPlane, fogPlane;
        int coordPlane[8], comps[8];
    };
    static PlaneLayout LayoutOf(const DrawState& d);
    // Whether triangles of a draw share each vertex's screen form.
    static bool SharesVertices(const DrawState& d, size_t vertexCount, size_t primitiveCount) {
        return !d.flat && !d.anyWrap && primitiveCount * 3 > vertexCount * 2;
    }
    // Which float of a RasterVertex each plane after z and q takes (FindVaryingSources).
    int varyingFrom[kMaxVary] = {};
    void FindVaryingSources();
    void MakeSharedVert(const RasterVertex& v, float* out) const;
    void PackRange(const RasterVertex* from, size_t first, size_t last);  // shared vertices [first, last)
    size_t packedCount = 0;
    PlaneLayout packedLayout{};
    size_t packFirst = 0;
    const SVert& SharedVert(uint32_t i) const {
        return *reinterpret_cast<const SVert*>(svertStore.data() + size_t(i) * svertStride);
    }

    void Compile(const PixelState& st);
    void SetupVertices(int job);
    void SetupChunk(int c);
    void RenderTile(int t);
    void RenderWave(size_t tiles);

    void MakeSVert(const RasterVertex& v, const RasterVertex& provoking, SVert& out) const;
    void EmitTriangle(Chunk& ch, const SVert& a, const SVert& b, const SVert& c);
    void EmitClippedTriangle(Chunk& ch, const SVert& a, const SVert& b, const SVert& c);
    void EmitLine(Chunk& ch, SVert a, SVert b);
    void EmitPoint(Chunk& ch, const SVert& a, float size);
    void Bin(Chunk& ch, const Prim& p);
    Prim& NextPrim(Chunk& ch);  // where the next primitive is made
    void BinNext(Chunk& ch);     // bins it
    float* NewPlanes(Chunk& ch, Prim& p);

    void CompileFastPath();
    template <bool Textured, bool Linear>
    void ShadeSpanFast(const float* planes, const Prim& p, int y, int xa, int xb) const;
    void Span(const float* planes, const Prim& p, int y, int xa, int xb) const;
    void RenderPrim(const Chunk& ch, const Prim& p, int tx0, int ty0, int tx1, int ty1) const;
    void ShadeSpanBatch(const float* planes, const Prim& p, int y, int xa, int xb) const;
    void RunProgramSpan(const float* pl, int n, const float* row, const float* dxs, const float* wv, bool* live,
                        const Lanes& diffuse, const Lanes& specular, Lanes& out) const;
};

}  // namespace tessark::sw
