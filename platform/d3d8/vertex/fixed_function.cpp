// The fixed-function vertex stage: transform, lighting, texture coordinate generation and
// transforms, vertex fog and point size.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "vertex/vertex_stage.h"

namespace tessark::d3d8 {

namespace {

// Turns the vertices of stream 0 into rasteriser vertices as the render states ask.
// UpdateTransforms caches the matrices and PrepareLights moves the enabled lights into camera
// space; RunFixedFunction reads both, so they must be up to date before it runs. It resolves the
// states once per draw, then takes one of three loops: SSE with four vertices a step, SSE with
// one, or the general scalar loop. The shortcuts flag turns the SSE loops off for the whole
// process, and a change to the arithmetic of one loop has to be carried to the others.
std::atomic<bool> shortcuts{true};

// Direct3D passes float render states as the bits of a DWORD, so a numeric cast would be wrong:
// 0x3F800000 means 1.0.
float DW2F(DWORD d) {
    float f;
    std::memcpy(&f, &d, 4);
    return f;
}

// Vectors are rows here, multiplied from the left, so Mul(a, b) applies a first and b second.
VertexStage::Mat4 Mul(const VertexStage::Mat4& a, const VertexStage::Mat4& b) {
    VertexStage::Mat4 r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] +
                        a.m[i][3] * b.m[3][j];
    return r;
}

VertexStage::Mat4 FromD3D(const D3DMATRIX& d) {
    VertexStage::Mat4 r;
    std::memcpy(r.m, d.m, sizeof(r.m));
    return r;
}

// The inverse of a 4x4 matrix by cofactors; false when it is singular.
bool Inverse4(const VertexStage::Mat4& a, VertexStage::Mat4* out) {
    double m[16], inv[16];
    // The matrix is flattened row by row, in double so that the long sums of products lose less to
    // cancellation. The terms below are stored already transposed, which leaves only the division
    // by the determinant.
    for (int i = 0; i < 16; ++i) m[i] = a.m[i / 4][i % 4];
    inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
             m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
    inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] -
             m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
    inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
             m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
    inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] -
              m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
    inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] -
             m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
    inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
             m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
    inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
             m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
    inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
              m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
    inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
             m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
    inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
             m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
    inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
              m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
    inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
              m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
    inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
             m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
    inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
             m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
    inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
              m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
    inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] +
              m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
    double det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
    // Written as a negated comparison so that a NaN determinant also counts as singular.
    if (!(std::fabs(det) > 1e-30)) return false;
    for (int i = 0; i < 16; ++i) out->m[i / 4][i % 4] = float(inv[i] / det);
    return true;
}

// Normals go through the inverse transpose of the world-view matrix, of which the upper 3x3
// applies (stored so that n' = n * M). For an affine matrix that is the inverse transpose of the
// upper 3x3 alone; otherwise the whole 4x4 is inverted.
VertexStage::Mat4 NormalMatrix(const VertexStage::Mat4& a) {
    const float(*m)[4] = a.m;
    // An exact test for a last column of 0, 0, 0, 1. A matrix that misses it by rounding takes the
    // 4x4 route; if that inverse fails, the 3x3 code below still runs.
    if (!(m[0][3] == 0 && m[1][3] == 0 && m[2][3] == 0 && m[3][3] == 1)) {
        VertexStage::Mat4 inv;
        if (Inverse4(a, &inv)) {
            VertexStage::Mat4 r = {};
            // The swapped indices do the transposing. The translation and the last column are left
            // at 0, as normals are directions.
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j) r.m[i][j] = inv.m[j][i];
            r.m[3][3] = 1;
            return r;
        }
    }
    float c00 = m[1][1] * m[2][2] - m[1][2] * m[2][1];
    float c01 = m[1][2] * m[2][0] - m[1][0] * m[2][2];
    float c02 = m[1][0] * m[2][1] - m[1][1] * m[2][0];
    float det = m[0][0] * c00 + m[0][1] * c01 + m[0][2] * c02;
    VertexStage::Mat4 r = {};
    // Too flat to invert: the matrix itself is used, so normals stay finite. The determinant grows
    // with the cube of the scale, so a uniform scale of 1e-7 gives 1e-21 and already ends here.
    // Only the upper 3x3 of the result is used for normals, so the translation copied along does
    // no harm.
    if (std::fabs(det) < 1e-20f) {
        r = a;
        return r;
    }
    // With a scale of 2 along x alone, c00 is 1 and det is 2, so x of a normal is multiplied by
    // 0.5 while y and z stay. That keeps normals perpendicular to the stretched surface. Lengths
    // change, which is what NORMALIZENORMALS makes up for.
    float inv = 1.f / det;
    float cof[3][3] = {
        {c00, c01, c02},
        {m[0][2] * m[2][1] - m[0][1] * m[2][2], m[0][0] * m[2][2] - m[0][2] * m[2][0],
         m[0][1] * m[2][0] - m[0][0] * m[2][1]},
        {m[0][1] * m[1][2] - m[0][2] * m[1][1], m[0][2] * m[1][0] - m[0][0] * m[1][2],
         m[0][0] * m[1][1] - m[0][1] * m[1][0]},
    };
    // Row-vector form: n' = n * (A^-1)^T where A^-1 = cof^T / det, so (A^-1)^T = cof / det.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r.m[i][j] = cof[i][j] * inv;
    r.m[3][3] = 1;
    return r;
}

// A zero vector is left as it is instead of being divided by 0; callers then get dot products of 0
// from it.
inline void Normalize3(float* v) {
    float l = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
    if (l > 0) {
        l = 1.f / std::sqrt(l);
        v[0] *= l;
        v[1] *= l;
        v[2] *= l;
    }
}

inline float Dot3(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// A D3DCOLOR is 0xAARRGGBB and the output is in the order r, g, b, a. 0xFF804020 gives about
// 0.502, 0.251, 0.125 and 1.
inline void ColorFromD3D(D3DCOLOR c, float* out) {
    out[0] = ((c >> 16) & 0xFF) / 255.f;
    out[1] = ((c >> 8) & 0xFF) / 255.f;
    out[2] = (c & 0xFF) / 255.f;
    out[3] = ((c >> 24) & 0xFF) / 255.f;
}

// Both comparisons fail for NaN, which comes back unchanged. The SSE version gets the same result
// from the operand order of its min and max, so those operands must not be swapped.
inline float Clamp01(float v) { return v < 0.f ? 0.f : (v > 1.f ? 1.f : v); }

}  // namespace

// Returns the previous setting, so a caller can restore it afterwards.
bool SetVertexShortcuts(bool enabled) { return shortcuts.exchange(enabled); }

// Works out how many components each of the eight stages hands on. Draws with a vertex program get
// 0 for all of them here.
void VertexStage::TexCoordCounts(const PipelineState& state, const DrawCall& draw, int* counts) {
    const FvfLayout& L = draw.layout;
    for (int i = 0; i < 8; ++i) {
        counts[i] = 0;
        if (draw.program) continue;
        const DWORD tci = state.stageState[i][D3DTSS_TEXCOORDINDEX];
        const int transformed = int(state.stageState[i][D3DTSS_TEXTURETRANSFORMFLAGS] & 0xFF);
        const int set = int(tci & 0xFFFF);
        // Generated coordinates have three components; a set the layout lacks reads as two.
        int dim = 2;
        if ((tci & 0xFFFF0000u) != D3DTSS_TCI_PASSTHRU) dim = 3;
        else if (set < L.texCount) dim = L.texDim[set];
        // A transform count of 1 to 4 overrides the source's size. The mask drops the projected
        // flag above the low byte: COUNT3 with PROJECTED is 259, which leaves 3.
        counts[i] = transformed >= 1 && transformed <= 4 ? transformed : dim;
    }
}

void VertexStage::UpdateTransforms(const PipelineState& state) {
    // The matrices are rebuilt only when the version differs, so code that changes the world, view
    // or projection matrix must also change transformVersion, or draws go on using the old
    // product.
    if (transformVersion_ == state.transformVersion) return;
    worldView_ = Mul(FromD3D(state.world), FromD3D(state.view));
    worldViewProj_ = Mul(worldView_, FromD3D(state.projection));
    normalMatrix_ = NormalMatrix(worldView_);
    transformVersion_ = state.transformVersion;
}

void VertexStage::PrepareLights(const PipelineState& state) {
    activeLights_.clear();
    // The list is cleared before this test, so an unlit draw cannot see the lights of an earlier
    // one.
    if (!state.renderState[D3DRS_LIGHTING]) return;
    Mat4 v = FromD3D(state.view);
    for (const auto& [index, slot] : state.lights) {
        if (!slot.enabled) continue;
        const D3DLIGHT8& l = slot.light;
        ActiveLight a;
        a.type = l.Type;
        a.diffuse = l.Diffuse;
        a.specular = l.Specular;
        a.ambient = l.Ambient;
        const float p[3] = {l.Position.x, l.Position.y, l.Position.z};
        const float d[3] = {l.Direction.x, l.Direction.y, l.Direction.z};
        for (int j = 0; j < 3; ++j) {
            // A position takes the view matrix's translation in its last term; the direction below
            // must not.
            a.position[j] = p[0] * v.m[0][j] + p[1] * v.m[1][j] + p[2] * v.m[2][j] + v.m[3][j];
            // The sign is flipped so that the vector points from the surface to the light. A light
            // shining down (0, -1, 0) under an identity view becomes (0, 1, 0), and an upward
            // normal gets a dot product of 1. The spot test compares against the same flipped
            // vector.
            a.direction[j] = -(d[0] * v.m[0][j] + d[1] * v.m[1][j] + d[2] * v.m[2][j]);
        }
        Normalize3(a.direction);
        a.range = l.Range;
        a.att0 = l.Attenuation0;
        a.att1 = l.Attenuation1;
        a.att2 = l.Attenuation2;
        // Theta and Phi are full cone angles, hence the halves. Comparing cosines saves an arc
        // cosine per vertex; a larger cosine means closer to the axis.
        a.cosTheta = std::cos(l.Theta * 0.5f);
        a.cosPhi = std::cos(l.Phi * 0.5f);
        a.falloff = l.Falloff;
        activeLights_.push_back(a);
    }
}

// Workers run the loops over ranges of vertices. They share the constants set up here and write
// only the entries of their own vertices, so out_, clipPos_ and codes_ must have their full size
// beforehand and must not grow meanwhile. texCoordCount receives eight values.
void VertexStage::RunFixedFunction(const PipelineState& state, const DrawCall& draw, int* texCoordCount,
                                   sw::Rasterizer* workers) {
    const uint8_t* base = draw.streams[0].data;
    const UINT stride = draw.streams[0].stride;
    const FvfLayout& L = draw.layout;
    const DWORD* rs = state.renderState;
    // Vertices with rhw are already transformed, and their colours pass through unlit even with
    // D3DRS_LIGHTING on.
    const bool lighting = rs[D3DRS_LIGHTING] && !L.rhw;
    const bool colorVertex = rs[D3DRS_COLORVERTEX] != 0;
    const bool normalize = rs[D3DRS_NORMALIZENORMALS] != 0;
    const bool localViewer = rs[D3DRS_LOCALVIEWER] != 0;
    const bool specularOn = rs[D3DRS_SPECULARENABLE] != 0;
    const DWORD fogVertexMode = rs[D3DRS_FOGVERTEXMODE];
    // A table fog mode takes precedence: the vertex fog formulas run only when it is off.
    const bool vertexFog = !L.rhw && fogVertexMode != D3DFOG_NONE &&
                           rs[D3DRS_FOGTABLEMODE] == D3DFOG_NONE;
    const bool rangeFog = rs[D3DRS_RANGEFOGENABLE] != 0;
    const float fogStart = DW2F(rs[D3DRS_FOGSTART]), fogEnd = DW2F(rs[D3DRS_FOGEND]);
    const float fogDensity = DW2F(rs[D3DRS_FOGDENSITY]);
    const float pointSize = DW2F(rs[D3DRS_POINTSIZE]);
    const bool pointScale = rs[D3DRS_POINTSCALEENABLE] != 0;
    const float psA = DW2F(rs[D3DRS_POINTSCALE_A]), psB = DW2F(rs[D3DRS_POINTSCALE_B]),
                psC = DW2F(rs[D3DRS_POINTSCALE_C]);
    const float psMin = DW2F(rs[D3DRS_POINTSIZE_MIN]), psMax = DW2F(rs[D3DRS_POINTSIZE_MAX]);
    float globalAmbient[4];
    ColorFromD3D(rs[D3DRS_AMBIENT], globalAmbient);
    const Mat4& wv = worldView_;
    const Mat4& wvp = worldViewProj_;
    const Mat4& nm = normalMatrix_;

    // Where each stage's coordinates come from.
    struct StageSource {
        DWORD mode;
        int set;
        int count;  // components after the texture transform (0: no transform)
        bool transform;
        bool zero;  // coordinates all 0 whatever the vertex
        const D3DMATRIX* matrix;
    } stages[8];
    for (int i = 0; i < 8; ++i) {
        DWORD tci = state.stageState[i][D3DTSS_TEXCOORDINDEX];
        DWORD ttf = state.stageState[i][D3DTSS_TEXTURETRANSFORMFLAGS];
        StageSource& s = stages[i];
        s.mode = tci & 0xFFFF0000u;
        s.set = (int)(tci & 0xFFFF);
        s.count = (int)(ttf & 0xFF);
        s.transform = s.count >= 1 && s.count <= 4;
        // A missing set with a transform is not zero: the general loop feeds the matrix (0, 0, 1,
        // 0), so the stage gets the matrix's third row.
        s.zero = s.mode == D3DTSS_TCI_PASSTHRU && s.set >= L.texCount && !s.transform;
        s.matrix = &state.textureTransform[i];
    }
    TexCoordCounts(state, draw, texCoordCount);
    // Stages with coordinates to work out, and those that only clear theirs.
    int live[8], cleared[8], liveCount = 0, clearedCount = 0;
    bool stagesReadCam = false;
    for (int i = 0; i < 8; ++i) {
        // Stages the draw does not read are neither computed nor cleared, so their coordinates in
        // the output hold no meaningful value.
        if (!((draw.coordsRead >> i) & 1)) continue;
        if (stages[i].zero) {
            cleared[clearedCount++] = i;
        } else {
            live[liveCount++] = i;
            stagesReadCam |= stages[i].mode == D3DTSS_TCI_CAMERASPACEPOSITION ||
                             stages[i].mode == D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR;
        }
    }
    // The camera-space position only where something reads it.
    bool lightsReadCam = false;
    // Point and spot lights need the vertex position for distance and direction; directional
    // lights do not.
    for (const ActiveLight& a : activeLights_) lightsReadCam |= a.type != D3DLIGHT_DIRECTIONAL;
    // When this is false the general loop leaves cam at 0 without any error. New code that reads
    // cam has to add its condition here.
    const bool needCam = stagesReadCam || vertexFog || pointScale ||
                         (lighting && (lightsReadCam || (localViewer && specularOn)));

    // Where the lit colours take their material from: the draw's material or a vertex colour.
    struct MaterialSource {
        int from;  // 0: the material, 1: the diffuse, 2: the specular colour
        float material[4];
        // Read in place: copying a vertex colour just written a component at a time stalls
        // the store forwarding.
        const float* Pick(const float* diffuse, const float* specular) const {
            return from == 1 ? diffuse : from == 2 ? specular : material;
        }
    } sources[4];
    {
        const DWORD states[4] = {D3DRS_DIFFUSEMATERIALSOURCE, D3DRS_AMBIENTMATERIALSOURCE,
                                 D3DRS_SPECULARMATERIALSOURCE, D3DRS_EMISSIVEMATERIALSOURCE};
        const D3DCOLORVALUE* materials[4] = {&state.material.Diffuse, &state.material.Ambient,
                                             &state.material.Specular, &state.material.Emissive};
        for (int i = 0; i < 4; ++i) {
            DWORD s = colorVertex ? rs[states[i]] : D3DMCS_MATERIAL;
            MaterialSource& m = sources[i];
            // A state may name a vertex colour the layout does not have; the material then stands
            // in. With COLORVERTEX off, the line above has already chosen the material for all
            // four.
            m.from = s == D3DMCS_COLOR1 && L.diffuse >= 0 ? 1 : s == D3DMCS_COLOR2 && L.specular >= 0 ? 2 : 0;
            const D3DCOLORVALUE& c = *materials[i];
            m.material[0] = c.r;
            m.material[1] = c.g;
            m.material[2] = c.b;
            m.material[3] = c.a;
        }
    }

#if defined(__SSE2__)
    // The common draw: untransformed vertices, unlit or lit by directional lights without
    // highlights, no vertex fog or point scaling, coordinates passed on as the layout gives them.
    // The arithmetic of the general loop below in the same order, a colour or a row of a matrix
    // a step, with the values in registers instead of the general loop's arrays.
    bool simple = shortcuts.load(std::memory_order_relaxed) && !L.rhw && !vertexFog && !pointScale &&
                  L.psize < 0 && !(lighting && (specularOn || lightsReadCam));
    for (int k = 0; k < liveCount; ++k)
        simple = simple && stages[live[k]].mode == D3DTSS_TCI_PASSTHRU && !stages[live[k]].transform;
    if (simple) {
        int liveOffset[8] = {}, liveDim[8] = {};
        for (int k = 0; k < liveCount; ++k) {
            // The index is within the layout: a live stage that passes its set through without a
            // transform has set < texCount, since otherwise it would have been marked zero and put
            // among the cleared ones.
            liveOffset[k] = L.tex[stages[live[k]].set];
            liveDim[k] = L.texDim[stages[live[k]].set];
        }
        const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.f), k255 = _mm_set1_ps(255.f);
        // _mm_set_epi32 takes the highest lane first, so the mask covers lane 3, the alpha.
        const __m128 alphaLane = _mm_castsi128_ps(_mm_set_epi32(-1, 0, 0, 0));
        const __m128 p0 = _mm_loadu_ps(wvp.m[0]), p1 = _mm_loadu_ps(wvp.m[1]), p2 = _mm_loadu_ps(wvp.m[2]),
                     p3 = _mm_loadu_ps(wvp.m[3]);
        const __m128 n0 = _mm_loadu_ps(nm.m[0]), n1 = _mm_loadu_ps(nm.m[1]), n2 = _mm_loadu_ps(nm.m[2]);
        // Directional lights add the same ambient to every vertex.
        float ambient[4] = {globalAmbient[0], globalAmbient[1], globalAmbient[2], 0};
        for (const ActiveLight& a : activeLights_) {
            // The factor 1 is the attenuation of a directional light. Ambient is added even where
            // the surface faces away, as in the general loop, so it depends on nothing in the
            // vertex and can be summed once.
            ambient[0] += 1.f * a.ambient.r;
            ambient[1] += 1.f * a.ambient.g;
            ambient[2] += 1.f * a.ambient.b;
        }
        const __m128 amb = _mm_loadu_ps(ambient);
        const __m128 material[4] = {_mm_loadu_ps(sources[0].material), _mm_loadu_ps(sources[1].material),
                                    _mm_loadu_ps(sources[2].material), _mm_loadu_ps(sources[3].material)};
        const int mdFrom = sources[0].from, maFrom = sources[1].from, meFrom = sources[3].from;
        // Without a size per vertex or distance scaling, a single clamped size serves the whole
        // draw. If the minimum exceeds the maximum, the maximum wins.
        const float size = std::min(std::max(pointSize, psMin), psMax);
        auto color = [&](const uint8_t* at) {  // ColorFromD3D
            D3DCOLOR c;
            std::memcpy(&c, at, 4);
            __m128i x = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(c)), _mm_setzero_si128());
            // In memory the bytes run b, g, r, a. After widening each to 32 bits, the shuffle
            // swaps lanes 0 and 2 to give r, g, b, a.
            x = _mm_shuffle_epi32(_mm_unpacklo_epi16(x, _mm_setzero_si128()), _MM_SHUFFLE(3, 0, 1, 2));
            return _mm_div_ps(_mm_cvtepi32_ps(x), k255);
        };
        // a0 * b0 + a1 * b1 + a2 * b2 in lane 0.
        auto dot3 = [](__m128 a, __m128 b) {
            const __m128 m = _mm_mul_ps(a, b);
            return _mm_add_ss(_mm_add_ss(m, _mm_shuffle_ps(m, m, 1)), _mm_shuffle_ps(m, m, 2));
        };
        // Clamp01 in every lane: NaN passes.
        auto clamp01 = [&](__m128 x) { return _mm_min_ps(one, _mm_max_ps(zero, x)); };
        // Lit by the material alone: four vertices a step, with the draw's constants in every lane.
        constexpr size_t kGroupLights = 8;
        // Without vertex colours in the layout each material source has fallen back to the
        // material, so the lit colour varies only with the normal. The light limit is the size of
        // lightLanes; a draw with more lights takes the loop for one vertex at a time.
        const bool grouped = lighting && L.normal >= 0 && L.diffuse < 0 && L.specular < 0 &&
                             activeLights_.size() <= kGroupLights;
        __m128 wvpLanes[4][4], nmLanes[3][3], lightLanes[kGroupLights][6], litBase[3], litScale[3];
        if (grouped) {
            for (int i = 0; i < 4; ++i)
                for (int j = 0; j < 4; ++j) wvpLanes[i][j] = _mm_set1_ps(wvp.m[i][j]);
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j) nmLanes[i][j] = _mm_set1_ps(nm.m[i][j]);
            for (size_t i = 0; i < activeLights_.size(); ++i) {
                const ActiveLight& a = activeLights_[i];
                const float f[6] = {a.direction[0], a.direction[1], a.direction[2], a.diffuse.r, a.diffuse.g, a.diffuse.b};
                for (int k = 0; k < 6; ++k) lightLanes[i][k] = _mm_set1_ps(f[k]);
            }
            // Emissive plus ambient, the same for every vertex, then the diffuse material.
            for (int c = 0; c < 3; ++c) {
                // Adding emissive and ambient first keeps the order of additions of the other
                // loops, so rounding does not differ between them.
                litBase[c] = _mm_set1_ps(sources[3].material[c] + sources[1].material[c] * ambient[c]);
                litScale[c] = _mm_set1_ps(sources[0].material[c]);
            }
        }
        const size_t lightCount = activeLights_.size();
        ForVertexBlocks(draw, workers, [&](size_t first, size_t last) {
            // Locals, which the vertex stores cannot overwrite.
            const int nLive = liveCount, nCleared = clearedCount;
            const bool pointSizeRead = draw.pointSizeRead;
            int liveAt[8], clearedAt[8], offsets[8], dims[8];
            std::memcpy(liveAt, live, sizeof(live));
            std::memcpy(clearedAt, cleared, sizeof(cleared));
            std::memcpy(offsets, liveOffset, sizeof(offsets));
            std::memcpy(dims, liveDim, sizeof(dims));
            sw::RasterVertex* const outBase = out_.data();
            auto coords = [&](sw::RasterVertex& v, const uint8_t* src) {
                for (int k = 0; k < nCleared; ++k) _mm_storeu_ps(v.tex[clearedAt[k]], zero);
                for (int k = 0; k < nLive; ++k) {
                    // Loads of the components given, the rest 0.
                    const float* at = reinterpret_cast<const float*>(src + offsets[k]);
                    __m128 t;
                    switch (dims[k]) {
                    case 1: t = _mm_load_ss(at); break;
                    // The double load only moves eight bytes as bits and zeroes the upper half,
                    // giving (u, v, 0, 0). A full 16-byte load could read past the end of the last
                    // vertex.
                    case 2: t = _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(at))); break;
                    case 3:
                        t = _mm_movelh_ps(_mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(at))),
                                          _mm_load_ss(at + 2));
                        break;
                    default: t = _mm_loadu_ps(at); break;
                    }
                    _mm_storeu_ps(v.tex[liveAt[k]], t);
                }
            };
            size_t vi = first;
            if (grouped) {
                // Four vertices a step, a component of all four in each register.
                const float hw = viewport_.Width * 0.5f, hh = viewport_.Height * 0.5f;
                const __m128 baseX = _mm_set1_ps(viewport_.X + hw), baseY = _mm_set1_ps(viewport_.Y + hh);
                const __m128 halfW = _mm_set1_ps(hw), halfH = _mm_set1_ps(hh), minZ = _mm_set1_ps(viewport_.MinZ),
                             rangeZ = _mm_set1_ps(viewport_.MaxZ - viewport_.MinZ);
                const __m128 guardX = _mm_set1_ps(guardX_), guardY = _mm_set1_ps(guardY_);
                const __m128 lowX = _mm_set1_ps(-guardX_), lowY = _mm_set1_ps(-guardY_);
                // With clipping off, only the near plane's bit survives, so triangles and lines
                // are still cut there but nowhere else.
                const uint32_t codeMask = clipping_ ? ~0u : uint32_t(kNear);
                // Reads exactly 12 bytes, in two parts, because the buffer may end right after the
                // last vertex's position or normal.
                auto load3 = [](const uint8_t* at) {  // x y z 0
                    return _mm_movelh_ps(_mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(at))),
                                         _mm_load_ss(reinterpret_cast<const float*>(at + 8)));
                };
                auto select = [](__m128 mask, __m128 a, __m128 b) {
                    return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
                };
                auto dot = [](__m128 ax, __m128 ay, __m128 az, __m128 bx, __m128 by, __m128 bz) {
                    return _mm_add_ps(_mm_add_ps(_mm_mul_ps(ax, bx), _mm_mul_ps(ay, by)), _mm_mul_ps(az, bz));
                };
                const __m128 alpha = clamp01(_mm_set1_ps(sources[0].material[3]));
                // Takes whole groups only, and vi carries on into the loop below: a block of 10
                // vertices has 8 done here and 2 there.
                for (; vi + 4 <= last; vi += 4) {
                    const uint8_t* src[4] = {base + vi * stride, base + (vi + 1) * stride, base + (vi + 2) * stride,
                                             base + (vi + 3) * stride};
                    __m128 x = load3(src[0]), y = load3(src[1]), z = load3(src[2]), w = load3(src[3]);
                    // Turns four vertices of x y z 0 into one register per component. The fourth
                    // register ends up all zeros and is not used; the position's w counts as 1,
                    // which is why row 3 of the matrix is added below without a factor.
                    _MM_TRANSPOSE4_PS(x, y, z, w);
                    __m128 P[4];
                    for (int j = 0; j < 4; ++j)
                        P[j] = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(x, wvpLanes[0][j]), _mm_mul_ps(y, wvpLanes[1][j])),
                                                     _mm_mul_ps(z, wvpLanes[2][j])),
                                          wvpLanes[3][j]);
                    __m128 nx = load3(src[0] + L.normal), ny = load3(src[1] + L.normal),
                           nz = load3(src[2] + L.normal), nw = load3(src[3] + L.normal);
                    _MM_TRANSPOSE4_PS(nx, ny, nz, nw);
                    __m128 N[3];
                    for (int j = 0; j < 3; ++j)
                        N[j] = _mm_add_ps(_mm_add_ps(_mm_mul_ps(nx, nmLanes[0][j]), _mm_mul_ps(ny, nmLanes[1][j])),
                                          _mm_mul_ps(nz, nmLanes[2][j]));
                    if (normalize) {
                        const __m128 l = dot(N[0], N[1], N[2], N[0], N[1], N[2]);
                        // A normal of length 0 gives an infinite r; the select then keeps the
                        // original components, as Normalize3 does.
                        const __m128 longer = _mm_cmpgt_ps(l, zero), r = _mm_div_ps(one, _mm_sqrt_ps(l));
                        for (__m128& c : N) c = select(longer, _mm_mul_ps(c, r), c);
                    }
                    __m128 dif[3] = {zero, zero, zero};
                    for (size_t i = 0; i < lightCount; ++i) {
                        const __m128* l = lightLanes[i];
                        const __m128 ndotl = dot(N[0], N[1], N[2], l[0], l[1], l[2]);
                        // "Not less or equal" is also true for NaN, matching the scalar loops,
                        // which skip a light only when ndotl <= 0. A plain greater-than would
                        // treat NaN differently.
                        const __m128 facing = _mm_cmpnle_ps(ndotl, zero);
                        for (int c = 0; c < 3; ++c)
                            dif[c] = select(facing, _mm_add_ps(dif[c], _mm_mul_ps(ndotl, l[3 + c])), dif[c]);
                    }
                    __m128 lit[4];
                    for (int c = 0; c < 3; ++c) lit[c] = clamp01(_mm_add_ps(litBase[c], _mm_mul_ps(litScale[c], dif[c])));
                    lit[3] = alpha;
                    // Back from one register per component to one per vertex, so that lit[k] holds
                    // r, g, b, a of vertex k and can be stored in one go.
                    _MM_TRANSPOSE4_PS(lit[0], lit[1], lit[2], lit[3]);
                    // Clip codes and the viewport mapping.
                    const __m128 X = P[0], Y = P[1], Z = P[2], W = P[3];
                    // Each mask holds one bit per vertex. The comparisons match the negative side
                    // of PlaneDistance in the clipper: a point exactly on a plane gets no bit here
                    // and counts as inside there. The two must stay in step.
                    const int near = _mm_movemask_ps(_mm_cmplt_ps(Z, zero)), far = _mm_movemask_ps(_mm_cmpgt_ps(Z, W));
                    const int left = _mm_movemask_ps(_mm_cmplt_ps(X, _mm_mul_ps(lowX, W)));
                    const int right = _mm_movemask_ps(_mm_cmpgt_ps(X, _mm_mul_ps(guardX, W)));
                    const int bottom = _mm_movemask_ps(_mm_cmplt_ps(Y, _mm_mul_ps(lowY, W)));
                    const int top = _mm_movemask_ps(_mm_cmpgt_ps(Y, _mm_mul_ps(guardY, W)));
                    // Where W is 0 the division gives infinity, and the mask turns it into 0, so
                    // the screen position stays finite.
                    const __m128 rhw = _mm_and_ps(_mm_cmpneq_ps(W, zero), _mm_div_ps(one, W));
                    // For a viewport 640 wide at X 0, halfW and baseX are both 320: X 1 with W 2
                    // gives 0.5 * 320 + 320 = 480. Y is subtracted because clip space points up
                    // and the screen down.
                    __m128 screen[4] = {_mm_add_ps(baseX, _mm_mul_ps(_mm_mul_ps(X, rhw), halfW)),
                                        _mm_sub_ps(baseY, _mm_mul_ps(_mm_mul_ps(Y, rhw), halfH)),
                                        _mm_add_ps(minZ, _mm_mul_ps(_mm_mul_ps(Z, rhw), rangeZ)), rhw};
                    __m128 clip[4] = {X, Y, Z, W};
                    _MM_TRANSPOSE4_PS(screen[0], screen[1], screen[2], screen[3]);
                    _MM_TRANSPOSE4_PS(clip[0], clip[1], clip[2], clip[3]);
                    for (int k = 0; k < 4; ++k) {
                        sw::RasterVertex& v = outBase[vi + size_t(k)];
                        _mm_storeu_ps(&v.x, screen[k]);
                        _mm_storeu_ps(v.diffuse, lit[k]);
                        // Grouped draws have no specular colour in their layout, so specular is
                        // black and fog, otherwise taken from its alpha, is 1.
                        _mm_storeu_ps(v.specular, zero);
                        v.fog = 1.f;
                        if (pointSizeRead) v.pointSize = size;
                        coords(v, src[k]);
                        // This loop writes the clip position, screen position and codes itself,
                        // where the other two call Finish. A change to what Finish computes has to
                        // be repeated here.
                        _mm_storeu_ps(clipPos_[vi + size_t(k)].p, clip[k]);
                        const uint32_t code = uint32_t((near >> k) & 1) * kNear | uint32_t((far >> k) & 1) * kFar |
                                              uint32_t((left >> k) & 1) * kLeft | uint32_t((right >> k) & 1) * kRight |
                                              uint32_t((bottom >> k) & 1) * kBottom | uint32_t((top >> k) & 1) * kTop;
                        codes_[vi + size_t(k)] = code & codeMask;
                    }
                }
            }
            // Handles the rest of a group draw, or the whole block when the draw could not be
            // grouped.
            for (; vi < last; ++vi) {
                const uint8_t* src = base + vi * stride;
                sw::RasterVertex& v = outBase[vi];
                float p[3];
                std::memcpy(p, src, 12);
                __m128 pos = _mm_mul_ps(_mm_set1_ps(p[0]), p0);
                pos = _mm_add_ps(pos, _mm_mul_ps(_mm_set1_ps(p[1]), p1));
                pos = _mm_add_ps(pos, _mm_mul_ps(_mm_set1_ps(p[2]), p2));
                pos = _mm_add_ps(pos, p3);
                // A layout without colours reads as opaque white diffuse and black specular with
                // alpha 0, the same defaults as in the general loop.
                const __m128 vd = L.diffuse >= 0 ? color(src + L.diffuse) : one;
                const __m128 vs = L.specular >= 0 ? color(src + L.specular) : zero;
                if (lighting) {
                    // Without a normal the vector stays 0, each light's ndotl is 0, and only the
                    // emissive and ambient parts remain.
                    __m128 n = zero;
                    if (L.normal >= 0) {
                        float in[3];
                        std::memcpy(in, src + L.normal, 12);
                        n = _mm_mul_ps(_mm_set1_ps(in[0]), n0);
                        n = _mm_add_ps(n, _mm_mul_ps(_mm_set1_ps(in[1]), n1));
                        n = _mm_add_ps(n, _mm_mul_ps(_mm_set1_ps(in[2]), n2));
                        if (normalize) {
                            const __m128 l = dot3(n, n);
                            if (_mm_cvtss_f32(l) > 0) {
                                const __m128 r = _mm_div_ss(one, _mm_sqrt_ss(l));
                                n = _mm_mul_ps(n, _mm_shuffle_ps(r, r, 0));
                            }
                        }
                    }
                    auto pick = [&](int from, const __m128& m) { return from == 1 ? vd : from == 2 ? vs : m; };
                    const __m128 md = pick(mdFrom, material[0]), ma = pick(maFrom, material[1]),
                                 me = pick(meFrom, material[3]);
                    __m128 dif = zero;
                    for (const ActiveLight& a : activeLights_) {
                        const __m128 ndotl = dot3(n, _mm_setr_ps(a.direction[0], a.direction[1], a.direction[2], 0));
                        if (_mm_cvtss_f32(ndotl) <= 0) continue;
                        dif = _mm_add_ps(dif, _mm_mul_ps(_mm_shuffle_ps(ndotl, ndotl, 0),
                                                         _mm_setr_ps(a.diffuse.r, a.diffuse.g, a.diffuse.b, 0)));
                    }
                    const __m128 lit = clamp01(_mm_add_ps(_mm_add_ps(me, _mm_mul_ps(ma, amb)), _mm_mul_ps(md, dif)));
                    // Diffuse alpha is the material's; lit specular carries no alpha.
                    _mm_storeu_ps(v.diffuse, _mm_or_ps(_mm_andnot_ps(alphaLane, lit), _mm_and_ps(alphaLane, clamp01(md))));
                    _mm_storeu_ps(v.specular, _mm_andnot_ps(alphaLane, vs));
                } else {
                    _mm_storeu_ps(v.diffuse, vd);
                    _mm_storeu_ps(v.specular, vs);
                }
                // Taken from vs and not from v.specular, whose alpha the lit branch has just
                // cleared.
                v.fog = L.specular >= 0 ? _mm_cvtss_f32(_mm_shuffle_ps(vs, vs, 3)) : 1.f;
                if (pointSizeRead) v.pointSize = size;
                coords(v, src);
                float out[4];
                _mm_storeu_ps(out, pos);
                Finish(vi, out);
            }
        });
        // The general loop must not run after this: it would do every vertex a second time.
        return;
    }
#endif
    // Vertices are independent: ranges of them on the workers.
    ForVertexBlocks(draw, workers, [&](size_t first, size_t last) {
        for (size_t vi = first; vi < last; ++vi) {
            const uint8_t* src = base + vi * stride;
            sw::RasterVertex& v = out_[vi];
            float pos[4];
            float p[3];
            std::memcpy(p, src, 12);
            float cam[3] = {0, 0, 0};
            float n[3] = {0, 0, 0};
            // Position and rhw go on as given. No matrix is applied, and cam and n stay 0, so
            // generated coordinates are worked out from zeros.
            if (L.rhw) {
                float rhw;
                std::memcpy(&rhw, src + 12, 4);
                pos[0] = p[0];
                pos[1] = p[1];
                pos[2] = p[2];
                pos[3] = rhw;
            } else {
                for (int j = 0; j < 4; ++j)
                    pos[j] = p[0] * wvp.m[0][j] + p[1] * wvp.m[1][j] + p[2] * wvp.m[2][j] +
                             wvp.m[3][j];
                // The camera-space position uses the world-view matrix alone; the projected one
                // cannot serve for distances.
                if (needCam)
                    for (int j = 0; j < 3; ++j)
                        cam[j] = p[0] * wv.m[0][j] + p[1] * wv.m[1][j] + p[2] * wv.m[2][j] + wv.m[3][j];
                if (L.normal >= 0) {
                    float in[3];
                    std::memcpy(in, src + L.normal, 12);
                    for (int j = 0; j < 3; ++j)
                        n[j] = in[0] * nm.m[0][j] + in[1] * nm.m[1][j] + in[2] * nm.m[2][j];
                    if (normalize) Normalize3(n);
                }
            }
            float vd[4] = {1, 1, 1, 1}, vs[4] = {0, 0, 0, 0};
            bool hasDiffuse = L.diffuse >= 0, hasSpecular = L.specular >= 0;
            if (hasDiffuse) {
                D3DCOLOR c;
                std::memcpy(&c, src + L.diffuse, 4);
                ColorFromD3D(c, vd);
            }
            if (hasSpecular) {
                D3DCOLOR c;
                std::memcpy(&c, src + L.specular, 4);
                ColorFromD3D(c, vs);
            }
            if (lighting) {
                const float* md = sources[0].Pick(vd, vs);
                const float* ma = sources[1].Pick(vd, vs);
                const float* ms = sources[2].Pick(vd, vs);
                const float* me = sources[3].Pick(vd, vs);
                float amb[3] = {globalAmbient[0], globalAmbient[1], globalAmbient[2]};
                float dif[3] = {0, 0, 0}, spe[3] = {0, 0, 0};
                float eye[3] = {0, 0, -1};  // for highlights only
                // The camera sits at the origin of camera space, so the negated position points
                // from the vertex to the viewer. Otherwise the fixed (0, 0, -1) treats the viewer
                // as infinitely far away.
                if (localViewer && specularOn) {
                    eye[0] = -cam[0];
                    eye[1] = -cam[1];
                    eye[2] = -cam[2];
                    Normalize3(eye);
                }
                for (const ActiveLight& a : activeLights_) {
                    float l[3];
                    float atten = 1.f;
                    if (a.type == D3DLIGHT_DIRECTIONAL) {
                        l[0] = a.direction[0];
                        l[1] = a.direction[1];
                        l[2] = a.direction[2];
                    } else {
                        l[0] = a.position[0] - cam[0];
                        l[1] = a.position[1] - cam[1];
                        l[2] = a.position[2] - cam[2];
                        float d = std::sqrt(Dot3(l, l));
                        // A light out of range is skipped before its ambient is added, so it
                        // contributes nothing at all.
                        if (d > a.range) continue;
                        // A vertex exactly at the light keeps l at 0 and avoids the division; it
                        // gets no diffuse light.
                        if (d > 0) {
                            l[0] /= d;
                            l[1] /= d;
                            l[2] /= d;
                        }
                        float denom = a.att0 + a.att1 * d + a.att2 * d * d;
                        // With factors 1, 0 and 0.25 at distance 2, denom is 2 and the light
                        // counts half. A sum of 0 or less, as when no factor is set, means full
                        // strength.
                        atten = denom > 0 ? 1.f / denom : 1.f;
                        if (a.type == D3DLIGHT_SPOT) {
                            float rho = Dot3(l, a.direction);
                            // Outside the outer cone the spot adds nothing, not even ambient.
                            if (rho <= a.cosPhi) continue;
                            if (rho <= a.cosTheta) {
                                // The divisor is positive here, since rho lies above cosPhi and
                                // not above cosTheta. With cosPhi 0.5, cosTheta 0.9 and rho 0.7, t
                                // is 0.5; a falloff of 2 makes it 0.25. Inside the inner cone
                                // atten is left alone.
                                float t = (rho - a.cosPhi) / (a.cosTheta - a.cosPhi);
                                atten *= a.falloff == 1.f ? t : std::pow(t, a.falloff);
                            }
                        }
                    }
                    amb[0] += atten * a.ambient.r;
                    amb[1] += atten * a.ambient.g;
                    amb[2] += atten * a.ambient.b;
                    float ndotl = Dot3(n, l);
                    // Comes after the ambient sum, so a surface facing away still gets ambient
                    // light but neither diffuse nor a highlight.
                    if (ndotl <= 0) continue;
                    dif[0] += atten * ndotl * a.diffuse.r;
                    dif[1] += atten * ndotl * a.diffuse.g;
                    dif[2] += atten * ndotl * a.diffuse.b;
                    if (specularOn) {
                        // The half vector between light and viewer is compared with the normal,
                        // which avoids computing a reflection per light.
                        float h[3] = {l[0] + eye[0], l[1] + eye[1], l[2] + eye[2]};
                        Normalize3(h);
                        float ndoth = Dot3(n, h);
                        // Keeps a negative base away from pow, which would give NaN for a
                        // fractional power.
                        if (ndoth > 0) {
                            float s = atten * std::pow(ndoth, state.material.Power);
                            spe[0] += s * a.specular.r;
                            spe[1] += s * a.specular.g;
                            spe[2] += s * a.specular.b;
                        }
                    }
                }
                // Clamped once, after all lights are summed: contributions of 0.8 and 0.6 reach
                // 1.4 and end at 1. Clamping per light would change the result when the material
                // is darker than white.
                for (int j = 0; j < 3; ++j) {
                    v.diffuse[j] = Clamp01(me[j] + ma[j] * amb[j] + md[j] * dif[j]);
                    // Without highlights the vertex's own specular colour passes on.
                    v.specular[j] = specularOn ? Clamp01(ms[j] * spe[j]) : vs[j];
                }
                // Lights do not affect alpha: it comes from the chosen diffuse source, which may
                // be the vertex's own colour.
                v.diffuse[3] = Clamp01(md[3]);
                v.specular[3] = 0.f;  // lit specular carries no alpha
            } else {
                std::memcpy(v.diffuse, vd, 16);
                std::memcpy(v.specular, vs, 16);
            }
            // With no fog mode, the specular colour's alpha is the fog factor.
            v.fog = hasSpecular ? vs[3] : 1.f;
            if (vertexFog) {
                // Eye distance or the absolute eye depth; equal start and end fog fully.
                float d = rangeFog ? std::sqrt(Dot3(cam, cam)) : std::fabs(cam[2]);
                float f = 1.f;
                switch (fogVertexMode) {
                // The result is the share of the unfogged colour. With start 10 and end 30, a
                // depth of 15 gives 15 / 20 = 0.75. Nearer than the start it exceeds 1 and beyond
                // the end it is negative, so the clamp below is needed.
                case D3DFOG_LINEAR: f = fogEnd != fogStart ? (fogEnd - d) / (fogEnd - fogStart) : 0.f; break;
                case D3DFOG_EXP: f = std::exp(-fogDensity * d); break;
                case D3DFOG_EXP2: f = std::exp(-(fogDensity * d) * (fogDensity * d)); break;
                }
                v.fog = Clamp01(f);
            }
            // Point size
            float size = pointSize;
            // A size in the vertex replaces the render state's, and is scaled and clamped in the
            // same way.
            if (L.psize >= 0) std::memcpy(&size, src + L.psize, 4);
            if (pointScale && !L.rhw) {
                float d = std::sqrt(Dot3(cam, cam));
                float q = psA + psB * d + psC * d * d;
                // With A and B 0, C 1, size 1 and a viewport 480 high, a point at distance 10
                // becomes 480 * sqrt(1/100) = 48 pixels. When q is not positive the size stays
                // unscaled, avoiding a division by 0 or the root of a negative number.
                size = q > 0 ? state.viewport.Height * size * std::sqrt(1.f / q) : size;
            }
            size = std::min(std::max(size, psMin), psMax);  // D3DRS_POINTSIZE included
            if (draw.pointSizeRead) v.pointSize = size;
            // Texture coordinates per stage; stages reading a set the layout lacks, untransformed, read 0.
            for (int k = 0; k < clearedCount; ++k) std::memset(v.tex[cleared[k]], 0, sizeof(v.tex[0]));
            for (int k = 0; k < liveCount; ++k) {
                const int i = live[k];
                const StageSource& s = stages[i];
                float in[4] = {0, 0, 0, 0};
                int dim = 2;
                switch (s.mode) {
                case D3DTSS_TCI_PASSTHRU:
                    if (s.set < L.texCount) {
                        dim = L.texDim[s.set];
                        std::memcpy(in, src + L.tex[s.set], (size_t)dim * 4);
                    }
                    break;
                case D3DTSS_TCI_CAMERASPACENORMAL:  // normalised only under NORMALIZENORMALS
                    dim = 3;
                    in[0] = n[0];
                    in[1] = n[1];
                    in[2] = n[2];
                    break;
                case D3DTSS_TCI_CAMERASPACEPOSITION:
                    dim = 3;
                    in[0] = cam[0];
                    in[1] = cam[1];
                    in[2] = cam[2];
                    break;
                case D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR: {
                    dim = 3;
                    float e[3] = {0, 0, -1};
                    if (localViewer) {
                        e[0] = -cam[0];
                        e[1] = -cam[1];
                        e[2] = -cam[2];
                        Normalize3(e);
                    }
                    // A normalised copy, so that a later stage reading the camera-space normal
                    // still gets n as it was.
                    float nn[3] = {n[0], n[1], n[2]};
                    Normalize3(nn);
                    float en = Dot3(e, nn);
                    // Mirrors the eye vector about the normal. For a surface facing the viewer, e
                    // and nn are both (0, 0, -1), en is 1, and the result is (0, 0, -1), straight
                    // back to the viewer.
                    for (int j = 0; j < 3; ++j) in[j] = 2.f * en * nn[j] - e[j];
                    break;
                }
                default:
                    break;
                }
                float* out = v.tex[i];
                if (s.transform) {
                    // The vector carries a 1 after its last component, so 2D coordinates take
                    // their translation from the matrix's third row.
                    if (dim < 4) in[dim] = 1.f;
                    const float(*m)[4] = s.matrix->m;
                    // All four components are written whatever the stage's count; the number in
                    // use is reported through texCoordCount.
                    for (int j = 0; j < 4; ++j)
                        out[j] = in[0] * m[0][j] + in[1] * m[1][j] + in[2] * m[2][j] + in[3] * m[3][j];
                } else {
                    std::memcpy(out, in, 16);
                }
            }
            Finish(vi, pos);
        }
    });
}

}  // namespace tessark::d3d8
