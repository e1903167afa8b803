// Texture sampling: texel fetch by format, addressing modes, point and bilinear filtering with
// 8-bit weights for unsigned formats, and mip selection.
#pragma once

#include <algorithm>
#include <cmath>

#include "raster/raster_internal.h"

namespace tessark::sw {

// The signed formats the sampler reads as signed values.
inline bool IsSampledSigned(uint32_t f) {
    return f == D3DFMT_V8U8 || f == D3DFMT_L6V5U5 || f == D3DFMT_X8L8V8U8 || f == D3DFMT_Q8W8V8U8;
}

inline C4 DecodeSigned(uint32_t f, const uint8_t* p) {
    auto s8 = [](uint8_t v) { return std::max(float(int8_t(v)) / 127.0f, -1.0f); };
    switch (f) {
    case D3DFMT_V8U8: return {s8(p[0]), s8(p[1]), 1.0f, 1.0f};
    case D3DFMT_X8L8V8U8: return {s8(p[0]), s8(p[1]), kUnorm8[p[2]], 1.0f};
    case D3DFMT_Q8W8V8U8: return {s8(p[0]), s8(p[1]), s8(p[2]), s8(p[3])};
    case D3DFMT_L6V5U5: {
        int v = Load16(p);
        int u5 = v & 31, v5 = (v >> 5) & 31;
        if (u5 & 16) u5 -= 32;
        if (v5 & 16) v5 -= 32;
        return {std::max(float(u5) / 15.0f, -1.0f), std::max(float(v5) / 15.0f, -1.0f),
                float(v >> 10) / 63.0f, 1.0f};
    }
    default: return {0, 0, 0, 1};
    }
}

inline C4 FetchTexel(const Sampler& s, const LevelView& lv, int x, int y) {
    switch (s.kind) {
    case TexelKind::Argb32:
        return FromArgb(Load32(lv.bits + size_t(y) * size_t(lv.pitch) + size_t(x) * 4));
    case TexelKind::Xrgb32:
        return FromArgb(Load32(lv.bits + size_t(y) * size_t(lv.pitch) + size_t(x) * 4) | 0xFF000000u);
    case TexelKind::Dxt: {
        const uint8_t* block = lv.bits + size_t(y >> 2) * size_t(lv.pitch) +
                               size_t(x >> 2) * size_t(DxtBlockBytes(s.format));
        return FromArgb(DecodeDxtTexel(s.format, block, x & 3, y & 3));
    }
    case TexelKind::Signed:
        return DecodeSigned(s.format, lv.bits + size_t(y) * size_t(lv.pitch) + size_t(x) * size_t(s.bpp));
    default:
        return FromArgb(DecodeArgb(s.format, lv.bits + size_t(y) * size_t(lv.pitch) + size_t(x) * size_t(s.bpp)));
    }
}

// Maps a texel index into [0, size) by the address mode; false for a border texel.
inline bool Address(int& i, int size, uint32_t mode) {
    if (i >= 0 && i < size) return true;
    switch (mode) {
    case D3DTADDRESS_MIRROR: {
        int period = 2 * size;
        int m = i % period;
        if (m < 0) m += period;
        i = m < size ? m : period - 1 - m;
        return true;
    }
    case D3DTADDRESS_CLAMP: i = i < 0 ? 0 : size - 1; return true;
    case D3DTADDRESS_BORDER: return false;
    case D3DTADDRESS_MIRRORONCE:
        if (i < 0) i = -1 - i;
        if (i >= size) i = size - 1;
        return true;
    default: {
        if ((size & (size - 1)) == 0) {  // powers of two: no division
            i &= size - 1;
            return true;
        }
        int m = i % size;
        i = m < 0 ? m + size : m;
        return true;
    }
    }
}

inline C4 TexelAt(const Sampler& s, const LevelView& lv, int x, int y) {
    if (!Address(x, lv.width, s.addrU) || !Address(y, lv.height, s.addrV)) return s.border;
    return FetchTexel(s, lv, x, y);
}

// One texel of an unsigned format as 0xAARRGGBB (coordinates already addressed).
__attribute__((always_inline)) inline uint32_t FetchArgb(const Sampler& s, const LevelView& lv, int x, int y) {
    const uint8_t* row = lv.bits + size_t(y) * size_t(lv.pitch);
    switch (s.kind) {
    case TexelKind::Argb32: return Load32(row + size_t(x) * 4);
    case TexelKind::Xrgb32: return Load32(row + size_t(x) * 4) | 0xFF000000u;
    case TexelKind::Dxt:
        return DecodeDxtTexel(s.format, lv.bits + size_t(y >> 2) * size_t(lv.pitch) +
                                            size_t(x >> 2) * size_t(DxtBlockBytes(s.format)),
                              x & 3, y & 3);
    default: return DecodeArgb(s.format, row + size_t(x) * size_t(s.bpp));
    }
}

inline uint32_t LerpTexel(uint32_t a, uint32_t b, uint32_t w) {  // w in [0, 256], rounded
    uint32_t iw = 256 - w;
    uint32_t rb = (((a & 0x00FF00FFu) * iw + (b & 0x00FF00FFu) * w + 0x00800080u) >> 8) & 0x00FF00FFu;
    uint32_t ag = (((a >> 8) & 0x00FF00FFu) * iw + ((b >> 8) & 0x00FF00FFu) * w + 0x00800080u) & 0xFF00FF00u;
    return rb | ag;
}

inline C4 SampleLevel(const Sampler& s, const LevelView& lv, uint32_t filter, float u, float v) {
    if (s.kind == TexelKind::Signed) {
        // Signed data keeps its sign through the filter.
        if (filter == D3DTEXF_LINEAR) {
            float fx = u * float(lv.width) - 0.5f, fy = v * float(lv.height) - 0.5f;
            int x0 = FloorToInt(fx), y0 = FloorToInt(fy);
            float tx = fx - float(x0), ty = fy - float(y0);
            if (!(tx >= 0.0f && tx <= 1.0f)) tx = 0.0f;
            if (!(ty >= 0.0f && ty <= 1.0f)) ty = 0.0f;
            C4 a = TexelAt(s, lv, x0, y0), b = TexelAt(s, lv, x0 + 1, y0);
            C4 c = TexelAt(s, lv, x0, y0 + 1), d = TexelAt(s, lv, x0 + 1, y0 + 1);
            return Lerp(Lerp(a, b, tx), Lerp(c, d, tx), ty);
        }
        return TexelAt(s, lv, FloorToInt(u * float(lv.width)), FloorToInt(v * float(lv.height)));
    }
    // Unsigned formats filter in 8 bits per channel with 8-bit weights, as hardware does.
    if (filter == D3DTEXF_LINEAR) {
        int fu = FloorToInt((u * float(lv.width) - 0.5f) * 256.0f);
        int fv = FloorToInt((v * float(lv.height) - 0.5f) * 256.0f);
        int x0 = fu >> 8, y0 = fv >> 8, x1 = x0 + 1, y1 = y0 + 1;
        uint32_t wu = uint32_t(fu & 255), wv = uint32_t(fv & 255);
        bool bx0 = Address(x0, lv.width, s.addrU), bx1 = Address(x1, lv.width, s.addrU);
        bool by0 = Address(y0, lv.height, s.addrV), by1 = Address(y1, lv.height, s.addrV);
        uint32_t a = bx0 && by0 ? FetchArgb(s, lv, x0, y0) : s.borderArgb;
        uint32_t b = bx1 && by0 ? FetchArgb(s, lv, x1, y0) : s.borderArgb;
        uint32_t c = bx0 && by1 ? FetchArgb(s, lv, x0, y1) : s.borderArgb;
        uint32_t d = bx1 && by1 ? FetchArgb(s, lv, x1, y1) : s.borderArgb;
        return FromArgb(LerpTexel(LerpTexel(a, b, wu), LerpTexel(c, d, wu), wv));
    }
    int x = FloorToInt(u * float(lv.width)), y = FloorToInt(v * float(lv.height));
    if (!Address(x, lv.width, s.addrU) || !Address(y, lv.height, s.addrV)) return s.border;
    return FromArgb(FetchArgb(s, lv, x, y));
}

// lod: log2 of the texel footprint on level 0 (ignored unless the sampler needs it); level(i)
// gives mip level i.
template <typename LevelOf>
inline C4 SampleMip(const Sampler& s, const LevelOf& level, float u, float v, float lod) {
    if (!s.needLod) return SampleLevel(s, level(s.baseLevel), s.min, u, v);
    lod += s.lodBias;
    if (!(lod > -1000.0f)) lod = -1000.0f;
    if (!(lod < 1000.0f)) lod = 1000.0f;
    uint32_t filter = lod <= 0.0f ? s.mag : s.min;
    int last = s.levelCount - 1;
    if (s.mip == D3DTEXF_NONE || last <= s.baseLevel) return SampleLevel(s, level(s.baseLevel), filter, u, v);
    float l = std::min(std::max(lod, float(s.baseLevel)), float(last));
    if (s.mip == D3DTEXF_POINT) return SampleLevel(s, level(std::min(int(l + 0.5f), last)), filter, u, v);
    int l0 = int(l);
    float t = l - float(l0);
    C4 a = SampleLevel(s, level(l0), filter, u, v);
    if (l0 >= last || t <= 0.0f) return a;
    return Lerp(a, SampleLevel(s, level(l0 + 1), filter, u, v), t);
}

inline C4 Sample(const Sampler& s, float u, float v, float lod) {
    return SampleMip(s, [&s](int i) -> const LevelView& { return s.levels[i]; }, u, v, lod);
}

// A cube texture read along direction (x, y, z): the major axis picks the face, the other two
// components over its magnitude address the face, u to the right and v down as seen from the
// cube's centre. Faces are clamped at their edges.
inline C4 SampleCube(const Sampler& s, float x, float y, float z, float lod) {
    const float ax = std::fabs(x), ay = std::fabs(y), az = std::fabs(z);
    int face;
    float sc, tc, ma;
    if (ax >= ay && ax >= az) {
        face = x >= 0 ? 0 : 1;
        ma = ax;
        sc = x >= 0 ? -z : z;
        tc = -y;
    } else if (ay >= az) {
        face = y >= 0 ? 2 : 3;
        ma = ay;
        sc = x;
        tc = y >= 0 ? z : -z;
    } else {
        face = z >= 0 ? 4 : 5;
        ma = az;
        sc = z >= 0 ? x : -x;
        tc = -y;
    }
    float u = 0.5f, v = 0.5f;  // a zero or broken direction reads the face centre
    if (ma > 0.0f && ma < 3.0e38f) {
        u = 0.5f * (sc / ma + 1.0f);
        v = 0.5f * (tc / ma + 1.0f);
    }
    const SurfaceData* levels = s.cube + size_t(face) * TextureData::kMaxLevels;
    return SampleMip(s, [levels](int i) {
        const SurfaceData& l = levels[i];
        return LevelView{l.bits, l.width, l.height, l.pitch};
    }, u, v, lod);
}

// Level of detail of a cube read from the screen derivatives of its direction.
inline float CubeLod(const Sampler& s, const float* d, const float* ddx, const float* ddy) {
    const float ma = std::max(std::fabs(d[0]), std::max(std::fabs(d[1]), std::fabs(d[2])));
    if (!(ma > 0.0f)) return 0.0f;
    const float gx = ddx[0] * ddx[0] + ddx[1] * ddx[1] + ddx[2] * ddx[2];
    const float gy = ddy[0] * ddy[0] + ddy[1] * ddy[1] + ddy[2] * ddy[2];
    const float size = float(s.levels[0].width);
    // Face coordinates run over [0, 1] while the direction runs over [-ma, ma].
    const float rho2 = std::max(gx, gy) * size * size / (4.0f * ma * ma);
    return rho2 > 0 ? 0.5f * std::log2(rho2) : -1000.0f;
}

}  // namespace tessark::sw
