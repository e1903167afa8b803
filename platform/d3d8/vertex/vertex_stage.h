// The vertex stage: a draw's vertices go through fixed-function transform and lighting (or a
// vertex program), texture coordinate generation and transforms, vertex fog and point size; then
// primitives are clipped in homogeneous space, mapped to the viewport and handed to the
// rasteriser as lists (strips and fans expanded, every triangle in submission winding).
//
// The front end owns the pipeline state and validates every draw before it calls Process: the
// layout or program matches the streams, every index lies inside the vertices given and the
// streams hold them. The stage itself never fails and never writes the state.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <vector>

#include <d3d8.h>

#include "raster/raster.h"
#include "vertex/fvf.h"
#include "vertex/vertex_program.h"

namespace tessark::d3d8 {

// The API state the vertex stage reads, kept by the front end.
struct PipelineState {
    DWORD renderState[256] = {};
    DWORD stageState[8][32] = {};
    D3DMATRIX world, view, projection, textureTransform[8];
    uint64_t transformVersion = 0;  // changes with every matrix above
    D3DVIEWPORT8 viewport = {};
    D3DMATERIAL8 material = {};
    struct Light {
        D3DLIGHT8 light;
        bool enabled;
    };
    std::map<DWORD, Light> lights;
    float vsConstants[96][4] = {};
};

struct VertexStream {
    const uint8_t* data = nullptr;  // the draw's first vertex
    UINT stride = 0;
};

struct DrawCall {
    D3DPRIMITIVETYPE type = D3DPT_TRIANGLELIST;
    UINT primitiveCount = 0;
    UINT vertexCount = 0;  // vertices every stream used holds from its first one
    VertexStream streams[16];
    // Indices into the vertices after subtracting indexBias; nullptr draws them in order.
    const void* indices = nullptr;
    bool index32 = false;
    UINT indexBias = 0;
    const VertexProgram* program = nullptr;  // with a function; else the layout applies
    FvfLayout layout;
    // Stages whose coordinates the pixel side may read, and whether it reads point sizes: the
    // fixed-function stage leaves the rest of each output vertex as it was.
    uint8_t coordsRead = 0xFF;
    bool pointSizeRead = true;
    // The rasteriser took the draw's counts (Rasterizer::BeginVertices): each block of vertices
    // goes to it as soon as it is made.
    bool packVertices = false;
};

// What goes to the rasteriser; valid until the next Process (the indices may be the draw's own).
struct VertexOutput {
    sw::Primitive type = sw::Primitive::Triangles;
    const sw::RasterVertex* vertices = nullptr;
    size_t vertexCount = 0;
    const uint32_t* indices = nullptr;
    size_t primitiveCount = 0;
    int texCoordCount[8] = {};  // components of each stage's coordinates (0: from its flags)
};

// Vertices a draw of `primitives` primitives reads; 0 for an unknown primitive type.
inline UINT VertexCountFor(D3DPRIMITIVETYPE type, UINT primitives) {
    switch (type) {
    case D3DPT_POINTLIST: return primitives;
    case D3DPT_LINELIST: return primitives * 2;
    case D3DPT_LINESTRIP: return primitives + 1;
    case D3DPT_TRIANGLELIST: return primitives * 3;
    case D3DPT_TRIANGLESTRIP: return primitives + 2;
    case D3DPT_TRIANGLEFAN: return primitives + 2;
    default: return 0;
    }
}

// Calls f(first, last) over [0, count) in ranges of `per`, on the rasteriser's threads when
// given and there is more than one range. f must only write what its range owns.
template <class F>
void ForRanges(sw::Rasterizer* workers, size_t count, size_t per, F&& f) {
    const size_t jobs = (count + per - 1) / per;
    if (!workers || jobs <= 1) {
        if (count) f(size_t(0), count);
        return;
    }
    struct Context {
        F* f;
        size_t count, per;
    } context{&f, count, per};
    workers->RunParallel(
        [](void* c, int i) {
            auto& x = *static_cast<Context*>(c);
            size_t first = size_t(i) * x.per;
            (*x.f)(first, std::min(first + x.per, x.count));
        },
        &context, int(jobs));
}

// For tests: the fixed-function stage's shortcut for the common draw runs unless turned off here,
// so that its vertices can be compared with the general loop's. Returns the previous setting.
PLATFORM_API bool SetVertexShortcuts(bool enabled);

class VertexStage {
public:
    // workers: the threads vertices are spread over (nullptr: the calling thread alone); the
    // output is the same either way.
    void Process(const PipelineState& state, const DrawCall& draw, VertexOutput* out,
                 sw::Rasterizer* workers = nullptr);
    // The components of each stage's coordinates the draw gives (VertexOutput::texCoordCount).
    static void TexCoordCounts(const PipelineState& state, const DrawCall& draw, int* counts);

    struct Mat4 {
        float m[4][4];
    };
    // Clip-space outside bits, one per plane.
    enum : uint32_t { kNear = 1, kFar = 2, kLeft = 4, kRight = 8, kBottom = 16, kTop = 32 };
    // One vertex after transform, before clipping and viewport mapping.
    struct ClipVertex {
        float pos[4];   // clip space (screen space for pre-transformed vertices)
        uint32_t code;  // outside bits
        sw::RasterVertex v;
    };

private:
    static constexpr size_t kVertexRange = 2048;  // vertices per job
    static constexpr size_t kVertexBlock = 256;   // vertices handed on at once, still in the caches

    // f(first, last) over blocks of the draw's vertices, ranges of them on the workers.
    template <class F>
    void ForVertexBlocks(const DrawCall& draw, sw::Rasterizer* workers, F&& f) {
        const bool pack = draw.packVertices && workers;
        ForRanges(workers, draw.vertexCount, kVertexRange, [&](size_t first, size_t last) {
            for (size_t block = first; block < last; block += kVertexBlock) {
                const size_t end = std::min(last, block + kVertexBlock);
                f(block, end);
                if (pack) workers->PackVertices(out_.data(), block, end);
            }
        });
    }

    struct ActiveLight {
        D3DLIGHTTYPE type;
        D3DCOLORVALUE diffuse, specular, ambient;
        float position[3], direction[3];  // camera space; direction points at the light
        float range, att0, att1, att2, cosTheta, cosPhi, falloff;
    };

    void UpdateTransforms(const PipelineState& state);
    void PrepareLights(const PipelineState& state);
    void RunFixedFunction(const PipelineState& state, const DrawCall& draw, int* texCoordCount,
                          sw::Rasterizer* workers);
    void RunProgram(const PipelineState& state, const DrawCall& draw, sw::Rasterizer* workers);

    uint32_t ClipCode(const float* p) const;
    // Sets v's screen position from clip-space (or given screen) position p.
    void MapPosition(const float* p, sw::RasterVertex& v) const;
    // Vertex i's clip code and screen position, once its attributes are in out_[i].
    [[gnu::always_inline]] void Finish(size_t i, const float* pos) {
        std::memcpy(clipPos_[i].p, pos, 16);
        const uint32_t code = pretransformed_ ? 0 : ClipCode(pos);
        // Without clipping nothing is cut but what lies behind the eye.
        codes_[i] = clipping_ ? code : code & kNear;
        MapPosition(pos, out_[i]);
    }
    ClipVertex Unmapped(uint32_t i) const {
        ClipVertex c;
        std::memcpy(c.pos, clipPos_[i].p, 16);
        c.code = codes_[i];
        c.v = out_[i];
        return c;
    }
    uint32_t MapVertex(const ClipVertex& v);
    template <class Triangle>
    bool AssembleInParallel(UINT count, const Triangle& triangle, sw::Rasterizer* workers);
    bool NoneClipped() const;
    void ClipPolygon(uint32_t code);
    void EmitTriangle(uint32_t a, uint32_t b, uint32_t c);
    void EmitLine(uint32_t a, uint32_t b);
    void EmitPoint(uint32_t a);

    // Scratch reused from draw to draw.
    uint64_t transformVersion_ = ~uint64_t(0);
    Mat4 worldView_, worldViewProj_, normalMatrix_;
    std::vector<ActiveLight> activeLights_;
    Vec4 runConstants_[96];
    // A draw's vertices: their attributes and screen positions in out_, which clipping extends,
    // and beside them their clip-space positions and outside bits.
    struct ClipPos {
        float p[4];
    };
    std::vector<ClipPos> clipPos_;
    std::vector<uint32_t> codes_;
    std::vector<uint32_t> rangeKept_;
    std::vector<sw::RasterVertex> out_;
    std::vector<uint32_t> outIndices_;
    const uint32_t* outIndexSource_ = nullptr;  // the draw's own indices, when they serve as they are
    std::vector<ClipVertex> clipA_, clipB_;
    size_t outPrimitives_ = 0;
    float guardX_ = 1, guardY_ = 1;
    bool pretransformed_ = false;
    bool clipping_ = true, flat_ = false;
    D3DVIEWPORT8 viewport_ = {};
};

// Per vertex, so inline.
inline uint32_t VertexStage::ClipCode(const float* p) const {
    uint32_t code = 0;
    float w = p[3];
    if (p[2] < 0) code |= kNear;
    if (p[2] > w) code |= kFar;
    if (p[0] < -guardX_ * w) code |= kLeft;
    if (p[0] > guardX_ * w) code |= kRight;
    if (p[1] < -guardY_ * w) code |= kBottom;
    if (p[1] > guardY_ * w) code |= kTop;
    return code;
}

inline void VertexStage::MapPosition(const float* p, sw::RasterVertex& v) const {
    if (pretransformed_) {
        v.x = p[0];
        v.y = p[1];
        // Without clipping a given depth outside [0, 1] is clamped (NaN stays for the rasteriser to drop).
        v.z = clipping_ ? p[2] : std::isnan(p[2]) ? p[2] : std::min(std::max(p[2], 0.f), 1.f);
        v.rhw = p[3];
    } else {
        float w = p[3];
        float rhw = w != 0 ? 1.f / w : 0.f;
        float hw = viewport_.Width * 0.5f, hh = viewport_.Height * 0.5f;
        v.x = viewport_.X + hw + p[0] * rhw * hw;
        v.y = viewport_.Y + hh - p[1] * rhw * hh;
        v.z = viewport_.MinZ + p[2] * rhw * (viewport_.MaxZ - viewport_.MinZ);
        v.rhw = rhw;
    }
}

}  // namespace tessark::d3d8
