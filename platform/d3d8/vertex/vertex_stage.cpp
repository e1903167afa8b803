// The vertex stage's one entry: vertices through fixed function or a program, then primitives
// assembled, clipped and mapped for the rasteriser.
#include <algorithm>
#include <atomic>
#include <cstring>

#include "vertex/vertex_stage.h"

namespace tessark::d3d8 {

namespace {
constexpr size_t kTriangleRange = 8192;  // triangles per job of assembly
constexpr size_t kIndexRange = 65536;    // indices per job of copying

float DW2F(DWORD d) {
    float f;
    std::memcpy(&f, &d, 4);
    return f;
}
}  // namespace

void VertexStage::RunProgram(const PipelineState& state, const DrawCall& draw, sw::Rasterizer* workers) {
    const VertexProgram& p = *draw.program;
    std::memcpy(runConstants_, state.vsConstants, sizeof(runConstants_));
    for (const VertexProgram::Constant& c : p.defs) runConstants_[c.reg] = c.value;
    const uint8_t* base[16] = {};
    UINT strides[16] = {};
    for (int s = 0; s < 16; ++s) {
        base[s] = draw.streams[s].data;
        strides[s] = draw.streams[s].stride;
    }
    const DWORD* rs = state.renderState;
    const float pointSize = DW2F(rs[D3DRS_POINTSIZE]);
    const float psMin = DW2F(rs[D3DRS_POINTSIZE_MIN]), psMax = DW2F(rs[D3DRS_POINTSIZE_MAX]);
    // NaN reads as 0.
    auto sat = [](float x) { return x > 0.f ? (x < 1.f ? x : 1.f) : 0.f; };
    ForVertexBlocks(draw, workers, [&](size_t first, size_t last) {
        VertexRegisters r;
        for (size_t vi = first; vi < last; ++vi) {
            for (Vec4& in : r.input) in = {{0, 0, 0, 1}};
            for (const VertexElement& e : p.elements)
                LoadElement(e.type, base[e.stream] + (size_t)vi * strides[e.stream] + e.offset,
                            &r.input[e.reg]);
            r.pos = {{0, 0, 0, 1}};
            r.fog = {{1, 0, 0, 0}};
            r.pts = {{pointSize, 0, 0, 0}};
            r.color[0] = {{1, 1, 1, 1}};
            r.color[1] = {{0, 0, 0, 0}};
            for (Vec4& t : r.tex) t = {{0, 0, 0, 1}};
            RunVertexProgram(p, runConstants_, &r);

            sw::RasterVertex& v = out_[vi];
            // Colours reach the pixel stage unclamped (it clamps after interpolation); a
            // program that writes no fog is fully fogged.
            std::memcpy(v.diffuse, r.color[0].v, 16);
            std::memcpy(v.specular, r.color[1].v, 16);
            v.fog = p.writesFog ? sat(r.fog.v[0]) : 0.f;
            std::memcpy(v.tex, r.tex, sizeof(v.tex));
            // The limits hold for D3DRS_POINTSIZE too.
            float size = std::min(std::max(r.pts.v[0], psMin), psMax);
            v.pointSize = size > 0.f ? size : 0.f;
            Finish(vi, r.pos.v);
        }
    });
}

// Triangles none of which needs clipping are assembled a range at a time: each range counts the
// triangles it keeps, then writes them at its place in the output. False (and nothing written)
// when one must be clipped, which makes vertices in primitive order.
template <class Triangle>
bool VertexStage::AssembleInParallel(UINT count, const Triangle& triangle, sw::Rasterizer* workers) {
    if (!workers || count < 2 * kTriangleRange) return false;
    const size_t ranges = (count + kTriangleRange - 1) / kTriangleRange;
    rangeKept_.assign(ranges, 0);
    std::atomic<bool> clip{false};
    ForRanges(workers, count, kTriangleRange, [&](size_t first, size_t last) {
        uint32_t kept = 0;
        for (size_t i = first; i < last; ++i) {
            uint32_t v[3];
            triangle(UINT(i), v);
            uint32_t a = codes_[v[0]], b = codes_[v[1]], c = codes_[v[2]];
            if ((a | b | c) == 0) ++kept;
            else if (!(a & b & c)) clip.store(true, std::memory_order_relaxed);
        }
        rangeKept_[first / kTriangleRange] = kept;
    });
    if (clip.load()) return false;
    size_t total = 0;
    for (uint32_t& k : rangeKept_) {
        uint32_t n = k;
        k = uint32_t(total);  // where the range starts
        total += n;
    }
    outIndices_.resize(total * 3);
    ForRanges(workers, count, kTriangleRange, [&](size_t first, size_t last) {
        uint32_t* o = outIndices_.data() + size_t(rangeKept_[first / kTriangleRange]) * 3;
        for (size_t i = first; i < last; ++i) {
            uint32_t v[3];
            triangle(UINT(i), v);
            if ((codes_[v[0]] | codes_[v[1]] | codes_[v[2]]) != 0) continue;
            o[0] = v[0], o[1] = v[1], o[2] = v[2];
            o += 3;
        }
    });
    outPrimitives_ = total;
    return true;
}

bool VertexStage::NoneClipped() const {
    uint32_t any = 0;
    for (uint32_t c : codes_) any |= c;
    return any == 0;
}

void VertexStage::Process(const PipelineState& state, const DrawCall& draw, VertexOutput* out,
                          sw::Rasterizer* workers) {
    UpdateTransforms(state);
    PrepareLights(state);
    viewport_ = state.viewport;
    pretransformed_ = !draw.program && draw.layout.rhw;
    float hw = std::max(1.f, viewport_.Width * 0.5f), hh = std::max(1.f, viewport_.Height * 0.5f);
    bool clipping = state.renderState[D3DRS_CLIPPING] != 0;
    clipping_ = clipping;
    flat_ = state.renderState[D3DRS_SHADEMODE] == D3DSHADE_FLAT;
    guardX_ = clipping ? std::max(1.f, 4096.f / hw) : 1e30f;
    guardY_ = clipping ? std::max(1.f, 4096.f / hh) : 1e30f;
    for (int& c : out->texCoordCount) c = 0;
    // Vertices go straight to their place in the output; clipping appends the vertices it makes.
    const size_t count = draw.vertexCount;
    out_.resize(count);
    clipPos_.resize(count);
    codes_.resize(count);
    if (draw.program) RunProgram(state, draw, workers);
    else RunFixedFunction(state, draw, out->texCoordCount, workers);
    outIndices_.clear();
    outIndexSource_ = nullptr;
    outPrimitives_ = 0;

    const void* indices = draw.indices;
    const bool index32 = draw.index32;
    const UINT indexBias = draw.indexBias, primitiveCount = draw.primitiveCount;
    auto index = [&](UINT i) -> uint32_t {
        if (!indices) return i;
        uint32_t idx = index32 ? static_cast<const uint32_t*>(indices)[i]
                               : static_cast<const uint16_t*>(indices)[i];
        return idx - indexBias;
    };
    sw::Primitive prim = sw::Primitive::Triangles;
    switch (draw.type) {
    case D3DPT_POINTLIST:
        prim = sw::Primitive::Points;
        for (UINT i = 0; i < primitiveCount; ++i) EmitPoint(index(i));
        break;
    case D3DPT_LINELIST:
        prim = sw::Primitive::Lines;
        for (UINT i = 0; i < primitiveCount; ++i) EmitLine(index(2 * i), index(2 * i + 1));
        break;
    case D3DPT_LINESTRIP:
        prim = sw::Primitive::Lines;
        for (UINT i = 0; i < primitiveCount; ++i) EmitLine(index(i), index(i + 1));
        break;
    case D3DPT_TRIANGLELIST:
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN: {
        // Triangle i's vertices in submission winding. Odd triangles of a strip swap two
        // vertices to keep it: under flat shading the last two, so that each triangle keeps its
        // first vertex in strip order.
        const D3DPRIMITIVETYPE type = draw.type;
        const bool flat = flat_;
        auto triangle = [&](UINT i, uint32_t* v) {
            if (type == D3DPT_TRIANGLELIST) {
                v[0] = index(3 * i), v[1] = index(3 * i + 1), v[2] = index(3 * i + 2);
            } else if (type == D3DPT_TRIANGLEFAN) {
                v[0] = index(0), v[1] = index(i + 1), v[2] = index(i + 2);
            } else if (!(i & 1)) {
                v[0] = index(i), v[1] = index(i + 1), v[2] = index(i + 2);
            } else if (flat) {
                v[0] = index(i), v[1] = index(i + 2), v[2] = index(i + 1);
            } else {
                v[0] = index(i + 1), v[1] = index(i), v[2] = index(i + 2);
            }
        };
        // A list none of whose vertices needs clipping is its own indices.
        if (type == D3DPT_TRIANGLELIST && NoneClipped()) {
            outPrimitives_ = primitiveCount;
            if (indices && index32 && indexBias == 0) {
                outIndexSource_ = static_cast<const uint32_t*>(indices);
                break;
            }
            const size_t n = size_t(primitiveCount) * 3;
            outIndices_.resize(n);
            uint32_t* o = outIndices_.data();
            ForRanges(workers, n, kIndexRange, [&](size_t first, size_t last) {
                if (!indices)
                    for (size_t i = first; i < last; ++i) o[i] = uint32_t(i);
                else if (index32)
                    for (size_t i = first; i < last; ++i) o[i] = static_cast<const uint32_t*>(indices)[i] - indexBias;
                else
                    for (size_t i = first; i < last; ++i) o[i] = static_cast<const uint16_t*>(indices)[i] - indexBias;
            });
            break;
        }
        if (!AssembleInParallel(primitiveCount, triangle, workers))
            for (UINT i = 0; i < primitiveCount; ++i) {
                uint32_t v[3];
                triangle(i, v);
                EmitTriangle(v[0], v[1], v[2]);
            }
        break;
    }
    default:
        break;
    }
    out->type = prim;
    out->vertices = out_.data();
    out->vertexCount = out_.size();
    out->indices = outIndexSource_ ? outIndexSource_ : outIndices_.data();
    out->primitiveCount = outPrimitives_;
}

}  // namespace tessark::d3d8
