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

// (a * (256 - w) + b * w + 128) >> 8 on 16-bit lanes, w already spread over each pixel's words.
__attribute__((target("avx2"))) inline __m256i Lerp256(__m256i a, __m256i b, __m256i w) {
    __m256i iw = _mm256_sub_epi16(_mm256_set1_epi16(256), w);
    __m256i v = _mm256_add_epi16(_mm256_mullo_epi16(a, iw), _mm256_mullo_epi16(b, w));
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

// Source alpha over the destination.
__attribute__((target("avx2"))) inline __m256i BlendOver(__m256i px, __m256i dw) {
    __m256i a = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(px, 0xFF), 0xFF);
    __m256i ia = _mm256_sub_epi16(_mm256_set1_epi16(255), a);
    __m256i v = _mm256_add_epi16(_mm256_add_epi16(_mm256_mullo_epi16(px, a), _mm256_mullo_epi16(dw, ia)),
                                 _mm256_set1_epi16(128));
    return _mm256_srli_epi16(_mm256_add_epi16(v, _mm256_srli_epi16(v, 8)), 8);
}

template <bool Textured, bool Linear>
__attribute__((target("avx2"))) void ShadeFast8(const DrawState& d, const float* pl, const Prim& p, int y, int xa,
                                                int xb) {
    const int dp = d.diffusePlane;
    const int tc = d.stageCoordPlane[0];
    const float fy = float(y - p.oy), fx0 = float(xa - p.ox);
    auto rowOf = [&](int k) { return pl[3 * k] + pl[3 * k + 2] * fy + pl[3 * k + 1] * fx0; };
    const float z0 = rowOf(0), zdx = pl[1];
    const float q0 = rowOf(1), qdx = pl[4];
    const bool constW = qdx == 0.0f;
    const __m256 w0 = _mm256_set1_ps(1.0f / q0);
    __m256 c0[4], cdx[4];
    for (int k = 0; k < 4; ++k) {
        c0[k] = _mm256_set1_ps(rowOf(dp + k));
        cdx[k] = _mm256_set1_ps(pl[3 * (dp + k) + 1]);
    }
    __m256 u0 = _mm256_setzero_ps(), udx = u0, v0 = u0, vdx = u0, tw = u0, th = u0;
    __m256i maskU = _mm256_setzero_si256(), maskV = maskU, pitch = maskU;
    const int* bits = nullptr;
    if constexpr (Textured) {
        u0 = _mm256_set1_ps(rowOf(tc));
        udx = _mm256_set1_ps(pl[3 * tc + 1]);
        v0 = _mm256_set1_ps(rowOf(tc + 1));
        vdx = _mm256_set1_ps(pl[3 * (tc + 1) + 1]);
        const Sampler& s = d.samplers[0];
        const LevelView& lv = s.levels[s.baseLevel];
        tw = _mm256_set1_ps(float(lv.width));
        th = _mm256_set1_ps(float(lv.height));
        maskU = _mm256_set1_epi32(lv.width - 1);
        maskV = _mm256_set1_epi32(lv.height - 1);
        pitch = _mm256_set1_epi32(lv.pitch);
        bits = reinterpret_cast<const int*>(lv.bits);
    }
    uint8_t* trow = d.target + size_t(y) * size_t(d.targetPitch);
    uint8_t* zrow = d.depth ? d.depth + size_t(y) * size_t(d.depthPitch) : nullptr;
    const bool xrgbTarget = d.targetFormat == D3DFMT_X8R8G8B8;
    const bool depthActive = d.depthStencilActive, flat = d.flat, wrapU = d.fastWrapU, wrapV = d.fastWrapV;
    const bool alphaBlend = d.needDest;  // the only blend this path takes
    const __m256i texOr = _mm256_set1_epi32(d.fastXrgb ? int(0xFF000000u) : 0);
    const __m256i xrgbOut = _mm256_set1_epi32(xrgbTarget ? int(0xFF000000u) : 0);
    const __m256 one = _mm256_set1_ps(1.0f), zero = _mm256_setzero_ps();
    const __m256 c255 = _mm256_set1_ps(255.0f), half = _mm256_set1_ps(0.5f), c256 = _mm256_set1_ps(256.0f);
    const __m256 zBias = _mm256_set1_ps(d.zBias);
    const __m256d zMax = _mm256_set1_pd(d.zMax), halfD = _mm256_set1_pd(0.5);

    // Per-word choice of x (texture or diffuse) and y (255, texture or diffuse): B, G, R, A.
    const auto xt = [](uint8_t f) { return f == kFastT || f == kFastTD || f == kFastTT; };
    const auto yOf = [](uint8_t f) { return f == kFastTD ? 2 : f == kFastTT ? 1 : f == kFastDD ? 2 : 0; };
    const int colorY = yOf(d.fastColor), alphaY = yOf(d.fastAlpha);
    const __m256i xMaskT = Words(xt(d.fastColor), xt(d.fastAlpha));
    const __m256i yMaskT = Words(colorY == 1, alphaY == 1);
    const __m256i yMaskD = Words(colorY == 2, alphaY == 2);
    const __m256i y255 = _mm256_and_si256(Words(colorY == 0, alphaY == 0), _mm256_set1_epi16(255));
    const __m256i zeroI = _mm256_setzero_si256();
    const __m256 lane = _mm256_setr_ps(0, 1, 2, 3, 4, 5, 6, 7);

    for (int x = xa; x <= xb; x += 8) {
        const int live = std::min(8, xb - x + 1);
        __m256i mask = LaneMask(live);
        const __m256 fx = _mm256_add_ps(_mm256_set1_ps(float(x - xa)), lane);
        int* zp = zrow ? reinterpret_cast<int*>(zrow + size_t(x) * 4) : nullptr;
        __m256i zWord = zeroI, zi = zeroI;
        if (depthActive) {
            __m256 zf = _mm256_add_ps(_mm256_add_ps(_mm256_set1_ps(z0), _mm256_mul_ps(_mm256_set1_ps(zdx), fx)), zBias);
            zf = _mm256_min_ps(_mm256_max_ps(zf, zero), one);
            __m128i lo = _mm256_cvttpd_epi32(_mm256_add_pd(_mm256_mul_pd(_mm256_cvtps_pd(_mm256_castps256_ps128(zf)), zMax), halfD));
            __m128i hi = _mm256_cvttpd_epi32(_mm256_add_pd(_mm256_mul_pd(_mm256_cvtps_pd(_mm256_extractf128_ps(zf, 1)), zMax), halfD));
            zi = _mm256_set_m128i(hi, lo);
            zWord = _mm256_maskload_epi32(zp, mask);
            __m256i pass = DepthPasses(d.zFunc, zi, _mm256_srli_epi32(zWord, 8));
            if (d.zWrite) {
                __m256i nz = _mm256_or_si256(_mm256_slli_epi32(zi, 8), _mm256_and_si256(zWord, _mm256_set1_epi32(0xFF)));
                _mm256_maskstore_epi32(zp, _mm256_and_si256(mask, pass), nz);
            }
            mask = _mm256_and_si256(mask, pass);
            if (_mm256_testz_si256(mask, mask)) continue;
        }
        __m256 w = constW ? w0 : _mm256_div_ps(one, _mm256_add_ps(_mm256_set1_ps(q0), _mm256_mul_ps(_mm256_set1_ps(qdx), fx)));
        __m256 cw = flat ? one : w;
        // Diffuse as 0xAARRGGBB words.
        __m256i dc[4];
        for (int k = 0; k < 4; ++k) {
            __m256 c = _mm256_mul_ps(_mm256_add_ps(c0[k], _mm256_mul_ps(cdx[k], fx)), cw);
            c = _mm256_min_ps(_mm256_max_ps(c, zero), one);
            dc[k] = _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(c, c255), half));
        }
        __m256i dArgb = _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi32(dc[3], 24), _mm256_slli_epi32(dc[0], 16)),
                                        _mm256_or_si256(_mm256_slli_epi32(dc[1], 8), dc[2]));
        __m256i dLo = _mm256_unpacklo_epi8(dArgb, zeroI), dHi = _mm256_unpackhi_epi8(dArgb, zeroI);
        __m256i tLo = _mm256_set1_epi16(255), tHi = tLo;
        if constexpr (Textured) {
            __m256 u = _mm256_mul_ps(_mm256_mul_ps(_mm256_add_ps(u0, _mm256_mul_ps(udx, fx)), w), tw);
            __m256 v = _mm256_mul_ps(_mm256_mul_ps(_mm256_add_ps(v0, _mm256_mul_ps(vdx, fx)), w), th);
            if constexpr (Linear) {
                __m256i fu = Floor(_mm256_mul_ps(_mm256_sub_ps(u, half), c256));
                __m256i fv = Floor(_mm256_mul_ps(_mm256_sub_ps(v, half), c256));
                __m256i iu = _mm256_srai_epi32(fu, 8), iv = _mm256_srai_epi32(fv, 8);
                const __m256i byte = _mm256_set1_epi32(255), oneI = _mm256_set1_epi32(1);
                __m256i x0 = Address(iu, maskU, wrapU), x1 = Address(_mm256_add_epi32(iu, oneI), maskU, wrapU);
                __m256i y0 = Address(iv, maskV, wrapV), y1 = Address(_mm256_add_epi32(iv, oneI), maskV, wrapV);
                __m256i a, b, c, e;
                const __m256i adjacent = _mm256_cmpeq_epi32(x1, _mm256_add_epi32(x0, oneI));
                if (_mm256_movemask_epi8(adjacent) == -1) {
                    FetchPairs(bits, pitch, x0, y0, texOr, &a, &b);
                    FetchPairs(bits, pitch, x0, y1, texOr, &c, &e);
                } else {  // a lane at the texture's edge
                    a = Fetch(bits, pitch, x0, y0, texOr);
                    b = Fetch(bits, pitch, x1, y0, texOr);
                    c = Fetch(bits, pitch, x0, y1, texOr);
                    e = Fetch(bits, pitch, x1, y1, texOr);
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
                __m256i t = Fetch(bits, pitch, Address(Floor(u), maskU, wrapU), Address(Floor(v), maskV, wrapV), texOr);
                tLo = _mm256_unpacklo_epi8(t, zeroI);
                tHi = _mm256_unpackhi_epi8(t, zeroI);
            }
        }
        __m256i pLo = Combine(tLo, dLo, xMaskT, yMaskT, yMaskD, y255);
        __m256i pHi = Combine(tHi, dHi, xMaskT, yMaskT, yMaskD, y255);
        int* tp = reinterpret_cast<int*>(trow + size_t(x) * 4);
        if (alphaBlend) {
            __m256i dst = _mm256_or_si256(_mm256_maskload_epi32(tp, mask), xrgbOut);
            pLo = BlendOver(pLo, _mm256_unpacklo_epi8(dst, zeroI));
            pHi = BlendOver(pHi, _mm256_unpackhi_epi8(dst, zeroI));
        }
        _mm256_maskstore_epi32(tp, mask, _mm256_or_si256(_mm256_packus_epi16(pLo, pHi), xrgbOut));
    }
}

}  // namespace

bool HasAvx2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

void ShadeSpanFastAvx2(const DrawState& d, const float* pl, const Prim& p, int y, int xa, int xb) {
    if (!d.fastTextured) return ShadeFast8<false, false>(d, pl, p, y, xa, xb);
    if (d.fastLinear) return ShadeFast8<true, true>(d, pl, p, y, xa, xb);
    ShadeFast8<true, false>(d, pl, p, y, xa, xb);
}

}  // namespace tessark::sw

#else

namespace tessark::sw {
bool HasAvx2() { return false; }
void ShadeSpanFastAvx2(const DrawState&, const float*, const Prim&, int, int, int) {}
}  // namespace tessark::sw

#endif
