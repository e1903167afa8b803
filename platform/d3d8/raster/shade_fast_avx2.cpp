// The common layer eight pixels at a time with AVX2, chosen at run time. Every step is the
// arithmetic of the one-pixel path in shade_fast.cpp, lane by lane (floats without fused
// multiply-add, the filter and the blend in 16-bit integers), so both give the same image.
#include <algorithm>

#include "raster/raster_internal.h"

#if defined(__x86_64__)
#include <immintrin.h>

namespace tessark::sw {

namespace {

// Lanes past the span's end are computed but neither read from nor written to the target.
__attribute__((target("avx2"))) inline __m256i LaneMask(int live) {
    const __m256i index = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    return _mm256_cmpgt_epi32(_mm256_set1_epi32(live), index);
}

// FloorToInt lane by lane: NaN and values below -1e9 give -1e9, values above 1e9 give 1e9.
__attribute__((target("avx2"))) inline __m256i Floor(__m256 x) {
    x = _mm256_max_ps(x, _mm256_set1_ps(-1.0e9f));
    x = _mm256_min_ps(x, _mm256_set1_ps(1.0e9f));
    return _mm256_cvttps_epi32(_mm256_floor_ps(x));
}

__attribute__((target("avx2"))) inline __m256i Address(__m256i i, __m256i mask, bool wrap) {
    if (wrap) return _mm256_and_si256(i, mask);
    return _mm256_min_epi32(_mm256_max_epi32(i, _mm256_setzero_si256()), mask);
}

// round(x * y / 255) on 16-bit lanes holding 0..255.
__attribute__((target("avx2"))) inline __m256i Mul255(__m256i x, __m256i y) {
    __m256i t = _mm256_add_epi16(_mm256_mullo_epi16(x, y), _mm256_set1_epi16(128));
    return _mm256_srli_epi16(_mm256_add_epi16(t, _mm256_srli_epi16(t, 8)), 8);
}

// (a * (256 - w) + b * w + 128) >> 8 on 16-bit lanes, w already spread over each pixel's words,
// as a * 256 + (b - a) * w: the sum is below 2^16, so the words' wrap-around leaves it exact.
__attribute__((target("avx2"))) inline __m256i Lerp256(__m256i a, __m256i b, __m256i w) {
    __m256i v = _mm256_add_epi16(_mm256_slli_epi16(a, 8), _mm256_mullo_epi16(_mm256_sub_epi16(b, a), w));
    return _mm256_srli_epi16(_mm256_add_epi16(v, _mm256_set1_epi16(128)), 8);
}

// Each pixel's 32-bit value spread over its four 16-bit words, in the order unpacklo/hi_epi8
// put a pixel's channels: the low half holds pixels 0, 1, 4, 5 and the high half 2, 3, 6, 7.
__attribute__((target("avx2"))) inline void Spread(__m256i v32, __m256i* lo, __m256i* hi) {
    __m256i twice = _mm256_or_si256(v32, _mm256_slli_epi32(v32, 16));
    *lo = _mm256_unpacklo_epi32(twice, twice);
    *hi = _mm256_unpackhi_epi32(twice, twice);
}

__attribute__((target("avx2"))) inline __m256i DepthPasses(uint32_t func, __m256i zNew, __m256i zOld) {
    const __m256i all = _mm256_set1_epi32(-1);
    // Depth values hold at most 24 bits, so signed comparisons order them.
    switch (func) {
    case D3DCMP_NEVER: return _mm256_setzero_si256();
    case D3DCMP_LESS: return _mm256_cmpgt_epi32(zOld, zNew);
    case D3DCMP_EQUAL: return _mm256_cmpeq_epi32(zNew, zOld);
    case D3DCMP_LESSEQUAL: return _mm256_xor_si256(_mm256_cmpgt_epi32(zNew, zOld), all);
    case D3DCMP_GREATER: return _mm256_cmpgt_epi32(zNew, zOld);
    case D3DCMP_NOTEQUAL: return _mm256_xor_si256(_mm256_cmpeq_epi32(zNew, zOld), all);
    case D3DCMP_GREATEREQUAL: return _mm256_xor_si256(_mm256_cmpgt_epi32(zOld, zNew), all);
    default: return all;
    }
}

// All ones in the colour words (B, G, R) when c, in the alpha word when a.
__attribute__((target("avx2"))) inline __m256i Words(bool c, bool a) {
    short vc = c ? short(-1) : short(0), va = a ? short(-1) : short(0);
    return _mm256_setr_epi16(vc, vc, vc, va, vc, vc, vc, va, vc, vc, vc, va, vc, vc, vc, va);
}

__attribute__((target("avx2"))) inline __m256i Fetch(const int* bits, __m256i pitch, __m256i tx, __m256i ty,
                                                     __m256i texOr) {
    __m256i off = _mm256_add_epi32(_mm256_mullo_epi32(ty, pitch), _mm256_slli_epi32(tx, 2));
    return _mm256_or_si256(_mm256_i32gather_epi32(bits, off, 1), texOr);
}

// Texels (x, y) and (x + 1, y) of every lane in one 64-bit read each, for lanes whose right
// neighbour lies in the same row: the left texels in *a, the right ones in *b.
__attribute__((target("avx2"))) inline void FetchPairs(const int* bits, __m256i pitch, __m256i tx, __m256i ty,
                                                       __m256i texOr, __m256i* a, __m256i* b) {
    __m256i off = _mm256_add_epi32(_mm256_mullo_epi32(ty, pitch), _mm256_slli_epi32(tx, 2));
    // Pixels 0, 1, 4, 5 in the low half and 2, 3, 6, 7 in the high half, so that the even and
    // odd words of the two reads come out in pixel order.
    off = _mm256_permutevar8x32_epi32(off, _mm256_setr_epi32(0, 1, 4, 5, 2, 3, 6, 7));
    const long long* base = reinterpret_cast<const long long*>(bits);
    __m256 g0 = _mm256_castsi256_ps(_mm256_i32gather_epi64(base, _mm256_castsi256_si128(off), 1));
    __m256 g1 = _mm256_castsi256_ps(_mm256_i32gather_epi64(base, _mm256_extracti128_si256(off, 1), 1));
    *a = _mm256_or_si256(_mm256_castps_si256(_mm256_shuffle_ps(g0, g1, _MM_SHUFFLE(2, 0, 2, 0))), texOr);
    *b = _mm256_or_si256(_mm256_castps_si256(_mm256_shuffle_ps(g0, g1, _MM_SHUFFLE(3, 1, 3, 1))), texOr);
}

// Texture or diffuse times 255, texture or diffuse, word by word.
__attribute__((target("avx2"))) inline __m256i Combine(__m256i t, __m256i dv, __m256i xMaskT, __m256i yMaskT,
                                                       __m256i yMaskD, __m256i y255) {
    __m256i xs = _mm256_blendv_epi8(dv, t, xMaskT);
    __m256i ys = _mm256_or_si256(_mm256_or_si256(_mm256_and_si256(yMaskT, t), _mm256_and_si256(yMaskD, dv)), y255);
    return Mul255(xs, ys);
}

// Source alpha over the destination: px * a + dw * (255 - a) taken as dw * 255 + (px - dw) * a,
// exact in wrapping words as the result stays below 2^16.
__attribute__((target("avx2"))) inline __m256i BlendOver(__m256i px, __m256i dw) {
    __m256i a = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(px, 0xFF), 0xFF);
    __m256i d255 = _mm256_sub_epi16(_mm256_slli_epi16(dw, 8), dw);
    __m256i v = _mm256_add_epi16(_mm256_add_epi16(d255, _mm256_mullo_epi16(_mm256_sub_epi16(px, dw), a)),
                                 _mm256_set1_epi16(128));
    return _mm256_srli_epi16(_mm256_add_epi16(v, _mm256_srli_epi16(v, 8)), 8);
}

// The interpolants the layer reads, each a lane of one vector or a vector of its own.
enum : int { kZ = 0, kQ = 1, kDiffuse = 2, kU = 6, kV = 7, kAttrs = 8 };

// What stays the same over a draw's primitive: gradients, texture, masks and the combination.
struct Wide {
    const DrawState* d;
    // The primitive's planes, lane by lane the interpolants: value at the origin, step along x
    // and along y; dx holds each step along x over all lanes.
    __m256 planeA, planeB, planeC;
    __m256 dx[kAttrs];
    __m256 tw, th;
    __m256i maskU, maskV, pitch, texOr, xrgbOut, xMaskT, yMaskT, yMaskD, y255;
    const int* bits = nullptr;
    bool constW, constDiffuse, depthActive, flat, wrapU, wrapV, blend;
    // CombineKeepsTexel of the last row's diffuse words (one pixel's four), as rows mostly repeat it.
    mutable uint64_t keepsFor = ~uint64_t(0);
    mutable bool keeps = false;
};

// The values at the first pixel of a span: xa, y.
struct WideRow {
    __m256 at[kAttrs];
    __m256 w0;
    __m256i dLo, dHi;  // the diffuse words when the diffuse is the same along the row
    bool keepsTexel;    // and combining with it gives the texel back (white modulated, say)
    int xa;
    uint8_t* trow;
    uint8_t* zrow;
    // Blocks of four pixels on two rows: the lower row's, which is the upper one's when absent.
    uint8_t* trow2;
    uint8_t* zrow2;
    // Lanes gathered from anywhere in a tile: their offsets from trow and zrow.
    __m256i tOff, zOff;
};

// Eight 32-bit values at p, or the four at p and the four at q for a two-row block; lanes off in
// mask are not read unless whole.
template <bool Pair>
__attribute__((target("avx2"), always_inline)) inline __m256i Load8(const int* p, const int* q, __m256i mask,
                                                                    bool whole) {
    if constexpr (Pair) {
        if (whole)
            return _mm256_set_m128i(_mm_loadu_si128(reinterpret_cast<const __m128i*>(q)),
                                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
        return _mm256_set_m128i(_mm_maskload_epi32(q, _mm256_extracti128_si256(mask, 1)),
                                _mm_maskload_epi32(p, _mm256_castsi256_si128(mask)));
    } else {
        (void)q;
        if (whole) return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        return _mm256_maskload_epi32(p, mask);
    }
}

// v where mask is set, the rest of what old holds when whole, else left as it is.
template <bool Pair>
__attribute__((target("avx2"), always_inline)) inline void Store8(int* p, int* q, __m256i mask, bool whole,
                                                                  __m256i old, __m256i v) {
    if constexpr (Pair) {
        if (whole) {
            const __m256i m = _mm256_blendv_epi8(old, v, mask);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm256_castsi256_si128(m));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(q), _mm256_extracti128_si256(m, 1));
        } else {
            _mm_maskstore_epi32(p, _mm256_castsi256_si128(mask), _mm256_castsi256_si128(v));
            _mm_maskstore_epi32(q, _mm256_extracti128_si256(mask, 1), _mm256_extracti128_si256(v, 1));
        }
    } else {
        (void)q;
        if (whole) _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), _mm256_blendv_epi8(old, v, mask));
        else _mm256_maskstore_epi32(p, mask, v);
    }
}

// Lanes at offsets anywhere from base: only those in mask are read or written.
__attribute__((target("avx2"), always_inline)) inline __m256i Gather8(const uint8_t* base, __m256i off,
                                                                      __m256i mask) {
    return _mm256_mask_i32gather_epi32(_mm256_setzero_si256(), reinterpret_cast<const int*>(base), off, mask, 1);
}
__attribute__((target("avx2"), always_inline)) inline void Scatter8(uint8_t* base, __m256i off, __m256i mask,
                                                                    __m256i v) {
    alignas(32) int at[8], value[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(at), off);
    _mm256_store_si256(reinterpret_cast<__m256i*>(value), v);
    const unsigned all = unsigned(_mm256_movemask_ps(_mm256_castsi256_ps(mask)));
    if (all == 0xFFu) {  // the common case, without a branch per lane
        for (int i = 0; i < 8; ++i) std::memcpy(base + at[i], &value[i], 4);
        return;
    }
    for (unsigned bits = all; bits; bits &= bits - 1) {
        const int i = __builtin_ctz(bits);
        std::memcpy(base + at[i], &value[i], 4);
    }
}

// Where a group's eight pixels lie: along a row, four on each of two rows, or anywhere in a tile.
enum Layout : int { kRow, kPair, kLanes };

// The diffuse of eight pixels as 0xAARRGGBB, spread over 16-bit words like the texels.
__attribute__((target("avx2"))) inline void DiffuseWords(const __m256* c0, const __m256* cdx, __m256 fx, __m256 cw,
                                                         __m256i* lo, __m256i* hi) {
    const __m256 one = _mm256_set1_ps(1.0f), c255 = _mm256_set1_ps(255.0f), half = _mm256_set1_ps(0.5f);
    __m256i dc[4];
    for (int k = 0; k < 4; ++k) {
        __m256 c = _mm256_mul_ps(_mm256_add_ps(c0[k], _mm256_mul_ps(cdx[k], fx)), cw);
        c = _mm256_min_ps(_mm256_max_ps(c, _mm256_setzero_ps()), one);
        dc[k] = _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(c, c255), half));
    }
    __m256i argb = _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi32(dc[3], 24), _mm256_slli_epi32(dc[0], 16)),
                                   _mm256_or_si256(_mm256_slli_epi32(dc[1], 8), dc[2]));
    *lo = _mm256_unpacklo_epi8(argb, _mm256_setzero_si256());
    *hi = _mm256_unpackhi_epi8(argb, _mm256_setzero_si256());
}

// Whether Combine(t, diffuse) is t for every texel t. Each word's result is t, t * t, t * d or a
// constant (rounded over 255), and only t itself keeps 0, 1 and 254.
__attribute__((target("avx2"))) inline bool CombineKeepsTexel(const Wide& w, __m256i dLo, __m256i dHi) {
    for (short t : {short(0), short(1), short(254)}) {
        const __m256i tv = _mm256_set1_epi16(t);
        const __m256i lo = Combine(tv, dLo, w.xMaskT, w.yMaskT, w.yMaskD, w.y255);
        const __m256i hi = Combine(tv, dHi, w.xMaskT, w.yMaskT, w.yMaskD, w.y255);
        const __m256i same = _mm256_and_si256(_mm256_cmpeq_epi16(lo, tv), _mm256_cmpeq_epi16(hi, tv));
        if (_mm256_movemask_epi8(same) != -1) return false;
    }
    return true;
}

// The draw's part: texture, masks, the combination and the flags.
template <bool Textured>
__attribute__((target("avx2"))) inline void InitDraw(Wide& w, const DrawState& d) {
    w.d = &d;
    w.tw = w.th = _mm256_setzero_ps();
    w.maskU = w.maskV = w.pitch = _mm256_setzero_si256();
    if constexpr (Textured) {
        const Sampler& s = d.samplers[0];
        const LevelView& lv = s.levels[s.baseLevel];
        w.tw = _mm256_set1_ps(float(lv.width));
        w.th = _mm256_set1_ps(float(lv.height));
        w.maskU = _mm256_set1_epi32(lv.width - 1);
        w.maskV = _mm256_set1_epi32(lv.height - 1);
        w.pitch = _mm256_set1_epi32(lv.pitch);
        w.bits = reinterpret_cast<const int*>(lv.bits);
    }
    const bool xrgbTarget = d.targetFormat == D3DFMT_X8R8G8B8;
    w.texOr = _mm256_set1_epi32(d.fastXrgb ? int(0xFF000000u) : 0);
    w.xrgbOut = _mm256_set1_epi32(xrgbTarget ? int(0xFF000000u) : 0);
    w.depthActive = d.depthStencilActive;
    w.flat = d.flat;
    w.wrapU = d.fastWrapU;
    w.wrapV = d.fastWrapV;
    w.blend = d.needDest;  // the only blend this path takes: source alpha over the target
    // Per-word choice of x (texture or diffuse) and y (255, texture or diffuse): B, G, R, A.
    const auto xt = [](uint8_t f) { return f == kFastT || f == kFastTD || f == kFastTT; };
    const auto yOf = [](uint8_t f) { return f == kFastTD ? 2 : f == kFastTT ? 1 : f == kFastDD ? 2 : 0; };
    const int colorY = yOf(d.fastColor), alphaY = yOf(d.fastAlpha);
    w.xMaskT = Words(xt(d.fastColor), xt(d.fastAlpha));
    w.yMaskT = Words(colorY == 1, alphaY == 1);
    w.yMaskD = Words(colorY == 2, alphaY == 2);
    w.y255 = _mm256_and_si256(Words(colorY == 0, alphaY == 0), _mm256_set1_epi16(255));
}

// The primitive's planes of the interpolants (z, q and the diffuse are planes 0 to 5, u and v
// follow at the stage's plane), taken apart into a vector each of constants, x and y steps.
template <bool Textured, bool Flags = true>
__attribute__((target("avx2"))) inline void LoadPlanes(Wide& w, const float* pl) {
    const __m256 v0 = _mm256_loadu_ps(pl), v1 = _mm256_loadu_ps(pl + 8);
    __m256 v2 = _mm256_maskload_ps(pl + 16, _mm256_setr_epi32(-1, -1, 0, 0, 0, 0, 0, 0));
    if constexpr (Textured)
        v2 = _mm256_blend_ps(v2, _mm256_loadu_ps(pl + 3 * w.d->stageCoordPlane[0] - 2), 0xFC);
    // Plane k's three values are floats 3k, 3k + 1 and 3k + 2 of v0 v1 v2: each set lies in
    // lanes the three vectors do not share, so two blends and a permutation gather it.
    w.planeA = _mm256_permutevar8x32_ps(_mm256_blend_ps(_mm256_blend_ps(v0, v1, 0x92), v2, 0x24),
                                        _mm256_setr_epi32(0, 3, 6, 1, 4, 7, 2, 5));
    w.planeB = _mm256_permutevar8x32_ps(_mm256_blend_ps(_mm256_blend_ps(v0, v1, 0x24), v2, 0x49),
                                        _mm256_setr_epi32(1, 4, 7, 2, 5, 0, 3, 6));
    w.planeC = _mm256_permutevar8x32_ps(_mm256_blend_ps(_mm256_blend_ps(v0, v1, 0x49), v2, 0x92),
                                        _mm256_setr_epi32(2, 5, 0, 3, 6, 1, 4, 7));
    if constexpr (!Flags) return;  // held lanes read neither
    const int zeroSteps = _mm256_movemask_ps(_mm256_cmp_ps(w.planeB, _mm256_setzero_ps(), _CMP_EQ_OQ));
    w.constW = (zeroSteps & (1 << kQ)) != 0;
    w.constDiffuse = ((zeroSteps >> kDiffuse) & 0xF) == 0xF && (w.flat || w.constW);
}

// The primitive's part: its planes and gradients along x.
template <bool Textured>
__attribute__((target("avx2"))) inline void InitPrim(Wide& w, const float* pl) {
    LoadPlanes<Textured>(w, pl);
    for (int k = 0; k < kAttrs; ++k) w.dx[k] = _mm256_permutevar8x32_ps(w.planeB, _mm256_set1_epi32(k));
}

// A row's values at its first pixel xa, lane by lane the interpolants.
__attribute__((target("avx2"))) inline __m256 RowStart(const Wide& w, const Prim& p, int y, int xa) {
    // Converted in vectors: a scalar conversion would wait on whatever last wrote its register.
    const __m256 fy = _mm256_cvtepi32_ps(_mm256_set1_epi32(y - p.oy));
    const __m256 fx0 = _mm256_cvtepi32_ps(_mm256_set1_epi32(xa - p.ox));
    return _mm256_add_ps(_mm256_add_ps(w.planeA, _mm256_mul_ps(w.planeC, fy)), _mm256_mul_ps(w.planeB, fx0));
}

// 1 / q where w stays the same over the primitive.
__attribute__((target("avx2"))) inline __m256 ConstW(const Wide& w, __m256 q) {
    return w.constW ? _mm256_div_ps(_mm256_set1_ps(1.0f), q) : _mm256_setzero_ps();
}

template <bool Textured>
__attribute__((target("avx2"))) inline void InitRow(WideRow& r, const Wide& w, const float* pl, const Prim& p, int y,
                                                    int xa) {
    const DrawState& d = *w.d;
    (void)pl;
    const __m256 start = RowStart(w, p, y, xa);
    r.xa = xa;
    for (int k = 0; k < kAttrs; ++k) r.at[k] = _mm256_permutevar8x32_ps(start, _mm256_set1_epi32(k));
    r.w0 = ConstW(w, r.at[kQ]);
    r.trow = d.target + size_t(y) * size_t(d.targetPitch);
    r.zrow = d.depth ? d.depth + size_t(y) * size_t(d.depthPitch) : nullptr;
    r.trow2 = r.trow;
    r.zrow2 = r.zrow;
    // The same words as every group would make: zero gradients add zero at any pixel.
    r.keepsTexel = false;
    r.dLo = r.dHi = _mm256_setzero_si256();
    if (w.constDiffuse) {
        DiffuseWords(r.at + kDiffuse, w.dx + kDiffuse, _mm256_setzero_ps(), w.flat ? _mm256_set1_ps(1.0f) : r.w0,
                     &r.dLo, &r.dHi);
        if constexpr (Textured) {
            const uint64_t key = uint64_t(_mm256_extract_epi64(r.dLo, 0));  // the lanes are alike
            if (key != w.keepsFor) {
                w.keepsFor = key;
                w.keeps = CombineKeepsTexel(w, r.dLo, r.dHi);
            }
            r.keepsTexel = w.keeps;
        }
    }
}

// Lanes of one value, and the least and greatest of eight.
__attribute__((target("avx2"))) inline bool AllEqual(__m256i v) {
    __m256i first = _mm256_permutevar8x32_epi32(v, _mm256_setzero_si256());
    return _mm256_movemask_epi8(_mm256_cmpeq_epi32(v, first)) == -1;
}
__attribute__((target("avx2"))) inline int Least4(__m128i m) {
    m = _mm_min_epi32(m, _mm_shuffle_epi32(m, _MM_SHUFFLE(1, 0, 3, 2)));
    m = _mm_min_epi32(m, _mm_shuffle_epi32(m, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm_cvtsi128_si32(m);
}
__attribute__((target("avx2"))) inline int Greatest4(__m128i m) {
    m = _mm_max_epi32(m, _mm_shuffle_epi32(m, _MM_SHUFFLE(1, 0, 3, 2)));
    m = _mm_max_epi32(m, _mm_shuffle_epi32(m, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm_cvtsi128_si32(m);
}
__attribute__((target("avx2"))) inline int LeastLane(__m256i v) {
    return Least4(_mm_min_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1)));
}
__attribute__((target("avx2"))) inline int GreatestLane(__m256i v) {
    return Greatest4(_mm_max_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1)));
}

// Eight texels of a run starting at p, lane i taking texel at[i].
__attribute__((target("avx2"))) inline __m256i Pick(const uint8_t* p, __m256i at, __m256i texOr) {
    __m256i run = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    return _mm256_or_si256(_mm256_permutevar8x32_epi32(run, at), texOr);
}

// The bilinear texels when all eight pixels read within nine texels of two rows (the common case
// of a texture about as large on screen as it is): four plain reads and a permutation each, in
// place of gathers. False when the lanes spread further.
__attribute__((target("avx2"))) inline bool FetchRun(const Wide& w, __m256i x0, __m256i y0, __m256i y1, __m256i* a,
                                                     __m256i* b, __m256i* c, __m256i* e) {
    if (!AllEqual(y0) || !AllEqual(y1)) return false;
    const int least = LeastLane(x0), width = _mm256_cvtsi256_si32(w.maskU) + 1;
    if (GreatestLane(x0) - least > 7 || least + 9 > width) return false;
    const __m256i at = _mm256_sub_epi32(x0, _mm256_set1_epi32(least));
    const size_t pitch = size_t(_mm256_cvtsi256_si32(w.pitch));
    const uint8_t* bits = reinterpret_cast<const uint8_t*>(w.bits) + size_t(least) * 4;
    const uint8_t* row0 = bits + size_t(_mm256_cvtsi256_si32(y0)) * pitch;
    const uint8_t* row1 = bits + size_t(_mm256_cvtsi256_si32(y1)) * pitch;
    *a = Pick(row0, at, w.texOr);
    *b = Pick(row0 + 4, at, w.texOr);
    *c = Pick(row1, at, w.texOr);
    *e = Pick(row1 + 4, at, w.texOr);
    return true;
}

// FetchRun for a block on two rows: each half's four pixels within nine texels of that half's
// two texel rows. The halves' reads are blended, two plain reads in place of a gather.
__attribute__((target("avx2"))) inline bool FetchRunPair(const Wide& w, __m256i x0, __m256i y0, __m256i y1, __m256i* a,
                                                         __m256i* b, __m256i* c, __m256i* e) {
    const __m256i firsts = _mm256_setr_epi32(0, 0, 0, 0, 4, 4, 4, 4);
    const __m256i same = _mm256_and_si256(_mm256_cmpeq_epi32(y0, _mm256_permutevar8x32_epi32(y0, firsts)),
                                          _mm256_cmpeq_epi32(y1, _mm256_permutevar8x32_epi32(y1, firsts)));
    if (_mm256_movemask_epi8(same) != -1) return false;
    const __m128i xLo = _mm256_castsi256_si128(x0), xHi = _mm256_extracti128_si256(x0, 1);
    const int leastLo = Least4(xLo), leastHi = Least4(xHi), width = _mm256_cvtsi256_si32(w.maskU) + 1;
    if (Greatest4(xLo) - leastLo > 7 || Greatest4(xHi) - leastHi > 7 || std::max(leastLo, leastHi) + 9 > width)
        return false;
    const __m256i at = _mm256_sub_epi32(x0, _mm256_set_m128i(_mm_set1_epi32(leastHi), _mm_set1_epi32(leastLo)));
    const size_t pitch = size_t(_mm256_cvtsi256_si32(w.pitch));
    const uint8_t* bits = reinterpret_cast<const uint8_t*>(w.bits);
    const uint8_t* lo0 = bits + size_t(leastLo) * 4 + size_t(_mm256_cvtsi256_si32(y0)) * pitch;
    const uint8_t* lo1 = bits + size_t(leastLo) * 4 + size_t(_mm256_cvtsi256_si32(y1)) * pitch;
    const uint8_t* hi0 = bits + size_t(leastHi) * 4 + size_t(_mm256_extract_epi32(y0, 4)) * pitch;
    const uint8_t* hi1 = bits + size_t(leastHi) * 4 + size_t(_mm256_extract_epi32(y1, 4)) * pitch;
    *a = _mm256_blend_epi32(Pick(lo0, at, w.texOr), Pick(hi0, at, w.texOr), 0xF0);
    *b = _mm256_blend_epi32(Pick(lo0 + 4, at, w.texOr), Pick(hi0 + 4, at, w.texOr), 0xF0);
    *c = _mm256_blend_epi32(Pick(lo1, at, w.texOr), Pick(hi1, at, w.texOr), 0xF0);
    *e = _mm256_blend_epi32(Pick(lo1 + 4, at, w.texOr), Pick(hi1 + 4, at, w.texOr), 0xF0);
    return true;
}

// v[0], v[1] or v[2] lane by lane, by the masks one and two.
__attribute__((target("avx2"), always_inline)) inline __m256i Choose3(const __m256i* v, __m256i one, __m256i two) {
    return _mm256_blendv_epi8(_mm256_blendv_epi8(v[0], v[1], one), v[2], two);
}

// FetchRun for lanes whose upper texel rows lie within three of each other (pixels from two rows
// of the screen, say): the four texel rows read plainly, each lane picking its two.
__attribute__((target("avx2"))) inline bool FetchRunRows(const Wide& w, __m256i x0, __m256i y0, __m256i y1, __m256i* a,
                                                         __m256i* b, __m256i* c, __m256i* e) {
    const __m256i oneI = _mm256_set1_epi32(1), twoI = _mm256_set1_epi32(2);
    const int top = LeastLane(y0), height = _mm256_cvtsi256_si32(w.maskV) + 1;
    const __m256i below = _mm256_sub_epi32(y0, _mm256_set1_epi32(top));  // 0, 1 or 2 when close
    if (_mm256_movemask_epi8(_mm256_cmpgt_epi32(below, twoI)) != 0) return false;
    if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(y1, _mm256_add_epi32(y0, oneI))) != -1) return false;  // an edge
    const int least = LeastLane(x0), width = _mm256_cvtsi256_si32(w.maskU) + 1;
    if (top + 3 >= height || GreatestLane(x0) - least > 7 || least + 9 > width) return false;
    const __m256i at = _mm256_sub_epi32(x0, _mm256_set1_epi32(least));
    const size_t pitch = size_t(_mm256_cvtsi256_si32(w.pitch));
    const uint8_t* row = reinterpret_cast<const uint8_t*>(w.bits) + size_t(least) * 4 + size_t(top) * pitch;
    __m256i left[4], right[4];
    for (int k = 0; k < 4; ++k, row += pitch) {
        left[k] = Pick(row, at, w.texOr);
        right[k] = Pick(row + 4, at, w.texOr);
    }
    const __m256i one = _mm256_cmpeq_epi32(below, oneI), two = _mm256_cmpeq_epi32(below, twoI);
    *a = Choose3(left, one, two);
    *b = Choose3(right, one, two);
    *c = Choose3(left + 1, one, two);
    *e = Choose3(right + 1, one, two);
    return true;
}

// Shades the pixels x .. x + 7 of a row where mask is set. whole: all eight lie in the target
// and in one tile, so they are read and written whole and the mask picks what changes (masked
// stores are slow on some processors).
// Inlined into its loops: a call passes the mask through memory and spills the row's values.
// kPair: four pixels from x on this row and four on the next (trow2, zrow2); kLanes: pixels of
// any primitives at r.tOff and r.zOff, each with its own steps dx. fx holds each lane's distance
// from its row's first pixel.
template <bool Textured, bool Linear, int L = kRow>
__attribute__((target("avx2"), always_inline)) inline void ShadeGroup(const Wide& w, const WideRow& r, int x,
                                                                      __m256 fx, __m256i mask, bool whole,
                                                                      const __m256* dx = nullptr) {
    const DrawState& d = *w.d;
    const __m256 one = _mm256_set1_ps(1.0f), zero = _mm256_setzero_ps();
    const __m256 half = _mm256_set1_ps(0.5f), c256 = _mm256_set1_ps(256.0f);
    const __m256i zeroI = _mm256_setzero_si256();
    constexpr bool Pair = L == kPair;
    if constexpr (L != kLanes) dx = w.dx;
    if (w.depthActive) {
        int* zp = reinterpret_cast<int*>(r.zrow + size_t(x) * 4);
        int* zp2 = reinterpret_cast<int*>(r.zrow2 + size_t(x) * 4);
        __m256 zf = _mm256_add_ps(_mm256_add_ps(r.at[kZ], _mm256_mul_ps(dx[kZ], fx)), _mm256_set1_ps(d.zBias));
        zf = _mm256_min_ps(_mm256_max_ps(zf, zero), one);
        const __m256d zMax = _mm256_set1_pd(d.zMax), halfD = _mm256_set1_pd(0.5);
        __m128i lo = _mm256_cvttpd_epi32(
            _mm256_add_pd(_mm256_mul_pd(_mm256_cvtps_pd(_mm256_castps256_ps128(zf)), zMax), halfD));
        __m128i hi = _mm256_cvttpd_epi32(
            _mm256_add_pd(_mm256_mul_pd(_mm256_cvtps_pd(_mm256_extractf128_ps(zf, 1)), zMax), halfD));
        __m256i zi = _mm256_set_m128i(hi, lo);
        __m256i zWord;
        if constexpr (L == kLanes) zWord = Gather8(r.zrow, r.zOff, mask);
        else zWord = Load8<Pair>(zp, zp2, mask, whole);
        mask = _mm256_and_si256(mask, DepthPasses(d.zFunc, zi, _mm256_srli_epi32(zWord, 8)));
        if (d.zWrite) {
            __m256i nz = _mm256_or_si256(_mm256_slli_epi32(zi, 8), _mm256_and_si256(zWord, _mm256_set1_epi32(0xFF)));
            if constexpr (L == kLanes) Scatter8(r.zrow, r.zOff, mask, nz);
            else Store8<Pair>(zp, zp2, mask, whole, zWord, nz);
        }
        if (_mm256_testz_si256(mask, mask)) return;
    }
    // Lanes of several primitives divide each: equal to 1 / q0 where q does not change.
    const __m256 wv = L != kLanes && w.constW
                          ? r.w0
                          : _mm256_div_ps(one, _mm256_add_ps(r.at[kQ], _mm256_mul_ps(dx[kQ], fx)));
    const __m256 cw = w.flat ? one : wv;
    __m256i dLo = r.dLo, dHi = r.dHi;
    if (L == kLanes || !w.constDiffuse) DiffuseWords(r.at + kDiffuse, dx + kDiffuse, fx, cw, &dLo, &dHi);
    __m256i tLo = _mm256_set1_epi16(255), tHi = tLo;
    if constexpr (Textured) {
        __m256 u = _mm256_mul_ps(_mm256_mul_ps(_mm256_add_ps(r.at[kU], _mm256_mul_ps(dx[kU], fx)), wv), w.tw);
        __m256 v = _mm256_mul_ps(_mm256_mul_ps(_mm256_add_ps(r.at[kV], _mm256_mul_ps(dx[kV], fx)), wv), w.th);
        if constexpr (Linear) {
            __m256i fu = Floor(_mm256_mul_ps(_mm256_sub_ps(u, half), c256));
            __m256i fv = Floor(_mm256_mul_ps(_mm256_sub_ps(v, half), c256));
            __m256i iu = _mm256_srai_epi32(fu, 8), iv = _mm256_srai_epi32(fv, 8);
            const __m256i byte = _mm256_set1_epi32(255), oneI = _mm256_set1_epi32(1);
            __m256i x0 = Address(iu, w.maskU, w.wrapU), x1 = Address(_mm256_add_epi32(iu, oneI), w.maskU, w.wrapU);
            __m256i y0 = Address(iv, w.maskV, w.wrapV), y1 = Address(_mm256_add_epi32(iv, oneI), w.maskV, w.wrapV);
            __m256i a, b, c, e;
            const __m256i adjacent = _mm256_cmpeq_epi32(x1, _mm256_add_epi32(x0, oneI));
            if (_mm256_movemask_epi8(adjacent) == -1) {
                const bool run = L == kLanes ? FetchRunRows(w, x0, y0, y1, &a, &b, &c, &e)
                                 : Pair      ? FetchRunPair(w, x0, y0, y1, &a, &b, &c, &e)
                                             : FetchRun(w, x0, y0, y1, &a, &b, &c, &e);
                if (!run) {
                    FetchPairs(w.bits, w.pitch, x0, y0, w.texOr, &a, &b);
                    FetchPairs(w.bits, w.pitch, x0, y1, w.texOr, &c, &e);
                }
            } else {  // a lane at the texture's edge
                a = Fetch(w.bits, w.pitch, x0, y0, w.texOr);
                b = Fetch(w.bits, w.pitch, x1, y0, w.texOr);
                c = Fetch(w.bits, w.pitch, x0, y1, w.texOr);
                e = Fetch(w.bits, w.pitch, x1, y1, w.texOr);
            }
            __m256i wuLo, wuHi, wvLo, wvHi;
            Spread(_mm256_and_si256(fu, byte), &wuLo, &wuHi);
            Spread(_mm256_and_si256(fv, byte), &wvLo, &wvHi);
            __m256i topLo = Lerp256(_mm256_unpacklo_epi8(a, zeroI), _mm256_unpacklo_epi8(b, zeroI), wuLo);
            __m256i topHi = Lerp256(_mm256_unpackhi_epi8(a, zeroI), _mm256_unpackhi_epi8(b, zeroI), wuHi);
            __m256i botLo = Lerp256(_mm256_unpacklo_epi8(c, zeroI), _mm256_unpacklo_epi8(e, zeroI), wuLo);
            __m256i botHi = Lerp256(_mm256_unpackhi_epi8(c, zeroI), _mm256_unpackhi_epi8(e, zeroI), wuHi);
            tLo = Lerp256(topLo, botLo, wvLo);
            tHi = Lerp256(topHi, botHi, wvHi);
        } else {
            __m256i t = Fetch(w.bits, w.pitch, Address(Floor(u), w.maskU, w.wrapU), Address(Floor(v), w.maskV, w.wrapV),
                              w.texOr);
            tLo = _mm256_unpacklo_epi8(t, zeroI);
            tHi = _mm256_unpackhi_epi8(t, zeroI);
        }
    }
    __m256i pLo = tLo, pHi = tHi;
    if (L == kLanes || !r.keepsTexel) {
        pLo = Combine(tLo, dLo, w.xMaskT, w.yMaskT, w.yMaskD, w.y255);
        pHi = Combine(tHi, dHi, w.xMaskT, w.yMaskT, w.yMaskD, w.y255);
    }
    int* tp = reinterpret_cast<int*>(r.trow + size_t(x) * 4);
    int* tp2 = reinterpret_cast<int*>(r.trow2 + size_t(x) * 4);
    __m256i dst = zeroI;
    if constexpr (L == kLanes) {
        if (w.blend) dst = Gather8(r.trow, r.tOff, mask);
    } else if (whole || w.blend) {
        dst = Load8<Pair>(tp, tp2, mask, whole);
    }
    if (w.blend) {
        __m256i dw = _mm256_or_si256(dst, w.xrgbOut);
        pLo = BlendOver(pLo, _mm256_unpacklo_epi8(dw, zeroI));
        pHi = BlendOver(pHi, _mm256_unpackhi_epi8(dw, zeroI));
    }
    __m256i out = _mm256_or_si256(_mm256_packus_epi16(pLo, pHi), w.xrgbOut);
    if constexpr (L == kLanes) Scatter8(r.trow, r.tOff, mask, out);
    else Store8<Pair>(tp, tp2, mask, whole, dst, out);
}

// The lanes' distances from the row's first pixel for the group at x.
__attribute__((target("avx2"))) inline __m256 RowSteps(const WideRow& r, int x) {
    return _mm256_add_ps(_mm256_set1_ps(float(x - r.xa)), _mm256_setr_ps(0, 1, 2, 3, 4, 5, 6, 7));
}

template <bool Textured, bool Linear>
__attribute__((target("avx2"))) void ShadeSpan8(const DrawState& d, const float* pl, const Prim& p, int y, int xa,
                                                int xb) {
    Wide w;
    InitDraw<Textured>(w, d);
    InitPrim<Textured>(w, pl);
    WideRow r;
    InitRow<Textured>(r, w, pl, p, y, xa);
    for (int x = xa; x <= xb; x += 8) ShadeGroup<Textured, Linear>(w, r, x, RowSteps(r, x), LaneMask(std::min(8, xb - x + 1)), false);
}

// Edge function values of the eight pixels from x on: two halves of four 64-bit lanes.
struct WideEdge {
    __m256i stepLo, stepHi;  // ea * 0..3 and ea * 4..7
    int64_t a, b, c;
};

// Lanes where all three edge functions are >= 0, as 32-bit masks in pixel order.
__attribute__((target("avx2"))) inline __m256i Coverage(const WideEdge* e, const int64_t* rowValue, int x) {
    const __m256i minusOne = _mm256_set1_epi64x(-1);
    __m256i lo = _mm256_set1_epi64x(-1), hi = lo;
    for (int k = 0; k < 3; ++k) {
        __m256i base = _mm256_set1_epi64x(e[k].a * x + rowValue[k]);
        lo = _mm256_and_si256(lo, _mm256_cmpgt_epi64(_mm256_add_epi64(base, e[k].stepLo), minusOne));
        hi = _mm256_and_si256(hi, _mm256_cmpgt_epi64(_mm256_add_epi64(base, e[k].stepHi), minusOne));
    }
    // The low words of both halves, then back into pixel order.
    __m256 m = _mm256_shuffle_ps(_mm256_castsi256_ps(lo), _mm256_castsi256_ps(hi), _MM_SHUFFLE(2, 0, 2, 0));
    return _mm256_permutevar8x32_epi32(_mm256_castps_si256(m), _mm256_setr_epi32(0, 1, 4, 5, 2, 3, 6, 7));
}

// A triangle's pixels inside [x0, x1] x [y0, y1] of one tile, eight at a step on pixel groups
// aligned to eight (never across a tile), each row from its first covered pixel as the span
// path does.
static_assert(kTileSize % 8 == 0, "groups of eight pixels never cross a tile");
constexpr int kSolveRowsFrom = 16;  // pixels across the tile from which rows are solved, not tested

// -1 when the rectangle [x0, x1] x [y0, y1] lies wholly outside an edge of the triangle, 1 when
// wholly inside all three, else 0: from each edge function's least and greatest corner.
inline int Classify(const Prim& p, int x0, int y0, int x1, int y1) {
    bool inside = true;
    for (int e = 0; e < 3; ++e) {
        const int64_t a = p.ea[e], b = p.eb[e], c = p.ec[e];
        const int64_t least = c + (a > 0 ? a * x0 : a * x1) + (b > 0 ? b * y0 : b * y1);
        const int64_t greatest = c + (a > 0 ? a * x1 : a * x0) + (b > 0 ? b * y1 : b * y0);
        if (greatest < 0) return -1;
        inside = inside && least >= 0;
    }
    return inside ? 1 : 0;
}

// Triangles narrower than this many pixels go in blocks of four pixels on two rows: a triangle a
// few pixels across then takes about half the groups that rows of eight would.
constexpr int kPairsBelow = 4;

// The blocks of four pixels on two rows that a narrow triangle covers inside [x0, x1] x [y0, y1],
// from bx0 on in steps of four, bands of two rows from the top: visit.Block(y, two, g, mask, xa, start, begun)
// for each block with covered pixels, where xa holds the first covered pixel of rows y and
// y + 1 (-1 before one is met) and start their values there; begun when this block met one.
template <class Visit>
__attribute__((target("avx2"), always_inline)) inline void PairBlocks(const Wide& w, const Prim& p, const WideEdge* e,
                                                                      int bx0, int x0, int y0, int x1, int y1,
                                                                      Visit& visit) {
    const __m256i column = _mm256_setr_epi32(0, 1, 2, 3, 0, 1, 2, 3);
    const __m256i upper = _mm256_setr_epi32(-1, -1, -1, -1, 0, 0, 0, 0);
    const __m256i minusOne = _mm256_set1_epi64x(-1);
    // Edges whose steps are small (all but slivers reaching far outside the screen) are tested
    // in 32-bit lanes: a block's offsets from its first pixel, added to that pixel's value
    // clamped to +-2^30, keep every sign.
    constexpr int64_t kStepFor32 = int64_t(1) << 27, kClamp32 = int64_t(1) << 30;
    bool small = true;
    __m256i offsets[3];
    for (int k = 0; k < 3; ++k) {
        small = small && e[k].a < kStepFor32 && e[k].a > -kStepFor32 && e[k].b < kStepFor32 && e[k].b > -kStepFor32;
        offsets[k] = _mm256_add_epi32(_mm256_mullo_epi32(_mm256_set1_epi32(int(e[k].a)), column),
                                      _mm256_andnot_si256(upper, _mm256_set1_epi32(int(e[k].b))));
    }
    for (int y = y0; y <= y1; y += 2) {
        const bool two = y < y1;
        const __m256i rows = two ? _mm256_set1_epi32(-1) : upper;
        int xa[2] = {-1, -1};
        __m256 start[2] = {_mm256_setzero_ps(), _mm256_setzero_ps()};
        const int64_t rowValue[3] = {e[0].b * y + e[0].c, e[1].b * y + e[1].c, e[2].b * y + e[2].c};
        for (int g = bx0; g <= x1; g += 4) {
            __m256i range = _mm256_and_si256(_mm256_cmpgt_epi32(_mm256_set1_epi32(x1 - g + 1), column),
                                             _mm256_cmpgt_epi32(column, _mm256_set1_epi32(x0 - g - 1)));
            range = _mm256_and_si256(range, rows);
            __m256i mask = range;
            if (small) {
                for (int k = 0; k < 3; ++k) {
                    const int64_t first = std::clamp(e[k].a * g + rowValue[k], -kClamp32, kClamp32);
                    const __m256i v = _mm256_add_epi32(_mm256_set1_epi32(int(first)), offsets[k]);
                    mask = _mm256_and_si256(mask, _mm256_cmpgt_epi32(v, minusOne));
                }
            } else {
                __m256i lo = minusOne, hi = minusOne;
                for (int k = 0; k < 3; ++k) {
                    const __m256i top = _mm256_add_epi64(_mm256_set1_epi64x(e[k].a * g + rowValue[k]), e[k].stepLo);
                    lo = _mm256_and_si256(lo, _mm256_cmpgt_epi64(top, minusOne));
                    hi = _mm256_and_si256(
                        hi, _mm256_cmpgt_epi64(_mm256_add_epi64(top, _mm256_set1_epi64x(e[k].b)), minusOne));
                }
                const __m256 packed =
                    _mm256_shuffle_ps(_mm256_castsi256_ps(lo), _mm256_castsi256_ps(hi), _MM_SHUFFLE(2, 0, 2, 0));
                mask = _mm256_and_si256(
                    _mm256_permutevar8x32_epi32(_mm256_castps_si256(packed), _mm256_setr_epi32(0, 1, 4, 5, 2, 3, 6, 7)),
                    range);
            }
            const unsigned bits = unsigned(_mm256_movemask_ps(_mm256_castsi256_ps(mask)));
            if (!bits) continue;
            bool begun = false;
            for (int h = 0; h < 2; ++h) {
                const unsigned rowBits = (bits >> (4 * h)) & 0xFu;
                if (xa[h] >= 0 || !rowBits) continue;
                xa[h] = g + __builtin_ctz(rowBits);
                start[h] = RowStart(w, p, y + h, xa[h]);
                begun = true;
            }
            visit.Block(y, two, g, mask, bits, xa, start, begun);
        }
    }
}

// Shades a narrow triangle's blocks as they come, each row from its first covered pixel as the
// row path does, lane by lane the same arithmetic.
template <bool Textured, bool Linear>
struct PairShader {
    const Wide& w;
    WideRow r;
    int bandY = -1;

    __attribute__((target("avx2"), always_inline)) inline void Block(int y, bool two, int g, __m256i mask, unsigned,
                                                                     const int* xa, const __m256* start, bool begun) {
        const DrawState& d = *w.d;
        if (y != bandY) {
            bandY = y;
            r.dLo = r.dHi = _mm256_setzero_si256();
            r.xa = 0;
            r.keepsTexel = false;
            r.trow = d.target + size_t(y) * size_t(d.targetPitch);
            r.trow2 = two ? r.trow + d.targetPitch : r.trow;
            r.zrow = r.zrow2 = nullptr;
            if (d.depth) {
                r.zrow = d.depth + size_t(y) * size_t(d.depthPitch);
                r.zrow2 = two ? r.zrow + d.depthPitch : r.zrow;
            }
        }
        if (begun) {
            // A row not begun yet takes the other's values in its idle lanes: the upper row's
            // values in the low half of each vector, the lower row's in the high half.
            const __m256 sa = start[xa[0] >= 0 ? 0 : 1], sb = start[xa[1] >= 0 ? 1 : 0];
            const __m256 low = _mm256_permute2f128_ps(sa, sb, 0x20), high = _mm256_permute2f128_ps(sa, sb, 0x31);
            for (int k = 0; k < kAttrs; ++k)
                r.at[k] = _mm256_permutevar_ps(k < 4 ? low : high, _mm256_set1_epi32(k & 3));
            r.w0 = ConstW(w, r.at[kQ]);
            if (w.constDiffuse)
                DiffuseWords(r.at + kDiffuse, w.dx + kDiffuse, _mm256_setzero_ps(),
                             w.flat ? _mm256_set1_ps(1.0f) : r.w0, &r.dLo, &r.dHi);
        }
        const __m256i column = _mm256_setr_epi32(0, 1, 2, 3, 0, 1, 2, 3);
        const int xaUp = xa[0] >= 0 ? xa[0] : xa[1], xaDown = xa[1] >= 0 ? xa[1] : xa[0];
        const __m256i first = _mm256_set_m128i(_mm_set1_epi32(xaDown), _mm_set1_epi32(xaUp));
        const __m256 fx = _mm256_cvtepi32_ps(_mm256_sub_epi32(_mm256_add_epi32(_mm256_set1_epi32(g), column), first));
        ShadeGroup<Textured, Linear, kPair>(w, r, g, fx, mask, two && g + 4 <= d.sx1);
    }
};

// Pixels of small triangles held across primitives until eight make a group: each lane with its
// row's values, its primitive's steps and its place in the tile. A pixel is held once at most,
// so the group's lanes are independent; one already held is shaded before it is held again.
struct LaneBatch {
    alignas(32) float start[8][kAttrs];
    alignas(32) float step[8][kAttrs];
    alignas(32) int fx[8];  // pixels from the row's first
    alignas(32) int tOff[8];
    alignas(32) int zOff[8];
    int row[8];
    int n = 0;
    uint32_t held[kTileSize] = {};  // a bit per pixel of the tile
    int tx0 = 0, ty0 = 0;
    uint8_t* trow = nullptr;  // the tile's first rows
    uint8_t* zrow = nullptr;
};

// Lane j of out[k] is rows[j][k].
__attribute__((target("avx2"), always_inline)) inline void Transpose8(const float (*rows)[kAttrs], __m256* out) {
    __m256 t[8], u[8];
    for (int k = 0; k < 8; k += 2) {
        const __m256 a = _mm256_load_ps(rows[k]), b = _mm256_load_ps(rows[k + 1]);
        t[k] = _mm256_unpacklo_ps(a, b);
        t[k + 1] = _mm256_unpackhi_ps(a, b);
    }
    for (int k = 0; k < 8; k += 4) {
        u[k] = _mm256_shuffle_ps(t[k], t[k + 2], _MM_SHUFFLE(1, 0, 1, 0));
        u[k + 1] = _mm256_shuffle_ps(t[k], t[k + 2], _MM_SHUFFLE(3, 2, 3, 2));
        u[k + 2] = _mm256_shuffle_ps(t[k + 1], t[k + 3], _MM_SHUFFLE(1, 0, 1, 0));
        u[k + 3] = _mm256_shuffle_ps(t[k + 1], t[k + 3], _MM_SHUFFLE(3, 2, 3, 2));
    }
    for (int k = 0; k < 4; ++k) {
        out[k] = _mm256_permute2f128_ps(u[k], u[k + 4], 0x20);
        out[k + 4] = _mm256_permute2f128_ps(u[k], u[k + 4], 0x31);
    }
}

template <bool Textured, bool Linear>
__attribute__((target("avx2"))) void ShadeHeld(const Wide& w, LaneBatch& b) {
    if (!b.n) return;
    WideRow r;
    __m256 dx[kAttrs];
    Transpose8(b.start, r.at);
    Transpose8(b.step, dx);
    r.w0 = _mm256_setzero_ps();
    r.dLo = r.dHi = _mm256_setzero_si256();
    r.keepsTexel = false;
    r.xa = 0;
    r.trow = r.trow2 = b.trow;
    r.zrow = r.zrow2 = b.zrow;
    r.tOff = _mm256_load_si256(reinterpret_cast<const __m256i*>(b.tOff));
    r.zOff = _mm256_load_si256(reinterpret_cast<const __m256i*>(b.zOff));
    const __m256 fx = _mm256_cvtepi32_ps(_mm256_load_si256(reinterpret_cast<const __m256i*>(b.fx)));
    ShadeGroup<Textured, Linear, kLanes>(w, r, 0, fx, LaneMask(b.n), false, dx);
    for (int i = 0; i < b.n; ++i) b.held[b.row[i]] = 0;
    b.n = 0;
}

// Holds a small triangle's covered pixels, shading eight at a time.
template <bool Textured, bool Linear>
struct LaneCollector {
    const Wide& w;
    LaneBatch& b;

    __attribute__((target("avx2"), always_inline)) inline void Block(int y, bool two, int g, __m256i, unsigned bits,
                                                                     const int* xa, const __m256* start, bool) {
        const DrawState& d = *w.d;
        const int shift = g - b.tx0, row = y - b.ty0;
        unsigned held = (b.held[row] >> shift) & 0xFu;
        if (two) held |= ((b.held[row + 1] >> shift) & 0xFu) << 4;
        if (held & bits) ShadeHeld<Textured, Linear>(w, b);
        for (; bits; bits &= bits - 1) {
            const int i = __builtin_ctz(bits), h = i >> 2, x = g + (i & 3);
            const int n = b.n;
            _mm256_store_ps(b.start[n], start[h]);
            _mm256_store_ps(b.step[n], w.planeB);
            b.fx[n] = x - xa[h];
            b.tOff[n] = (row + h) * d.targetPitch + x * 4;
            b.zOff[n] = (row + h) * d.depthPitch + x * 4;
            b.row[n] = row + h;
            b.held[row + h] |= 1u << (x - b.tx0);
            if (++b.n == 8) ShadeHeld<Textured, Linear>(w, b);
        }
    }
};

// Triangles whose clipped box is smaller than this in both directions are held pixel by pixel.
constexpr int kHeldBelow = 4;

template <bool Textured, bool Linear>
__attribute__((target("avx2"))) void ShadeTriangle8(Wide& w, LaneBatch* held, const float* pl, const Prim& p, int x0,
                                                    int y0, int x1, int y1) {
    const DrawState& d = *w.d;
    WideEdge e[3];
    for (int k = 0; k < 3; ++k) {
        // a * (0, 1, 2, 3) as a + 2a masked lane by lane.
        const int64_t a = p.ea[k];
        const __m256i av = _mm256_set1_epi64x(a);
        e[k].stepLo = _mm256_add_epi64(_mm256_and_si256(av, _mm256_setr_epi64x(0, -1, 0, -1)),
                                       _mm256_and_si256(_mm256_slli_epi64(av, 1), _mm256_setr_epi64x(0, 0, -1, -1)));
        e[k].a = a;
        e[k].b = p.eb[k];
        e[k].c = p.ec[k];
    }
    // A small box is cheaper to test pixel by pixel than to classify first.
    if (held && x1 - x0 < kHeldBelow && y1 - y0 < kHeldBelow) {
        LoadPlanes<Textured, false>(w, pl);
        LaneCollector<Textured, Linear> collect{w, *held};
        PairBlocks(w, p, e, x0, x0, y0, x1, y1, collect);  // held pixels need no alignment
        return;
    }
    const int where = Classify(p, x0, y0, x1, y1);
    if (where < 0) return;
    if (held) ShadeHeld<Textured, Linear>(w, *held);  // they come first
    InitPrim<Textured>(w, pl);
    for (int k = 0; k < 3; ++k) {
        const int64_t a = p.ea[k];
        e[k].stepHi = _mm256_setr_epi64x(4 * a, 5 * a, 6 * a, 7 * a);
    }
    const __m256i index = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    WideRow r;
    if (x1 - x0 < kPairsBelow) {
        PairShader<Textured, Linear> shader{w, {}, -1};
        PairBlocks(w, p, e, x0 & ~3, x0, y0, x1, y1, shader);
        return;
    }
    const int gx0 = x0 & ~7;
    if (x1 - x0 >= kSolveRowsFrom) {
        // Wide triangles: each row's run solved once, then whole groups but at its ends.
        for (int y = y0; y <= y1; ++y) {
            int lo = x0, hi = x1;
            if (where == 0 && !TriangleRow(p, y, x0, x1, &lo, &hi)) continue;
            InitRow<Textured>(r, w, pl, p, y, lo);
            for (int g = lo & ~7; g <= hi; g += 8) {
                __m256i mask = _mm256_and_si256(_mm256_cmpgt_epi32(_mm256_set1_epi32(hi - g + 1), index),
                                                _mm256_cmpgt_epi32(index, _mm256_set1_epi32(lo - g - 1)));
                ShadeGroup<Textured, Linear>(w, r, g, RowSteps(r, g), mask, g + 8 <= d.sx1);
            }
        }
        return;
    }
    for (int y = y0; y <= y1; ++y) {
        const int64_t rowValue[3] = {e[0].b * y + e[0].c, e[1].b * y + e[1].c, e[2].b * y + e[2].c};
        bool started = false;
        for (int g = gx0; g <= x1; g += 8) {
            // Pixels of the group inside [x0, x1].
            __m256i range = _mm256_and_si256(_mm256_cmpgt_epi32(_mm256_set1_epi32(x1 - g + 1), index),
                                             _mm256_cmpgt_epi32(index, _mm256_set1_epi32(x0 - g - 1)));
            __m256i mask = _mm256_and_si256(Coverage(e, rowValue, g), range);
            const int bits = _mm256_movemask_ps(_mm256_castsi256_ps(mask));
            if (!bits) {
                if (started) break;  // the triangle is convex: its row has ended
                continue;
            }
            if (!started) {
                InitRow<Textured>(r, w, pl, p, y, g + __builtin_ctz(unsigned(bits)));
                started = true;
            }
            ShadeGroup<Textured, Linear>(w, r, g, RowSteps(r, g), mask, g + 8 <= d.sx1);
        }
    }
}

constexpr size_t kFetchAhead = 6;  // triangles

// The texels about a triangle's plane origin (its box's corner), asked for ahead like its target.
__attribute__((target("avx2"))) inline void FetchTexelsAhead(const Wide& w, const float* pl) {
    const DrawState& d = *w.d;
    const int tc = d.stageCoordPlane[0];
    const Sampler& s = d.samplers[0];
    const LevelView& lv = s.levels[s.baseLevel];
    const float rq = 1.0f / pl[3];
    const int iu = FloorToInt(pl[3 * tc] * rq * float(lv.width) - 0.5f);
    const int iv = FloorToInt(pl[3 * tc + 3] * rq * float(lv.height) - 0.5f);
    const auto address = [](int i, int size, bool wrap) { return wrap ? i & (size - 1) : std::clamp(i, 0, size - 1); };
    const int x = address(iu, lv.width, d.fastWrapU);
    for (int y : {address(iv, lv.height, d.fastWrapV), address(iv + 1, lv.height, d.fastWrapV)})
        _mm_prefetch(reinterpret_cast<const char*>(lv.bits + size_t(y) * size_t(lv.pitch) + size_t(x) * 4), _MM_HINT_T0);
}

// The triangles of one tile's bin, the draw's constants made once.
template <bool Textured, bool Linear>
__attribute__((target("avx2"))) void ShadeTriangles8(const DrawState& d, const float* planes, const Prim* prims,
                                                     const uint32_t* list, size_t n, int tx0, int ty0, int tx1,
                                                     int ty1) {
    Wide w;
    InitDraw<Textured>(w, d);
    // Offsets of held pixels from the tile's first row stay within 32-bit lanes.
    constexpr int kPitchForLanes = 1 << 25;
    static thread_local LaneBatch batch;
    LaneBatch* held = nullptr;
    if (d.targetPitch < kPitchForLanes && d.depthPitch < kPitchForLanes) {
        held = &batch;
        held->tx0 = tx0;
        held->ty0 = ty0;
        held->trow = d.target + size_t(ty0) * size_t(d.targetPitch);
        held->zrow = d.depth ? d.depth + size_t(ty0) * size_t(d.depthPitch) : nullptr;
    }
    for (size_t i = 0; i < n; ++i) {
        if (i + kFetchAhead < n) {
            // The target and depth of a triangle a few ahead are mostly out of the caches
            // since the clear: asked for now, they arrive while this one is shaded.
            const Prim& q = prims[list[i + kFetchAhead]];
            const int qx = std::clamp(q.minX, tx0, tx1), qy = std::clamp(q.minY, ty0, ty1);
            const int qy2 = std::min(qy + 1, std::min(q.maxY, ty1));
            for (int y : {qy, qy2}) {
                _mm_prefetch(reinterpret_cast<const char*>(d.target + size_t(y) * size_t(d.targetPitch) + size_t(qx) * 4),
                             _MM_HINT_T0);
                if (d.depth)
                    _mm_prefetch(
                        reinterpret_cast<const char*>(d.depth + size_t(y) * size_t(d.depthPitch) + size_t(qx) * 4),
                        _MM_HINT_T0);
            }
            if constexpr (Textured) FetchTexelsAhead(w, planes + q.planeOffset);
        }
        const Prim& p = prims[list[i]];
        int x0 = std::max(p.minX, tx0), x1 = std::min(p.maxX, tx1);
        int y0 = std::max(p.minY, ty0), y1 = std::min(p.maxY, ty1);
        if (x0 > x1 || y0 > y1) continue;
        ShadeTriangle8<Textured, Linear>(w, held, planes + p.planeOffset, p, x0, y0, x1, y1);
    }
    if (held) ShadeHeld<Textured, Linear>(w, *held);
}

}  // namespace

bool HasAvx2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

void ShadeSpanFastAvx2(const DrawState& d, const float* pl, const Prim& p, int y, int xa, int xb) {
    if (!d.fastTextured) return ShadeSpan8<false, false>(d, pl, p, y, xa, xb);
    if (d.fastLinear) return ShadeSpan8<true, true>(d, pl, p, y, xa, xb);
    ShadeSpan8<true, false>(d, pl, p, y, xa, xb);
}

void ShadeTrianglesFastAvx2(const DrawState& d, const float* planes, const Prim* prims, const uint32_t* list,
                            size_t n, int x0, int y0, int x1, int y1) {
    if (!d.fastTextured) return ShadeTriangles8<false, false>(d, planes, prims, list, n, x0, y0, x1, y1);
    if (d.fastLinear) return ShadeTriangles8<true, true>(d, planes, prims, list, n, x0, y0, x1, y1);
    ShadeTriangles8<true, false>(d, planes, prims, list, n, x0, y0, x1, y1);
}

}  // namespace tessark::sw

#else

namespace tessark::sw {
bool HasAvx2() { return false; }
void ShadeSpanFastAvx2(const DrawState&, const float*, const Prim&, int, int, int) {}
void ShadeTrianglesFastAvx2(const DrawState&, const float*, const Prim*, const uint32_t*, size_t, int, int, int, int) {}
}  // namespace tessark::sw

#endif
