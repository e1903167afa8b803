// The fixed-function vertex stage: FVF decoding, transform, lighting, texture coordinate
// generation and transforms, vertex fog, clipping in homogeneous space, viewport mapping, and
// the expansion of strips and fans into lists for the rasteriser.
#include <cmath>

#include "src/device.h"

namespace tessark::d3d8 {

namespace {

enum : uint32_t {
    kNear = 1,
    kFar = 2,
    kLeft = 4,
    kRight = 8,
    kBottom = 16,
    kTop = 32,
};

float DW2F(DWORD d) {
    float f;
    std::memcpy(&f, &d, 4);
    return f;
}

Mat4 Mul(const Mat4& a, const Mat4& b) {
    Mat4 r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] +
                        a.m[i][3] * b.m[3][j];
    return r;
}

Mat4 FromD3D(const D3DMATRIX& d) {
    Mat4 r;
    std::memcpy(r.m, d.m, sizeof(r.m));
    return r;
}

// Normals go through the inverse transpose of the upper 3x3 (stored so that n' = n * M).
Mat4 NormalMatrix(const Mat4& a) {
    const float(*m)[4] = a.m;
    float c00 = m[1][1] * m[2][2] - m[1][2] * m[2][1];
    float c01 = m[1][2] * m[2][0] - m[1][0] * m[2][2];
    float c02 = m[1][0] * m[2][1] - m[1][1] * m[2][0];
    float det = m[0][0] * c00 + m[0][1] * c01 + m[0][2] * c02;
    Mat4 r = {};
    if (std::fabs(det) < 1e-20f) {
        r = a;
        return r;
    }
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

inline void ColorFromD3D(D3DCOLOR c, float* out) {
    out[0] = ((c >> 16) & 0xFF) / 255.f;
    out[1] = ((c >> 8) & 0xFF) / 255.f;
    out[2] = (c & 0xFF) / 255.f;
    out[3] = ((c >> 24) & 0xFF) / 255.f;
}

inline float Clamp01(float v) { return v < 0.f ? 0.f : (v > 1.f ? 1.f : v); }

UINT VertexCountFor(D3DPRIMITIVETYPE type, UINT primitives) {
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

}  // namespace

bool Device::DecodeFvf(DWORD fvf, Layout* L) const {
    *L = Layout();
    if (fvf & (D3DFVF_RESERVED0 | D3DFVF_RESERVED2 | D3DFVF_LASTBETA_UBYTE4)) return false;
    UINT offset = 0;
    switch (fvf & D3DFVF_POSITION_MASK) {
    case D3DFVF_XYZ: offset = 12; break;
    case D3DFVF_XYZRHW: offset = 16; L->rhw = true; break;
    default: return false;  // no position, or blend weights (not supported)
    }
    if (fvf & D3DFVF_NORMAL) {
        if (L->rhw) return false;
        L->normal = (int)offset;
        offset += 12;
    }
    if (fvf & D3DFVF_PSIZE) {
        L->psize = (int)offset;
        offset += 4;
    }
    if (fvf & D3DFVF_DIFFUSE) {
        L->diffuse = (int)offset;
        offset += 4;
    }
    if (fvf & D3DFVF_SPECULAR) {
        L->specular = (int)offset;
        offset += 4;
    }
    int count = (int)((fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT);
    if (count > 8) return false;
    L->texCount = count;
    static const int kDims[4] = {2, 3, 4, 1};
    for (int i = 0; i < count; ++i) {
        L->tex[i] = (int)offset;
        L->texDim[i] = kDims[(fvf >> (16 + i * 2)) & 3];
        offset += (UINT)L->texDim[i] * 4;
    }
    L->size = offset;
    return true;
}

void Device::UpdateTransforms() {
    if (!transformsDirty_) return;
    worldView_ = Mul(FromD3D(world_), FromD3D(view_));
    worldViewProj_ = Mul(worldView_, FromD3D(projection_));
    normalMatrix_ = NormalMatrix(worldView_);
    transformsDirty_ = false;
}

void Device::PrepareLights() {
    activeLights_.clear();
    if (!renderState_[D3DRS_LIGHTING]) return;
    Mat4 v = FromD3D(view_);
    for (const auto& [index, slot] : lights_) {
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
            a.position[j] = p[0] * v.m[0][j] + p[1] * v.m[1][j] + p[2] * v.m[2][j] + v.m[3][j];
            a.direction[j] = -(d[0] * v.m[0][j] + d[1] * v.m[1][j] + d[2] * v.m[2][j]);
        }
        Normalize3(a.direction);
        a.range = l.Range;
        a.att0 = l.Attenuation0;
        a.att1 = l.Attenuation1;
        a.att2 = l.Attenuation2;
        a.cosTheta = std::cos(l.Theta * 0.5f);
        a.cosPhi = std::cos(l.Phi * 0.5f);
        a.falloff = l.Falloff;
        activeLights_.push_back(a);
    }
}

void Device::ProcessVertices(const uint8_t* base, UINT stride, UINT count) {
    processed_.resize(count);
    const Layout& L = layout_;
    const DWORD* rs = renderState_;
    const bool lighting = rs[D3DRS_LIGHTING] && !L.rhw;
    const bool colorVertex = rs[D3DRS_COLORVERTEX] != 0;
    const bool normalize = rs[D3DRS_NORMALIZENORMALS] != 0;
    const bool localViewer = rs[D3DRS_LOCALVIEWER] != 0;
    const bool specularOn = rs[D3DRS_SPECULARENABLE] != 0;
    const DWORD fogVertexMode = rs[D3DRS_FOGVERTEXMODE];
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
        const D3DMATRIX* matrix;
    } stages[8];
    for (int i = 0; i < 8; ++i) {
        DWORD tci = stageState_[i][D3DTSS_TEXCOORDINDEX];
        DWORD ttf = stageState_[i][D3DTSS_TEXTURETRANSFORMFLAGS];
        StageSource& s = stages[i];
        s.mode = tci & 0xFFFF0000u;
        s.set = (int)(tci & 0xFFFF);
        s.count = (int)(ttf & 0xFF);
        s.transform = s.count >= 1 && s.count <= 4;
        s.matrix = &textureTransform_[i];
        int dim = 2;
        if (s.mode == D3DTSS_TCI_PASSTHRU) {
            if (s.set < L.texCount) dim = L.texDim[s.set];
        } else {
            dim = 3;
        }
        pixel_.texCoordCount[i] = s.transform ? s.count : dim;
    }

    for (UINT vi = 0; vi < count; ++vi) {
        const uint8_t* src = base + (size_t)vi * stride;
        ClipVertex& cv = processed_[vi];
        sw::RasterVertex& v = cv.v;
        v.x = v.y = v.z = v.rhw = 0;  // screen position comes with viewport mapping
        float p[3];
        std::memcpy(p, src, 12);
        float cam[3] = {0, 0, 0};
        float n[3] = {0, 0, 0};
        if (L.rhw) {
            float rhw;
            std::memcpy(&rhw, src + 12, 4);
            cv.pos[0] = p[0];
            cv.pos[1] = p[1];
            cv.pos[2] = p[2];
            cv.pos[3] = rhw;
            cv.code = 0;
        } else {
            for (int j = 0; j < 4; ++j)
                cv.pos[j] = p[0] * wvp.m[0][j] + p[1] * wvp.m[1][j] + p[2] * wvp.m[2][j] +
                            wvp.m[3][j];
            for (int j = 0; j < 3; ++j)
                cam[j] = p[0] * wv.m[0][j] + p[1] * wv.m[1][j] + p[2] * wv.m[2][j] + wv.m[3][j];
            cv.code = ClipCode(cv.pos);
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
            auto source = [&](DWORD state, const D3DCOLORVALUE& material, float* out) {
                DWORD s = colorVertex ? rs[state] : D3DMCS_MATERIAL;
                if (s == D3DMCS_COLOR1 && hasDiffuse) {
                    std::memcpy(out, vd, 16);
                } else if (s == D3DMCS_COLOR2 && hasSpecular) {
                    std::memcpy(out, vs, 16);
                } else {
                    out[0] = material.r;
                    out[1] = material.g;
                    out[2] = material.b;
                    out[3] = material.a;
                }
            };
            float md[4], ma[4], ms[4], me[4];
            source(D3DRS_DIFFUSEMATERIALSOURCE, material_.Diffuse, md);
            source(D3DRS_AMBIENTMATERIALSOURCE, material_.Ambient, ma);
            source(D3DRS_SPECULARMATERIALSOURCE, material_.Specular, ms);
            source(D3DRS_EMISSIVEMATERIALSOURCE, material_.Emissive, me);
            float amb[3] = {globalAmbient[0], globalAmbient[1], globalAmbient[2]};
            float dif[3] = {0, 0, 0}, spe[3] = {0, 0, 0};
            float eye[3] = {0, 0, -1};
            if (localViewer) {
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
                    if (d > a.range) continue;
                    if (d > 0) {
                        l[0] /= d;
                        l[1] /= d;
                        l[2] /= d;
                    }
                    float denom = a.att0 + a.att1 * d + a.att2 * d * d;
                    atten = denom > 0 ? 1.f / denom : 1.f;
                    if (a.type == D3DLIGHT_SPOT) {
                        float rho = Dot3(l, a.direction);
                        if (rho <= a.cosPhi) continue;
                        if (rho <= a.cosTheta) {
                            float t = (rho - a.cosPhi) / (a.cosTheta - a.cosPhi);
                            atten *= a.falloff == 1.f ? t : std::pow(t, a.falloff);
                        }
                    }
                }
                amb[0] += atten * a.ambient.r;
                amb[1] += atten * a.ambient.g;
                amb[2] += atten * a.ambient.b;
                float ndotl = Dot3(n, l);
                if (ndotl <= 0) continue;
                dif[0] += atten * ndotl * a.diffuse.r;
                dif[1] += atten * ndotl * a.diffuse.g;
                dif[2] += atten * ndotl * a.diffuse.b;
                if (specularOn) {
                    float h[3] = {l[0] + eye[0], l[1] + eye[1], l[2] + eye[2]};
                    Normalize3(h);
                    float ndoth = Dot3(n, h);
                    if (ndoth > 0) {
                        float s = atten * std::pow(ndoth, material_.Power);
                        spe[0] += s * a.specular.r;
                        spe[1] += s * a.specular.g;
                        spe[2] += s * a.specular.b;
                    }
                }
            }
            for (int j = 0; j < 3; ++j) {
                v.diffuse[j] = Clamp01(me[j] + ma[j] * amb[j] + md[j] * dif[j]);
                v.specular[j] = Clamp01(ms[j] * spe[j]);
            }
            v.diffuse[3] = Clamp01(md[3]);
            v.specular[3] = 1.f;
        } else {
            std::memcpy(v.diffuse, vd, 16);
            std::memcpy(v.specular, vs, 12);
            v.specular[3] = hasSpecular && L.rhw ? vs[3] : 1.f;
        }
        if (vertexFog) {
            float d = rangeFog ? std::sqrt(Dot3(cam, cam)) : cam[2];
            float f = 1.f;
            switch (fogVertexMode) {
            case D3DFOG_LINEAR:
                f = fogEnd != fogStart ? (fogEnd - d) / (fogEnd - fogStart) : (d < fogEnd ? 1.f : 0.f);
                break;
            case D3DFOG_EXP: f = std::exp(-fogDensity * d); break;
            case D3DFOG_EXP2: f = std::exp(-(fogDensity * d) * (fogDensity * d)); break;
            }
            v.specular[3] = Clamp01(f);
        }
        // Point size
        float size = pointSize;
        if (L.psize >= 0) std::memcpy(&size, src + L.psize, 4);
        if (pointScale && !L.rhw) {
            float d = std::sqrt(Dot3(cam, cam));
            float q = psA + psB * d + psC * d * d;
            size = q > 0 ? viewport_.Height * size * std::sqrt(1.f / q) : size;
        }
        if (pointScale || L.psize >= 0) size = std::min(std::max(size, psMin), psMax);
        v.pointSize = size;
        // Texture coordinates per stage
        for (int i = 0; i < 8; ++i) {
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
            case D3DTSS_TCI_CAMERASPACENORMAL:
                dim = 3;
                in[0] = n[0];
                in[1] = n[1];
                in[2] = n[2];
                Normalize3(in);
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
                float nn[3] = {n[0], n[1], n[2]};
                Normalize3(nn);
                float en = Dot3(e, nn);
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
                for (int j = 0; j < 4; ++j)
                    out[j] = in[0] * m[0][j] + in[1] * m[1][j] + in[2] * m[2][j] + in[3] * m[3][j];
            } else {
                std::memcpy(out, in, 16);
            }
        }
    }
}

bool Device::PrepareProgramStreams(const VertexProgram& p, UINT stride0, UINT count) {
    for (int s = 0; s < 16; ++s) {
        if (!(p.streams & (1u << s))) continue;
        if (s == 0) {
            if (stride0 < p.streamSize[0]) return false;
            continue;
        }
        // Draws from user memory carry stream 0 only.
        VertexBuffer* vb = stream_[s];
        UINT stride = streamStride_[s];
        if (drawUser_ || !vb || (p.streamSize[s] && stride < p.streamSize[s])) return false;
        if (((uint64_t)drawFirst_ + count) * stride > vb->Length()) return false;
    }
    return true;
}

void Device::ProcessProgram(const VertexProgram& p, const uint8_t* base0, UINT stride0,
                            UINT count) {
    processed_.resize(count);
    std::memcpy(runConstants_, vsConstants_, sizeof(runConstants_));
    for (const VertexProgram::Constant& c : p.defs) runConstants_[c.reg] = c.value;
    const uint8_t* base[16] = {};
    UINT strides[16] = {};
    base[0] = base0;
    strides[0] = stride0;
    for (int s = 1; s < 16; ++s) {
        if (!(p.streams & (1u << s))) continue;
        strides[s] = streamStride_[s];
        base[s] = stream_[s]->Bytes() + (size_t)drawFirst_ * strides[s];
    }
    const DWORD* rs = renderState_;
    const float pointSize = DW2F(rs[D3DRS_POINTSIZE]);
    const float psMin = DW2F(rs[D3DRS_POINTSIZE_MIN]), psMax = DW2F(rs[D3DRS_POINTSIZE_MAX]);
    // NaN reads as 0.
    auto sat = [](float x) { return x > 0.f ? (x < 1.f ? x : 1.f) : 0.f; };
    VertexRegisters r;
    for (UINT vi = 0; vi < count; ++vi) {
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

        ClipVertex& cv = processed_[vi];
        std::memcpy(cv.pos, r.pos.v, 16);
        cv.code = ClipCode(cv.pos);
        sw::RasterVertex& v = cv.v;
        v.x = v.y = v.z = v.rhw = 0;
        for (int j = 0; j < 4; ++j) {
            v.diffuse[j] = sat(r.color[0].v[j]);
            v.specular[j] = sat(r.color[1].v[j]);
        }
        v.specular[3] = p.writesFog ? sat(r.fog.v[0]) : 1.f;
        std::memcpy(v.tex, r.tex, sizeof(v.tex));
        float size = r.pts.v[0];
        if (p.writesPointSize) size = std::min(std::max(size, psMin), psMax);
        v.pointSize = size > 0.f ? size : 0.f;
    }
    // The stages take their coordinate counts from D3DTSS_TEXTURETRANSFORMFLAGS.
    for (int& c : pixel_.texCoordCount) c = 0;
}

uint32_t Device::ClipCode(const float* p) const {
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

uint32_t Device::MapVertex(const ClipVertex& cv) {
    sw::RasterVertex v = cv.v;
    if (layout_.rhw) {
        v.x = cv.pos[0];
        v.y = cv.pos[1];
        v.z = cv.pos[2];
        v.rhw = cv.pos[3];
    } else {
        float w = cv.pos[3];
        float rhw = w != 0 ? 1.f / w : 0.f;
        float hw = viewport_.Width * 0.5f, hh = viewport_.Height * 0.5f;
        v.x = viewport_.X + hw + cv.pos[0] * rhw * hw;
        v.y = viewport_.Y + hh - cv.pos[1] * rhw * hh;
        v.z = viewport_.MinZ + cv.pos[2] * rhw * (viewport_.MaxZ - viewport_.MinZ);
        v.rhw = rhw;
    }
    out_.push_back(v);
    return (uint32_t)(out_.size() - 1);
}

namespace {

float PlaneDistance(uint32_t plane, const float* p, float gx, float gy) {
    switch (plane) {
    case kNear: return p[2];
    case kFar: return p[3] - p[2];
    case kLeft: return p[0] + gx * p[3];
    case kRight: return gx * p[3] - p[0];
    case kBottom: return p[1] + gy * p[3];
    default: return gy * p[3] - p[1];
    }
}

void Lerp(const ClipVertex& a, const ClipVertex& b, float t, ClipVertex* out) {
    for (int j = 0; j < 4; ++j) out->pos[j] = a.pos[j] + (b.pos[j] - a.pos[j]) * t;
    const float* fa = reinterpret_cast<const float*>(&a.v);
    const float* fb = reinterpret_cast<const float*>(&b.v);
    float* fo = reinterpret_cast<float*>(&out->v);
    constexpr size_t n = sizeof(sw::RasterVertex) / sizeof(float);
    for (size_t j = 0; j < n; ++j) fo[j] = fa[j] + (fb[j] - fa[j]) * t;
    out->code = 0;
}

}  // namespace

static_assert(sizeof(sw::RasterVertex) % sizeof(float) == 0, "RasterVertex holds floats only");

// Clips the polygon in clipA_ against every plane in `code` and emits it as a fan.
void Device::ClipPolygon(uint32_t code) {
    for (uint32_t plane = 1; plane <= kTop; plane <<= 1) {
        if (!(code & plane)) continue;
        clipB_.clear();
        size_t n = clipA_.size();
        for (size_t i = 0; i < n; ++i) {
            const ClipVertex& a = clipA_[i];
            const ClipVertex& b = clipA_[(i + 1) % n];
            float da = PlaneDistance(plane, a.pos, guardX_, guardY_);
            float db = PlaneDistance(plane, b.pos, guardX_, guardY_);
            if (da >= 0) clipB_.push_back(a);
            if ((da >= 0) != (db >= 0)) {
                ClipVertex c;
                Lerp(a, b, da / (da - db), &c);
                clipB_.push_back(c);
            }
        }
        clipA_.swap(clipB_);
        if (clipA_.size() < 3) return;
    }
    uint32_t first = MapVertex(clipA_[0]);
    uint32_t prev = MapVertex(clipA_[1]);
    for (size_t i = 2; i < clipA_.size(); ++i) {
        uint32_t cur = MapVertex(clipA_[i]);
        outIndices_.push_back(first);
        outIndices_.push_back(prev);
        outIndices_.push_back(cur);
        ++outPrimitives_;
        prev = cur;
    }
}

void Device::EmitTriangle(uint32_t a, uint32_t b, uint32_t c) {
    uint32_t ca = processed_[a].code, cb = processed_[b].code, cc = processed_[c].code;
    if ((ca | cb | cc) == 0) {
        outIndices_.push_back(a);
        outIndices_.push_back(b);
        outIndices_.push_back(c);
        ++outPrimitives_;
        return;
    }
    if (ca & cb & cc) return;
    clipA_.clear();
    clipA_.push_back(processed_[a]);
    clipA_.push_back(processed_[b]);
    clipA_.push_back(processed_[c]);
    ClipPolygon(ca | cb | cc);
}

void Device::EmitLine(uint32_t a, uint32_t b) {
    uint32_t ca = processed_[a].code, cb = processed_[b].code;
    if ((ca | cb) == 0) {
        outIndices_.push_back(a);
        outIndices_.push_back(b);
        ++outPrimitives_;
        return;
    }
    if (ca & cb) return;
    float t0 = 0, t1 = 1;
    const float* pa = processed_[a].pos;
    const float* pb = processed_[b].pos;
    for (uint32_t plane = 1; plane <= kTop; plane <<= 1) {
        if (!((ca | cb) & plane)) continue;
        float da = PlaneDistance(plane, pa, guardX_, guardY_);
        float db = PlaneDistance(plane, pb, guardX_, guardY_);
        if (da < 0 && db < 0) return;
        float t = da / (da - db);
        if (da < 0) t0 = std::max(t0, t);
        else if (db < 0) t1 = std::min(t1, t);
    }
    if (t0 >= t1) return;
    ClipVertex va, vb;
    Lerp(processed_[a], processed_[b], t0, &va);
    Lerp(processed_[a], processed_[b], t1, &vb);
    outIndices_.push_back(MapVertex(va));
    outIndices_.push_back(MapVertex(vb));
    ++outPrimitives_;
}

void Device::EmitPoint(uint32_t a) {
    if (processed_[a].code) return;
    outIndices_.push_back(a);
    ++outPrimitives_;
}

void Device::BuildPixelState() {
    std::memcpy(pixel_.renderState, renderState_, sizeof(renderState_));
    std::memcpy(pixel_.stageState, stageState_, sizeof(stageState_));
    for (int i = 0; i < 8; ++i) {
        Texture* t = textures_[i] ? AsTexture(textures_[i]) : nullptr;
        pixel_.texture[i] = t ? &t->Data() : nullptr;
    }
    pixel_.target = renderTarget_ ? renderTarget_->Data() : sw::SurfaceData();
    pixel_.depth = depthStencil_ ? depthStencil_->Data() : sw::SurfaceData();
    pixel_.viewportX = (int)viewport_.X;
    pixel_.viewportY = (int)viewport_.Y;
    pixel_.viewportWidth = (int)viewport_.Width;
    pixel_.viewportHeight = (int)viewport_.Height;
    // Table fog reads eye depth (w) unless the projection is affine.
    const D3DMATRIX& p = projection_;
    pixel_.tableFogUsesW = !(p._14 == 0 && p._24 == 0 && p._34 == 0 && p._44 == 1);
    pixel_.program = nullptr;
    if (pixelShader_) {
        auto it = pixelPrograms_.find(pixelShader_);
        if (it != pixelPrograms_.end()) {
            const sw::PixelProgram& prog = *it->second;
            pixel_.program = &prog;
            std::memcpy(pixel_.programConstants, psConstants_, sizeof(psConstants_));
            for (const sw::PixelProgram::Constant& c : prog.defs)
                std::memcpy(pixel_.programConstants[c.reg], c.v, 16);
        }
    }
}

HRESULT Device::Draw(D3DPRIMITIVETYPE type, UINT primitiveCount, const uint8_t* vertices,
                     UINT stride, UINT vertexCount, const void* indices, bool index32,
                     UINT indexBias) {
    UINT needed = VertexCountFor(type, primitiveCount);
    if (needed == 0 || primitiveCount > caps_.MaxPrimitiveCount) return D3DERR_INVALIDCALL;
    const VertexProgram* program = nullptr;
    if (vertexShader_ & 1) {
        program = FindVertexProgram(vertexShader_);
        if (!program) return D3DERR_INVALIDCALL;
        if (!program->hasFunction) {
            if (!DecodeFvf(program->fvf, &layout_) || stride < layout_.size)
                return D3DERR_INVALIDCALL;
            program = nullptr;
        } else {
            layout_ = Layout();
            if (!PrepareProgramStreams(*program, stride, vertexCount)) return D3DERR_INVALIDCALL;
        }
    } else if (!DecodeFvf(vertexShader_, &layout_) || stride < layout_.size) {
        return D3DERR_INVALIDCALL;
    }
    // Check every index before anything is read through it.
    if (indices) {
        for (UINT i = 0; i < needed; ++i) {
            uint32_t idx = index32 ? static_cast<const uint32_t*>(indices)[i]
                                   : static_cast<const uint16_t*>(indices)[i];
            if (idx < indexBias || idx - indexBias >= vertexCount || idx > caps_.MaxVertexIndex)
                return D3DERR_INVALIDCALL;
        }
    } else if (needed > vertexCount) {
        return D3DERR_INVALIDCALL;
    }
    if (Lost() || !renderTarget_) return D3D_OK;

    UpdateTransforms();
    PrepareLights();
    float hw = std::max(1.f, viewport_.Width * 0.5f), hh = std::max(1.f, viewport_.Height * 0.5f);
    bool clipping = renderState_[D3DRS_CLIPPING] != 0;
    guardX_ = clipping ? std::max(1.f, 4096.f / hw) : 1e30f;
    guardY_ = clipping ? std::max(1.f, 4096.f / hh) : 1e30f;
    if (program) ProcessProgram(*program, vertices, stride, vertexCount);
    else ProcessVertices(vertices, stride, vertexCount);
    if (!clipping)
        for (ClipVertex& cv : processed_) cv.code &= kNear;  // never draw behind the eye

    out_.clear();
    outIndices_.clear();
    outPrimitives_ = 0;
    for (const ClipVertex& cv : processed_) MapVertex(cv);

    auto index = [&](UINT i) -> uint32_t {
        if (!indices) return i;
        uint32_t idx = index32 ? static_cast<const uint32_t*>(indices)[i]
                               : static_cast<const uint16_t*>(indices)[i];
        return idx - indexBias;
    };
    sw::Primitive prim = sw::Primitive::Triangles;
    switch (type) {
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
        for (UINT i = 0; i < primitiveCount; ++i)
            EmitTriangle(index(3 * i), index(3 * i + 1), index(3 * i + 2));
        break;
    case D3DPT_TRIANGLESTRIP:
        // Odd triangles of a strip swap their first two vertices to keep the winding.
        for (UINT i = 0; i < primitiveCount; ++i) {
            if (i & 1) EmitTriangle(index(i + 1), index(i), index(i + 2));
            else EmitTriangle(index(i), index(i + 1), index(i + 2));
        }
        break;
    case D3DPT_TRIANGLEFAN:
        for (UINT i = 0; i < primitiveCount; ++i)
            EmitTriangle(index(0), index(i + 1), index(i + 2));
        break;
    default:
        return D3DERR_INVALIDCALL;
    }
    if (outPrimitives_ == 0) return D3D_OK;
    BuildPixelState();
    if (drawHook)
        drawHook(drawHookUser, prim, out_.data(), out_.size(), outIndices_.data(), outPrimitives_);
    RasterDraw(raster_, pixel_, prim, out_.data(), out_.size(), outIndices_.data(),
               outPrimitives_);
    return D3D_OK;
}

// ---------------------------------------------------------------- the four draw calls

HRESULT Device::DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) {
    D3D_TRACE("DrawPrimitive(%u, %u, %u)", (unsigned)type, startVertex, primitiveCount);
    if (!inScene_) return D3DERR_INVALIDCALL;
    VertexBuffer* vb = stream_[0];
    UINT stride = streamStride_[0];
    UINT needed = VertexCountFor(type, primitiveCount);
    if (!vb || stride == 0 || needed == 0) return D3DERR_INVALIDCALL;
    if ((uint64_t)(startVertex + (uint64_t)needed) * stride > vb->Length())
        return D3DERR_INVALIDCALL;
    drawFirst_ = startVertex;
    drawUser_ = false;
    return Draw(type, primitiveCount, vb->Bytes() + (size_t)startVertex * stride, stride, needed,
                nullptr, false, 0);
}

HRESULT Device::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, UINT minIndex, UINT numVertices,
                                     UINT startIndex, UINT primitiveCount) {
    D3D_TRACE("DrawIndexedPrimitive(%u, %u, %u, %u, %u)", (unsigned)type, minIndex, numVertices,
              startIndex, primitiveCount);
    if (!inScene_) return D3DERR_INVALIDCALL;
    VertexBuffer* vb = stream_[0];
    UINT stride = streamStride_[0];
    UINT needed = VertexCountFor(type, primitiveCount);
    if (!vb || !indices_ || stride == 0 || needed == 0 || numVertices == 0)
        return D3DERR_INVALIDCALL;
    bool index32 = indices_->IndexFormat() == D3DFMT_INDEX32;
    UINT isz = index32 ? 4 : 2;
    if (((uint64_t)startIndex + needed) * isz > indices_->Length()) return D3DERR_INVALIDCALL;
    uint64_t first = (uint64_t)baseVertexIndex_ + minIndex;
    if ((first + numVertices) * stride > vb->Length()) return D3DERR_INVALIDCALL;
    drawFirst_ = (UINT)first;
    drawUser_ = false;
    return Draw(type, primitiveCount, vb->Bytes() + first * stride, stride, numVertices,
                indices_->Bytes() + (size_t)startIndex * isz, index32, minIndex);
}

HRESULT Device::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* data,
                                UINT stride) {
    D3D_TRACE("DrawPrimitiveUP(%u, %u, %u)", (unsigned)type, primitiveCount, stride);
    if (!inScene_ || !data || stride == 0) return D3DERR_INVALIDCALL;
    UINT needed = VertexCountFor(type, primitiveCount);
    if (needed == 0) return D3DERR_INVALIDCALL;
    drawFirst_ = 0;
    drawUser_ = true;
    HRESULT hr = Draw(type, primitiveCount, static_cast<const uint8_t*>(data), stride, needed,
                      nullptr, false, 0);
    // Drawing from user memory leaves stream 0 unset.
    SetStreamSource(0, nullptr, 0);
    return hr;
}

HRESULT Device::DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minVertexIndex,
                                       UINT numVertexIndices, UINT primitiveCount,
                                       const void* indexData, D3DFORMAT indexFormat,
                                       const void* vertexData, UINT stride) {
    D3D_TRACE("DrawIndexedPrimitiveUP(%u, %u, %u, %u)", (unsigned)type, minVertexIndex,
              numVertexIndices, primitiveCount);
    if (!inScene_ || !indexData || !vertexData || stride == 0 || numVertexIndices == 0 ||
        (indexFormat != D3DFMT_INDEX16 && indexFormat != D3DFMT_INDEX32))
        return D3DERR_INVALIDCALL;
    drawFirst_ = 0;
    drawUser_ = true;
    HRESULT hr = Draw(type, primitiveCount,
                      static_cast<const uint8_t*>(vertexData) + (size_t)minVertexIndex * stride,
                      stride, numVertexIndices, indexData, indexFormat == D3DFMT_INDEX32,
                      minVertexIndex);
    SetStreamSource(0, nullptr, 0);
    SetIndices(nullptr, 0);
    return hr;
}

}  // namespace tessark::d3d8
