// The common layer in 8-bit integer arithmetic: at most one 32-bit texture combined with diffuse
// by select or modulate, optional depth test and blend into a 32-bit target. Span() picks this
// path or the general one for each span.
#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "raster/output_merge.h"
#include "raster/raster_internal.h"

namespace tessark::sw {

namespace {
inline uint32_t Mul255(uint32_t a, uint32_t b) {  // round(a * b / 255)
    // The x >> 8 term turns the shift by 256 into a rounded division by 255, exact for factors of
    // 0..255. For 255 * 255, x is 65153 and x >> 8 is 254, so the sum 65407 gives 255; without the
    // term full white would drop to 254.
    uint32_t x = a * b + 128;
    return (x + (x >> 8)) >> 8;
}
#if !defined(__SSE2__)
// Filters two channels per multiply, each in its own 16-bit field. The weights add up to 256, so a
// field reaches at most 255 * 256 + 128 = 65408 and cannot carry into its neighbour. The ag half
// keeps its result in the upper bytes and so needs no shift.
inline uint32_t LerpArgb(uint32_t a, uint32_t b, uint32_t w) {  // w in [0, 256], rounded
    uint32_t iw = 256 - w;
    uint32_t rb = (((a & 0x00FF00FFu) * iw + (b & 0x00FF00FFu) * w + 0x00800080u) >> 8) & 0x00FF00FFu;
    uint32_t ag = (((a >> 8) & 0x00FF00FFu) * iw + ((b >> 8) & 0x00FF00FFu) * w + 0x00800080u) & 0xFF00FF00u;
    return rb | ag;
}
#endif
// Gives a blend factor in 0..255 for one channel: s and dst are that channel's source and
// destination values, sa and da the two alphas. For the alpha channel the caller passes the alphas
// as s and dst too, so the colour factors act as alpha factors there.
inline uint32_t FastFactor(uint32_t f, uint32_t s, uint32_t sa, uint32_t dst, uint32_t da) {
    switch (f) {
    case D3DBLEND_ZERO: return 0;
    case D3DBLEND_ONE: return 255;
    case D3DBLEND_SRCCOLOR: return s;
    case D3DBLEND_INVSRCCOLOR: return 255 - s;
    case D3DBLEND_SRCALPHA: return sa;
    case D3DBLEND_INVSRCALPHA: return 255 - sa;
    case D3DBLEND_DESTALPHA: return da;
    case D3DBLEND_INVDESTALPHA: return 255 - da;
    case D3DBLEND_DESTCOLOR: return dst;
    default: return 255 - dst;  // INVDESTCOLOR
    }
}
}  // namespace

// Shades pixels xa to xb of row y, both ends included. Each pixel goes through depth, colour,
// texture, combination, specular and fog, alpha test, blend and store, and a continue drops it at
// the first test it fails.
template <bool Textured, bool Linear>
void Rasterizer::Impl::ShadeSpanFast(const float* pl, const Prim& p, int y, int xa, int xb) const {
    const DrawState& d = ds;
    const int dp = d.diffusePlane;
    const int tc = d.stageCoordPlane[0];
    float fy = float(y - p.oy), fx0 = float(xa - p.ox);
    // Plane k is three floats: the value at the primitive's origin, the step along x and the step
    // along y. The y term is added before the x term as in RowStart of the AVX2 path; another
    // order may round differently and make the two paths disagree.
    auto rowOf = [&](int k) { return pl[3 * k] + pl[3 * k + 2] * fy + pl[3 * k + 1] * fx0; };
    float z0 = rowOf(0), zdx = pl[1];
    float q0 = rowOf(1), qdx = pl[4];
    float c0[4], cdx[4];
    for (int k = 0; k < 4; ++k) {
        c0[k] = rowOf(dp + k);
        cdx[k] = pl[3 * (dp + k) + 1];
    }
    float u0 = 0, udx = 0, v0 = 0, vdx = 0;
    const LevelView* lv = nullptr;
    float tw = 0, th = 0;
    uint32_t maskU = 0, maskV = 0;
    if constexpr (Textured) {
        u0 = rowOf(tc);
        udx = pl[3 * tc + 1];
        v0 = rowOf(tc + 1);
        vdx = pl[3 * (tc + 1) + 1];
        const Sampler& s = d.samplers[0];
        lv = &s.levels[s.baseLevel];
        tw = float(lv->width);
        th = float(lv->height);
        // One value serves both address modes: the bit mask when wrapping, which needs a
        // power-of-two size, and the last valid index when clamping. With a width of 64, index -1
        // wraps to 63 and clamps to 0.
        maskU = uint32_t(lv->width - 1);
        maskV = uint32_t(lv->height - 1);
    }
    uint8_t* trow = d.target + size_t(y) * size_t(d.targetPitch);
    uint8_t* zrow = d.depth ? d.depth + size_t(y) * size_t(d.depthPitch) : nullptr;
    const bool xrgbTarget = d.targetFormat == D3DFMT_X8R8G8B8;
    // Constant rhw along the row (screen-aligned or pre-transformed layers): one division.
    const bool constW = qdx == 0.0f;
    const float w0 = 1.0f / q0;
    // Specular add and fog on the 8-bit colour.
    const bool specAdd = d.specularAdd;
    const int fogKind = d.fogKind;
    const bool specFog = specAdd || fogKind != 0;
    float s0[3] = {0, 0, 0}, sdx[3] = {0, 0, 0};
    if (d.specularPlane >= 0)
        for (int k = 0; k < 3; ++k) {
            s0[k] = rowOf(d.specularPlane + k);
            sdx[k] = pl[3 * (d.specularPlane + k) + 1];
        }
    const float f0 = d.fogPlane >= 0 ? rowOf(d.fogPlane) : 1.0f, fdx = d.fogPlane >= 0 ? pl[3 * d.fogPlane + 1] : 0.0f;
    const uint32_t fogR = ToU8(d.fogColor.r), fogG = ToU8(d.fogColor.g), fogB = ToU8(d.fogColor.b);
    // Specular is added before fog, so fog covers the highlight as well. Alpha is not passed in,
    // which leaves the alpha test and the blend with the combined alpha.
    auto applySpecFog = [&](uint32_t& r, uint32_t& g, uint32_t& b, float fx, float w, float cw) {
        if (specAdd) {
            r = std::min(255u, r + ToU8((s0[0] + sdx[0] * fx) * cw));
            g = std::min(255u, g + ToU8((s0[1] + sdx[1] * fx) * cw));
            b = std::min(255u, b + ToU8((s0[2] + sdx[2] * fx) * cw));
        }
        if (fogKind) {
            float f;
            if (fogKind == 1) f = (f0 + fdx * fx) * cw;
            else f = TableFog(d, d.fogFromW ? w : z0 + zdx * fx);
            // f8 is the weight of the layer's own colour: 255 keeps it and 0 gives pure fog
            // colour. With r = 200, fogR = 0 and f8 = 128, (25600 + 127) / 255 gives 100.
            uint32_t f8 = ToU8(f), i8 = 255 - f8;
            r = (r * f8 + fogR * i8 + 127) / 255;
            g = (g * f8 + fogG * i8 + 127) / 255;
            b = (b * f8 + fogB * i8 + 127) / 255;
        }
    };
    // Locals: stores into the target may alias anything reached through a pointer.
    const bool depthActive = d.depthStencilActive, flat = d.flat, xrgbTex = d.fastXrgb;
    const bool wrapU = d.fastWrapU, wrapV = d.fastWrapV;
    const float zBias = d.zBias;
    const uint8_t* const bits = Textured ? lv->bits : nullptr;
    const size_t pitch = Textured ? size_t(lv->pitch) : 0;
    const size_t depthBpp = size_t(d.depthBpp);
    // Each channel is x * y / 255 with x the texture or diffuse and y 255, texture or diffuse.
    const bool colorXT = d.fastColor == kFastT || d.fastColor == kFastTD || d.fastColor == kFastTT;
    // Codes for y: 0 is 255, 1 the texture, 2 the diffuse. A kind other than the four tested here
    // ends up as diffuse * 255 / 255, the plain diffuse.
    const int colorY = d.fastColor == kFastTD ? 2 : d.fastColor == kFastTT ? 1 : d.fastColor == kFastDD ? 2 : 0;
    const bool alphaXT = d.fastAlpha == kFastT || d.fastAlpha == kFastTD || d.fastAlpha == kFastTT;
    const int alphaY = d.fastAlpha == kFastTD ? 2 : d.fastAlpha == kFastTT ? 1 : d.fastAlpha == kFastDD ? 2 : 0;
    // Source alpha over the destination has its own branch in the loop; other factor pairs go
    // through FastFactor under needDest.
    const bool alphaBlend = d.blend && d.srcBlend == D3DBLEND_SRCALPHA && d.dstBlend == D3DBLEND_INVSRCALPHA;
    const bool needDest = d.needDest;
    const uint32_t srcBlend = d.srcBlend, dstBlend = d.dstBlend;
    const bool alphaTest = d.alphaTest;
    const uint32_t alphaFunc = d.alphaFunc, alphaRef = d.alphaRef;
    auto pick = [](bool xt, int y, uint32_t t, uint32_t dv) {
        uint32_t a = xt ? t : dv;
        uint32_t b = y == 0 ? 255u : y == 1 ? t : dv;
        return Mul255(a, b);
    };
    // An X8 texture has no meaningful alpha byte, so it is forced to 255 as each texel is read,
    // before filtering.
    const uint32_t xrgbOr = xrgbTex ? 0xFF000000u : 0u;
    const uint32_t dstOr = xrgbTarget ? 0xFF000000u : 0u;
    const uint32_t xrgbOut = xrgbTarget ? 0xFF000000u : 0u;
    (void)xrgbOr;
    (void)dstOr;
#if defined(__SSE2__)
    // The planes run R, G, B, A; the lanes are reordered to B, G, R, A so that packing them to
    // bytes gives 0xAARRGGBB directly.
    const __m128 c0v = _mm_setr_ps(c0[2], c0[1], c0[0], c0[3]);
    const __m128 cdxv = _mm_setr_ps(cdx[2], cdx[1], cdx[0], cdx[3]);
    // Per-lane choice of x (texture or diffuse) and y (255, texture or diffuse), lanes B, G, R, A.
    auto lanes = [](bool c, bool a) {
        short vc = c ? short(-1) : short(0), va = a ? short(-1) : short(0);
        return _mm_setr_epi16(vc, vc, vc, va, 0, 0, 0, 0);
    };
    const __m128i xMaskT = lanes(colorXT, alphaXT);
    const __m128i yMaskT = lanes(colorY == 1, alphaY == 1);
    const __m128i yMaskD = lanes(colorY == 2, alphaY == 2);
    // The three y masks do not overlap, so OR-ing the masked texture, the masked diffuse and this
    // constant selects one y per lane.
    const __m128i y255 = _mm_and_si128(lanes(colorY == 0, alphaY == 0), _mm_set1_epi16(255));
#endif
    for (int x = xa; x <= xb; ++x) {
        // The distance is taken afresh from x rather than summed step by step, so rounding errors
        // do not build up along a long span.
        float fx = float(x - xa);
        uint32_t zi = 0;
        if (depthActive) {
            float zf = z0 + zdx * fx + zBias;
            // Done in double because depth can have 24 bits, which fill a float's significand and
            // leave no room for the added half.
            zi = uint32_t(double(Sat(zf)) * d.zMax + 0.5);
            // Without an alpha test the depth test comes first and saves the shading of hidden
            // pixels. With one it waits until the alpha is known, since a pixel the alpha test
            // drops must not touch depth or stencil.
            if (!alphaTest && !DepthStencil(d, zrow + size_t(x) * depthBpp, zi)) continue;
        }
        float w = constW ? w0 : 1.0f / (q0 + qdx * fx);
        // With flat set the colours are linear on screen and used as they are; otherwise they are
        // multiplied by w to undo the perspective. Texture coordinates are multiplied by w in both
        // cases.
        float cw = flat ? 1.0f : w;
        (void)constW;
#if defined(__SSE2__)
        // The same arithmetic as the scalar code below, four channels at a time (B, G, R, A).
        const __m128i zero = _mm_setzero_si128();
        __m128 cv = _mm_add_ps(c0v, _mm_mul_ps(cdxv, _mm_set1_ps(fx)));
        cv = _mm_mul_ps(cv, _mm_set1_ps(cw));
        // The max comes first with zero as its second operand, which is what the instruction
        // returns for a NaN, so a NaN colour becomes 0.
        cv = _mm_min_ps(_mm_max_ps(cv, _mm_setzero_ps()), _mm_set1_ps(1.0f));
        __m128i di = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(cv, _mm_set1_ps(255.0f)), _mm_set1_ps(0.5f)));
        di = _mm_packs_epi32(di, di);
        __m128i ti = _mm_set1_epi16(255);
        if constexpr (Textured) {
            float u = (u0 + udx * fx) * w * tw, v = (v0 + vdx * fx) * w * th;
            auto addr = [](int i, uint32_t mask, bool wrap) -> uint32_t {
                if (wrap) return uint32_t(i) & mask;
                return i < 0 ? 0u : (uint32_t(i) > mask ? mask : uint32_t(i));
            };
            auto fetch = [&](uint32_t tx, uint32_t ty) {
                return _mm_cvtsi32_si128(int(Load32(bits + ty * pitch + tx * 4) | xrgbOr));
            };
            if constexpr (Linear) {
                // Texel centres lie at half coordinates, hence the 0.5, and the position keeps 8
                // fraction bits. u = 10.25 gives fu = 2496: iu = 9 and wu = 192, so texel 9 weighs
                // 64 and texel 10 weighs 192. Below zero the shift still rounds down: u = 0.25
                // gives fu = -64, iu = -1 and wu = 192.
                int fu = FloorToInt((u - 0.5f) * 256.0f), fv = FloorToInt((v - 0.5f) * 256.0f);
                int iu = fu >> 8, iv = fv >> 8;
                short wu = short(fu & 255), wv = short(fv & 255);
                // The right neighbour is addressed on its own because at the last column it wraps
                // to 0 or clamps to the same texel.
                uint32_t x0 = addr(iu, maskU, wrapU), x1 = addr(iu + 1, maskU, wrapU);
                uint32_t y0 = addr(iv, maskV, wrapV), y1 = addr(iv + 1, maskV, wrapV);
                __m128i top = _mm_unpacklo_epi8(_mm_unpacklo_epi32(fetch(x0, y0), fetch(x1, y0)), zero);
                __m128i bot = _mm_unpacklo_epi8(_mm_unpacklo_epi32(fetch(x0, y1), fetch(x1, y1)), zero);
                // The left texel sits in the low four words and the right one in the high four, so
                // the weights 256 - wu and wu are laid out the same way.
                __m128i wx = _mm_set_epi16(wu, wu, wu, wu, short(256 - wu), short(256 - wu), short(256 - wu), short(256 - wu));
                top = _mm_mullo_epi16(top, wx);
                bot = _mm_mullo_epi16(bot, wx);
                const __m128i round = _mm_set1_epi16(128);
                // Shifting by 8 bytes brings the right texel's products onto the left's. The sum
                // with rounding is at most 65408, which fits an unsigned word, so the shift must
                // be the logical one.
                top = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(top, _mm_srli_si128(top, 8)), round), 8);
                bot = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(bot, _mm_srli_si128(bot, 8)), round), 8);
                __m128i wy = _mm_set_epi16(wv, wv, wv, wv, short(256 - wv), short(256 - wv), short(256 - wv), short(256 - wv));
                // The rows are mixed only after each has been rounded to 8 bits, the same order as
                // the nested LerpArgb calls in the scalar code.
                __m128i m = _mm_mullo_epi16(_mm_unpacklo_epi64(top, bot), wy);
                ti = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(m, _mm_srli_si128(m, 8)), round), 8);
            } else {
                ti = _mm_unpacklo_epi8(fetch(addr(FloorToInt(u), maskU, wrapU), addr(FloorToInt(v), maskV, wrapV)), zero);
            }
        }
        __m128i xs = _mm_or_si128(_mm_and_si128(xMaskT, ti), _mm_andnot_si128(xMaskT, di));
        __m128i ys = _mm_or_si128(_mm_or_si128(_mm_and_si128(yMaskT, ti), _mm_and_si128(yMaskD, di)), y255);
        // Mul255 per word: 255 * 255 + 128 and the later addition of the high byte both stay below
        // 65536.
        __m128i px = _mm_add_epi16(_mm_mullo_epi16(xs, ys), _mm_set1_epi16(128));
        px = _mm_srli_epi16(_mm_add_epi16(px, _mm_srli_epi16(px, 8)), 8);
        if (specFog) {
            uint32_t packed = uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(px, px)));
            uint32_t r = (packed >> 16) & 0xFF, g = (packed >> 8) & 0xFF, b = packed & 0xFF;
            applySpecFog(r, g, b, fx, w, cw);
            px = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int((packed & 0xFF000000u) | r << 16 | g << 8 | b)), zero);
        }
        if (alphaTest) {
            uint32_t pa = uint32_t(_mm_extract_epi16(px, 3));
            if (!Compare(alphaFunc, pa, alphaRef)) continue;
            if (depthActive && !DepthStencil(d, zrow + size_t(x) * depthBpp, zi)) continue;
        }
        uint8_t* tp = trow + size_t(x) * 4;
        if (alphaBlend) {
            __m128i dst = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(Load32(tp) | dstOr)), zero);
            // Copies the alpha word over all four channels, so alpha itself is blended by source
            // alpha too.
            __m128i a = _mm_shufflelo_epi16(px, 0xFF);
            __m128i ia = _mm_sub_epi16(_mm_set1_epi16(255), a);
            __m128i v = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(px, a), _mm_mullo_epi16(dst, ia)), _mm_set1_epi16(128));
            px = _mm_srli_epi16(_mm_add_epi16(v, _mm_srli_epi16(v, 8)), 8);
            Store32(tp, uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(px, px))) | xrgbOut);
            continue;
        }
        uint32_t packed = uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(px, px)));
        uint32_t r = (packed >> 16) & 0xFF, g = (packed >> 8) & 0xFF, b = packed & 0xFF, a = packed >> 24;
        (void)pick;
#else
        uint32_t dr = ToU8((c0[0] + cdx[0] * fx) * cw), dg = ToU8((c0[1] + cdx[1] * fx) * cw);
        uint32_t db = ToU8((c0[2] + cdx[2] * fx) * cw), da = ToU8((c0[3] + cdx[3] * fx) * cw);
        uint32_t texel = 0xFFFFFFFFu;
        if constexpr (Textured) {
            float u = (u0 + udx * fx) * w * tw, v = (v0 + vdx * fx) * w * th;
            auto addr = [](int i, uint32_t mask, bool wrap) -> uint32_t {
                if (wrap) return uint32_t(i) & mask;
                return i < 0 ? 0u : (uint32_t(i) > mask ? mask : uint32_t(i));
            };
            auto fetch = [&](uint32_t tx, uint32_t ty) { return Load32(bits + ty * pitch + tx * 4); };
            if constexpr (Linear) {
                int fu = FloorToInt((u - 0.5f) * 256.0f), fv = FloorToInt((v - 0.5f) * 256.0f);
                int iu = fu >> 8, iv = fv >> 8;
                uint32_t wu = uint32_t(fu & 255), wv = uint32_t(fv & 255);
                uint32_t x0 = addr(iu, maskU, wrapU), x1 = addr(iu + 1, maskU, wrapU);
                uint32_t y0 = addr(iv, maskV, wrapV), y1 = addr(iv + 1, maskV, wrapV);
                uint32_t a = fetch(x0, y0), b = fetch(x1, y0), c = fetch(x0, y1), e = fetch(x1, y1);
                if (xrgbTex) { a |= 0xFF000000u; b |= 0xFF000000u; c |= 0xFF000000u; e |= 0xFF000000u; }
                texel = LerpArgb(LerpArgb(a, b, wu), LerpArgb(c, e, wu), wv);
            } else {
                texel = fetch(addr(FloorToInt(u), maskU, wrapU), addr(FloorToInt(v), maskV, wrapV));
                if (xrgbTex) texel |= 0xFF000000u;
            }
        }
        uint32_t tr = (texel >> 16) & 0xFF, tg = (texel >> 8) & 0xFF, tb = texel & 0xFF, ta = texel >> 24;
        uint32_t r = pick(colorXT, colorY, tr, dr), g = pick(colorXT, colorY, tg, dg);
        uint32_t b = pick(colorXT, colorY, tb, db), a = pick(alphaXT, alphaY, ta, da);
        if (specFog) applySpecFog(r, g, b, fx, w, cw);
        if (alphaTest) {
            if (!Compare(alphaFunc, a, alphaRef)) continue;
            if (depthActive && !DepthStencil(d, zrow + size_t(x) * depthBpp, zi)) continue;
        }
        uint8_t* tp = trow + size_t(x) * 4;
        if (alphaBlend) {
            uint32_t dst = Load32(tp);
            uint32_t ia = 255 - a;
            // As 255 is odd no quotient falls on a half, so adding 127 and dividing rounds to the
            // same value as the shifts in the SSE2 branch.
            r = (r * a + ((dst >> 16) & 0xFF) * ia + 127) / 255;
            g = (g * a + ((dst >> 8) & 0xFF) * ia + 127) / 255;
            b = (b * a + (dst & 0xFF) * ia + 127) / 255;
            a = (a * a + (xrgbTarget ? 255u : dst >> 24) * ia + 127) / 255;
            Store32(tp, (a << 24 | r << 16 | g << 8 | b) | xrgbOut);
            continue;
        }
#endif
        if (needDest) {
            uint32_t dst = Load32(tp);
            uint32_t xr = (dst >> 16) & 0xFF, xg = (dst >> 8) & 0xFF, xb2 = dst & 0xFF;
            uint32_t xa2 = xrgbTarget ? 255u : dst >> 24;
            auto mix = [&](uint32_t s, uint32_t dv) {
                // The two factors need not add up to 255, so the sum can pass white: with ONE and
                // ONE, 200 and 100 give 300, held at 255.
                uint32_t v = (s * FastFactor(srcBlend, s, a, dv, xa2) + dv * FastFactor(dstBlend, s, a, dv, xa2) + 127) / 255;
                return v > 255 ? 255u : v;
            };
            uint32_t na = (a * FastFactor(srcBlend, a, a, xa2, xa2) + xa2 * FastFactor(dstBlend, a, a, xa2, xa2) + 127) / 255;
            r = mix(r, xr);
            g = mix(g, xg);
            b = mix(b, xb2);
            // Alpha is replaced last because mix captures a by reference and its source-alpha
            // factors need the value from before the blend.
            a = na > 255 ? 255u : na;
        }
        if (xrgbTarget) a = 255;
        Store32(tp, a << 24 | r << 16 | g << 8 | b);
    }
}

// The order of the checks matters: the fast flags are read only once ds.fast holds, and the wide
// path is taken before the texture checks because ShadeSpanFastAvx2 makes those choices itself.
// Filtering is considered only for a textured layer.
void Rasterizer::Impl::Span(const float* pl, const Prim& p, int y, int xa, int xb) const {
    if (!ds.fast) return ShadeSpanBatch(pl, p, y, xa, xb);
    if (ds.fastWide) return ShadeSpanFastAvx2(ds, pl, p, y, xa, xb);
    if (!ds.fastTextured) return ShadeSpanFast<false, false>(pl, p, y, xa, xb);
    if (ds.fastLinear) return ShadeSpanFast<true, true>(pl, p, y, xa, xb);
    return ShadeSpanFast<true, false>(pl, p, y, xa, xb);
}

}  // namespace tessark::sw
