// Primitive setup: screen-space vertices, guard-band clipping, edge functions with the top-left
// rule, attribute planes, and binning into tiles; a chunk of primitives per job.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "raster/raster_internal.h"

namespace tessark::sw {

// Varyings are stored multiplied by q, which makes them linear in screen space like z and q
// themselves. Planes 0 and 1 belong to z and q, so the value of plane p lives in o.v[p - 2].
void Rasterizer::Impl::MakeSVert(const RasterVertex& v, const RasterVertex& provoking, SVert& o) const {
    const DrawState& d = ds;
    o.x = v.x;
    o.y = v.y;
    o.z = v.z;
    float q = v.rhw;
    // Written as a negated test so that NaN fails it too; zero, negative, infinite and NaN values
    // all fall back to 1, which means no perspective.
    if (!(q > 0.0f) || !std::isfinite(q)) q = 1.0f;
    o.q = q;
    const RasterVertex& c = d.flat ? provoking : v;
    // Under flat shading the provoking colour is stored without q, so all vertices of the
    // primitive carry the same number and its plane has zero slope. Texture coordinates below
    // still use each vertex's own values and q.
    float cq = d.flat ? 1.0f : q;
    for (int k = 0; k < 4; ++k) o.v[d.diffusePlane - 2 + k] = c.diffuse[k] * cq;
    if (d.specularPlane >= 0)
        for (int k = 0; k < 4; ++k) o.v[d.specularPlane - 2 + k] = c.specular[k] * cq;
    if (d.fogPlane >= 0) o.v[d.fogPlane - 2] = c.fog * cq;
    for (int i = 0; i < 8; ++i) {
        int pl = d.stageCoordPlane[i];
        if (pl < 0) continue;
        int comps = d.stageComps[i];
        for (int k = 0; k < comps; ++k) {
            float tc = v.tex[i][k];
            // 2D coordinates given as 3 or 4 components project with q = 1 when absent.
            o.v[pl - 2 + k] = tc * q;
        }
    }
}

// Both only in this file, inline: every primitive takes them.
inline float* Rasterizer::Impl::NewPlanes(Chunk& ch, Prim& p) {
    // The buffer only grows, so that steady drawing neither allocates nor clears it.
    const size_t need = ch.planesUsed + size_t(ds.planeCount) * 3;
    // Doubling keeps the number of reallocations low, and max covers the empty buffer, where
    // doubling gives 0. A resize can move the floats, so the primitive keeps an offset and the
    // returned pointer holds only until the next call.
    if (ch.planes.size() < need) ch.planes.resize(std::max(need, ch.planes.size() * 2));
    p.planeOffset = uint32_t(ch.planesUsed);
    ch.planesUsed = need;
    return ch.planes.data() + p.planeOffset;
}

// Hands out the slot at primCount without advancing the count; BinNext does that once the
// primitive is complete. A caller that gives up halfway just leaves the slot to be overwritten by
// the next one.
inline Prim& Rasterizer::Impl::NextPrim(Chunk& ch) {
    // The list only grows, so that a primitive is made in its place without a copy.
    if (ch.primCount == ch.prims.size()) ch.prims.resize(std::max<size_t>(64, ch.prims.size() * 2));
    return ch.prims[ch.primCount];
}

// For primitives built in a local Prim, as lines and points are; triangles are written straight
// into the slot and call BinNext themselves.
void Rasterizer::Impl::Bin(Chunk& ch, const Prim& p) {
    NextPrim(ch) = p;
    BinNext(ch);
}

void Rasterizer::Impl::BinNext(Chunk& ch) {
    const uint32_t index = uint32_t(ch.primCount++);
    const Prim& p = ch.prims[index];
    ch.area += uint64_t(p.maxX - p.minX + 1) * uint64_t(p.maxY - p.minY + 1);
    int tx0 = p.minX >> kTileShift, tx1 = p.maxX >> kTileShift;
    int ty0 = p.minY >> kTileShift, ty1 = p.maxY >> kTileShift;
    for (int ty = ty0; ty <= ty1; ++ty)
        for (int tx = tx0; tx <= tx1; ++tx) {
            int t = ty * tilesX + tx;
            auto& bin = ch.bins[size_t(t)];
            // A tile is noted on its first entry only, so touched holds it once and SetupChunk can
            // clear just the bins that were used.
            if (bin.empty()) ch.touched.push_back(t);
            bin.push_back(index);
        }
}

namespace {
// llrint in the default rounding mode (to nearest, ties to even), without a library call.
inline int64_t RoundToInt64(double x) {
#if defined(__SSE2__)
    return _mm_cvtsd_si64(_mm_set_sd(x));
#else
    return std::llrint(x);
#endif
}

#if defined(__x86_64__)
// Planes [0, n) four a step, each lane the arithmetic of the one-plane form in EmitTriangle (AVX
// without fused multiply-add rounds alike); returns the planes done.
__attribute__((target("avx"))) int PlanesFourAtATime(const float* A, const float* B, const float* C, int n,
                                                     double x1, double y1, double x2, double y2, double inv,
                                                     double ox, double oy, float* pl) {
    const __m256d vx1 = _mm256_set1_pd(x1), vy1 = _mm256_set1_pd(y1), vx2 = _mm256_set1_pd(x2),
                  vy2 = _mm256_set1_pd(y2);
    const __m256d vinv = _mm256_set1_pd(inv), vox = _mm256_set1_pd(ox), voy = _mm256_set1_pd(oy);
    int k = 0;
    // Stops when fewer than four planes are left; the returned count tells the caller where its
    // narrower loops must go on.
    for (; k + 4 <= n; k += 4) {
        const __m256d a0 = _mm256_cvtps_pd(_mm_loadu_ps(A + k)), a1 = _mm256_cvtps_pd(_mm_loadu_ps(B + k)),
                      a2 = _mm256_cvtps_pd(_mm_loadu_ps(C + k));
        const __m256d da1 = _mm256_sub_pd(a1, a0), da2 = _mm256_sub_pd(a2, a0);
        const __m256d dx = _mm256_mul_pd(_mm256_sub_pd(_mm256_mul_pd(da1, vy2), _mm256_mul_pd(da2, vy1)), vinv);
        const __m256d dy = _mm256_mul_pd(_mm256_sub_pd(_mm256_mul_pd(da2, vx1), _mm256_mul_pd(da1, vx2)), vinv);
        const __m256d c = _mm256_add_pd(_mm256_add_pd(a0, _mm256_mul_pd(dx, vox)), _mm256_mul_pd(dy, voy));
        // All arithmetic is done in double and narrowed to float only here, as in the one-plane
        // form, so the results agree bit for bit.
        const __m128 fc = _mm256_cvtpd_ps(c), fx = _mm256_cvtpd_ps(dx), fy = _mm256_cvtpd_ps(dy);
        // c0 dx0 dy0 c1 | dx1 dy1 c2 dx2 | dy2 c3 dx3 dy3
        const __m128 cx = _mm_unpacklo_ps(fc, fx), yc = _mm_unpacklo_ps(fy, _mm_shuffle_ps(fc, fc, 0x55));
        const __m128 xy = _mm_unpacklo_ps(fx, fy), cxHigh = _mm_unpackhi_ps(fc, fx);
        const __m128 yyc = _mm_shuffle_ps(fy, fc, _MM_SHUFFLE(3, 3, 2, 2)), xyHigh = _mm_unpackhi_ps(fx, fy);
        // Each plane is three floats: value at the origin, x step, y step. The three stores below
        // write exactly the twelve floats of this step, so nothing past the last plane is touched.
        float* o = pl + 3 * k;
        _mm_storeu_ps(o, _mm_shuffle_ps(cx, yc, _MM_SHUFFLE(1, 0, 1, 0)));
        _mm_storeu_ps(o + 4, _mm_shuffle_ps(xy, cxHigh, _MM_SHUFFLE(1, 0, 3, 2)));
        _mm_storeu_ps(o + 8, _mm_shuffle_ps(yyc, xyHigh, _MM_SHUFFLE(3, 2, 2, 0)));
    }
    return k;
}
#endif

// The limit itself counts as inside. A NaN coordinate fails the comparison and so counts as
// outside.
bool InsideGuard(const SVert& v) { return std::fabs(v.x) <= kGuard && std::fabs(v.y) <= kGuard; }

// Only the position needs testing; q has already been made finite and positive when the vertex was
// built.
bool Finite(const SVert& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Whether culling or a zero area drops a triangle. Screen y grows downwards: a positive cross
// product is clockwise on screen.
bool Dropped(const DrawState& d, const SVert& a, const SVert& b, const SVert& c) {
    // Doubles keep the products of large floats from overflowing. For a = (0,0), b = (1,0), c =
    // (0,1) the result is 1, clockwise, which D3DCULL_CW drops. A NaN would pass every test here,
    // so callers check Finite first.
    const double cross = (double(b.x) - a.x) * (double(c.y) - a.y) - (double(c.x) - a.x) * (double(b.y) - a.y);
    return cross == 0 || (d.cull == D3DCULL_CW && cross > 0) || (d.cull == D3DCULL_CCW && cross < 0);
}
// Only the first nv varyings are computed; those after them are not set. Because varyings already
// carry q, plain linear interpolation is right for them too.
SVert LerpVert(const SVert& a, const SVert& b, float t, int nv) {
    SVert o;
    o.x = a.x + (b.x - a.x) * t;
    o.y = a.y + (b.y - a.y) * t;
    o.z = a.z + (b.z - a.z) * t;
    o.q = a.q + (b.q - a.q) * t;
    for (int k = 0; k < nv; ++k) o.v[k] = a.v[k] + (b.v[k] - a.v[k]) * t;
    return o;
}
}  // namespace

// Cuts the triangle against the four guard-band sides in turn, each pass reading one buffer and
// writing the other, then emits what is left as a fan.
void Rasterizer::Impl::EmitClippedTriangle(Chunk& ch, const SVert& a, const SVert& b, const SVert& c) {
    if (InsideGuard(a) && InsideGuard(b) && InsideGuard(c)) {
        EmitTriangle(ch, a, b, c);
        return;
    }
    // Screen-space values interpolate linearly, so clipping here keeps them exact.
    int nv = ds.planeCount - 2;
    // Cutting a convex polygon by one side adds at most one corner, so three corners grow to at
    // most seven after four sides.
    SVert buf[2][9];
    int count = 3;
    CopyVert(buf[0][0], a, nv);
    CopyVert(buf[0][1], b, nv);
    CopyVert(buf[0][2], c, nv);
    int cur = 0;
    for (int plane = 0; plane < 4 && count >= 3; ++plane) {
        // Signed distance to the current side, zero or positive on the inside.
        auto dist = [plane](const SVert& v) {
            switch (plane) {
            case 0: return v.x + kGuard;
            case 1: return kGuard - v.x;
            case 2: return v.y + kGuard;
            default: return kGuard - v.y;
            }
        };
        int out = 0;
        for (int i = 0; i < count; ++i) {
            const SVert& p = buf[cur][i];
            const SVert& q = buf[cur][(i + 1) % count];
            float dp = dist(p), dq = dist(q);
            if (dp >= 0) buf[1 - cur][out++] = p;
            // The signs differ here, so the divisor cannot be zero. With dp = 3 and dq = -1 the
            // crossing lies at t = 0.75. Corners are written in walking order, which preserves the
            // winding.
            if ((dp >= 0) != (dq >= 0)) buf[1 - cur][out++] = LerpVert(p, q, dp / (dp - dq), nv);
        }
        count = out;
        cur = 1 - cur;
    }
    // Four corners give triangles 0,1,2 and 0,2,3. If everything was cut away, count is below
    // three and nothing is emitted.
    for (int i = 1; i + 1 < count; ++i) EmitTriangle(ch, buf[cur][0], buf[cur][i], buf[cur][i + 1]);
}

void Rasterizer::Impl::EmitTriangle(Chunk& ch, const SVert& a, const SVert& b, const SVert& c) {
    const DrawState& d = ds;
    const SVert* v[3] = {&a, &b, &c};
    int64_t X[3], Y[3];
    for (int i = 0; i < 3; ++i) {
        // Positions are snapped to a grid of kSub steps per pixel. From here on coverage is
        // integer arithmetic, so two triangles sharing an edge compute it identically.
        X[i] = RoundToInt64(double(v[i]->x) * double(kSub));
        Y[i] = RoundToInt64(double(v[i]->y) * double(kSub));
    }
    int64_t area = (X[1] - X[0]) * (Y[2] - Y[0]) - (X[2] - X[0]) * (Y[1] - Y[0]);
    // A thin triangle that passed Dropped can still collapse to nothing once snapped. This also
    // keeps the reciprocal below from dividing by zero.
    if (area == 0) return;
    // Turns every triangle to positive area so that the edge functions are positive inside. The
    // vertex pointers swap along, or attributes would end up on the wrong corners. Culling has
    // been settled before, on the original winding.
    if (area < 0) {
        std::swap(X[1], X[2]);
        std::swap(Y[1], Y[2]);
        std::swap(v[1], v[2]);
    }
    // The planes' divisor first, so that its latency passes while the edges are made.
    double x0 = double(X[0]) / kSub, y0 = double(Y[0]) / kSub;
    double x1 = double(X[1]) / kSub - x0, y1 = double(Y[1]) / kSub - y0;
    double x2 = double(X[2]) / kSub - x0, y2 = double(Y[2]) / kSub - y0;
    double inv = 1.0 / (x1 * y2 - x2 * y1);
    Prim& p = NextPrim(ch);  // every field a triangle reads is set below
    p.kind = Kind::Triangle;
    p.xMajor = false;
    p.lineStart = p.lineMinor = p.lineSlope = 0;
    int64_t minX = std::min({X[0], X[1], X[2]}), maxX = std::max({X[0], X[1], X[2]});
    int64_t minY = std::min({Y[0], Y[1], Y[2]}), maxY = std::max({Y[0], Y[1], Y[2]});
    // Pixel centres lie on whole coordinates, hence rounding up at the low side and down at the
    // high side. If kSub were 16, a span of 35 to 80 would give pixels 3 to 5. The upper bounds
    // sx1 and sy1 are exclusive.
    int64_t px0 = std::max<int64_t>(CeilDiv(minX, kSub), d.sx0);
    int64_t px1 = std::min<int64_t>(FloorDiv(maxX, kSub), d.sx1 - 1);
    int64_t py0 = std::max<int64_t>(CeilDiv(minY, kSub), d.sy0);
    int64_t py1 = std::min<int64_t>(FloorDiv(maxY, kSub), d.sy1 - 1);
    // Returning here commits nothing: primCount has not moved and no planes have been taken.
    if (px0 > px1 || py0 > py1) return;
    p.minX = int(px0);
    p.maxX = int(px1);
    p.minY = int(py0);
    p.maxY = int(py1);
    for (int e = 0; e < 3; ++e) {
        int i = e, j = (e + 1) % 3;
        int64_t dx = X[j] - X[i], dy = Y[j] - Y[i];
        // The edge value at pixel (x, y) is ea * x + eb * y + ec, in squared grid units; kSub
        // scales whole pixels up to the grid.
        p.ea[e] = -dy * kSub;
        p.eb[e] = dx * kSub;
        p.ec[e] = dy * X[i] - dx * Y[i];
        // With y downwards and positive area, left edges run upwards (dy < 0) and top edges run to
        // the right.
        bool topLeft = dy < 0 || (dy == 0 && dx > 0);
        // Values are integers, so taking one off makes "at least zero" mean "above zero". A pixel
        // centre exactly on a shared edge has value 0 for both triangles; it stays 0 in the one
        // where the edge is left or top and becomes -1 in the other, so it is drawn once.
        if (!topLeft) p.ec[e] -= 1;
    }
    // Attribute planes from the snapped positions, relative to the bounding box corner.
    p.ox = p.minX;
    p.oy = p.minY;
    // Offset from vertex 0 to the corner of the box. It moves each plane's constant to a point
    // near the pixels drawn, where float precision is best.
    double ox = double(p.ox) - x0, oy = double(p.oy) - y0;
    float* pl = NewPlanes(ch, p);
    // Plane k interpolates the k-th float from z on: z, q, then the varyings.
    static_assert(offsetof(SVert, q) == offsetof(SVert, z) + sizeof(float) &&
                      offsetof(SVert, v) == offsetof(SVert, q) + sizeof(float),
                  "z, q and the varyings follow each other");
    // Read through v, after the swap, so the corners match x1, y1, x2 and y2.
    const float* A = &v[0]->z;
    const float* B = &v[1]->z;
    const float* C = &v[2]->z;
    const int n = d.planeCount;
    int k = 0;
#if defined(__x86_64__)
    // The loops share k and take over from one another: with 11 planes this does 0 to 7, the
    // two-plane loop 8 and 9, and the last loop plane 10.
    if (d.widePlanes) k = PlanesFourAtATime(A, B, C, n, x1, y1, x2, y2, inv, ox, oy, pl);
#endif
#if defined(__SSE2__)
    // Two planes a step, each lane the arithmetic of the one-plane form below.
    {
        const __m128d vx1 = _mm_set1_pd(x1), vy1 = _mm_set1_pd(y1), vx2 = _mm_set1_pd(x2), vy2 = _mm_set1_pd(y2);
        const __m128d vinv = _mm_set1_pd(inv), vox = _mm_set1_pd(ox), voy = _mm_set1_pd(oy);
        auto load2 = [](const float* f) {
            // Loads just two floats, so the final pair does not read beyond the vertex.
            return _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(f))));
        };
        for (; k + 2 <= n; k += 2) {
            const __m128d a0 = load2(A + k), a1 = load2(B + k), a2 = load2(C + k);
            const __m128d da1 = _mm_sub_pd(a1, a0), da2 = _mm_sub_pd(a2, a0);
            const __m128d dx = _mm_mul_pd(_mm_sub_pd(_mm_mul_pd(da1, vy2), _mm_mul_pd(da2, vy1)), vinv);
            const __m128d dy = _mm_mul_pd(_mm_sub_pd(_mm_mul_pd(da2, vx1), _mm_mul_pd(da1, vx2)), vinv);
            const __m128d c = _mm_add_pd(_mm_add_pd(a0, _mm_mul_pd(dx, vox)), _mm_mul_pd(dy, voy));
            const __m128 cdx = _mm_unpacklo_ps(_mm_cvtpd_ps(c), _mm_cvtpd_ps(dx));  // c0 dx0 c1 dx1
            const __m128 fdy = _mm_cvtpd_ps(dy);
            float* o = pl + 3 * k;
            _mm_storel_pi(reinterpret_cast<__m64*>(o), cdx);
            _mm_store_ss(o + 2, fdy);
            _mm_storeh_pi(reinterpret_cast<__m64*>(o + 3), cdx);
            _mm_store_ss(o + 5, _mm_shuffle_ps(fdy, fdy, _MM_SHUFFLE(1, 1, 1, 1)));
        }
    }
#endif
    for (; k < n; ++k) {
        // Solves value = a0 + dx * x + dy * y for the two other corners. With corners at (4,0) and
        // (0,2) and values 1, 9, 5, inv is 1/8, dx = (8 * 2 - 4 * 0) / 8 = 2 and dy = (4 * 4 - 8 *
        // 0) / 8 = 2.
        double a0 = A[k], da1 = double(B[k]) - a0, da2 = double(C[k]) - a0;
        double dx = (da1 * y2 - da2 * y1) * inv;
        double dy = (da2 * x1 - da1 * x2) * inv;
        pl[3 * k] = float(a0 + dx * ox + dy * oy);
        pl[3 * k + 1] = float(dx);
        pl[3 * k + 2] = float(dy);
    }
    BinNext(ch);
}

// The end points are taken by value because clipping replaces them.
void Rasterizer::Impl::EmitLine(Chunk& ch, SVert a, SVert b) {
    const DrawState& d = ds;
    if (!Finite(a) || !Finite(b)) return;
    // Clip the segment to the guard band.
    int nv = d.planeCount - 2;
    float t0 = 0, t1 = 1;
    float dx = b.x - a.x, dy = b.y - a.y;
    // Narrows [t0, t1], the part of the segment inside, by one side at a time. A negative p means
    // the line is entering and raises t0, a positive one lowers t1; p == 0 is a parallel line,
    // wholly in or out. Starting 10 outside the left side with dx = 40 gives r = -10 / -40, so t0
    // = 0.25.
    auto clip = [&](float p, float q) {  // p * t <= q
        if (p == 0) return q >= 0;
        float r = q / p;
        if (p < 0) t0 = std::max(t0, r);
        else t1 = std::min(t1, r);
        return t0 <= t1;
    };
    if (!clip(-dx, a.x + kGuard) || !clip(dx, kGuard - a.x) || !clip(-dy, a.y + kGuard) || !clip(dy, kGuard - a.y))
        return;
    // Once the far end is cut off, the new end is not the line's own, so the last pixel is not
    // added for it.
    bool clippedEnd = t1 < 1;
    if (t0 > 0 || t1 < 1) {
        SVert na = LerpVert(a, b, t0, nv), nb = LerpVert(a, b, t1, nv);
        a = na;
        b = nb;
        dx = b.x - a.x;
        dy = b.y - a.y;
    }
    // With this case gone the major axis has a non-zero length, which the slope and the plane
    // gradients divide by.
    if (dx == 0 && dy == 0) return;
    Prim p{};
    p.kind = Kind::Line;
    p.xMajor = std::fabs(dx) >= std::fabs(dy);
    double ma = p.xMajor ? a.x : a.y, mb = p.xMajor ? b.x : b.y;
    double na = p.xMajor ? a.y : a.x, nb = p.xMajor ? b.y : b.x;
    bool last = d.lastPixel && !clippedEnd;
    // A pixel is drawn where the line leaves its diamond; the last one on request.
    int64_t lo, hi;
    // From 2 to 5 this gives pixels 2 to 4, plus 5 when the last is wanted. From 5 to 2 the branch
    // below gives 3 to 5, and the last pixel is then the low end, 2.
    if (mb > ma) {
        lo = int64_t(std::ceil(ma - 0.5));
        hi = int64_t(std::ceil(mb - 0.5)) - (last ? 0 : 1);
    } else {
        lo = int64_t(std::floor(mb + 0.5)) + (last ? 0 : 1);
        hi = int64_t(std::floor(ma + 0.5));
    }
    // A line too short to leave a pixel's diamond ends here, such as 2 to 2.3 without its last
    // pixel.
    if (lo > hi) return;
    // These keep the line's start before the scissor is applied, so the scissor cannot change
    // which pixels the line passes through.
    p.lineStart = ma;
    p.lineMinor = na;
    p.lineSlope = (nb - na) / (mb - ma);
    // Minor positions at the two end pixels, rounded to nearest; as the line is straight, they
    // bound all those between.
    int64_t j0 = int64_t(std::floor(na + (double(lo) - ma) * p.lineSlope + 0.5));
    int64_t j1 = int64_t(std::floor(na + (double(hi) - ma) * p.lineSlope + 0.5));
    if (j0 > j1) std::swap(j0, j1);
    int64_t bx0 = p.xMajor ? lo : j0, bx1 = p.xMajor ? hi : j1;
    int64_t by0 = p.xMajor ? j0 : lo, by1 = p.xMajor ? j1 : hi;
    bx0 = std::max<int64_t>(bx0, d.sx0);
    bx1 = std::min<int64_t>(bx1, d.sx1 - 1);
    by0 = std::max<int64_t>(by0, d.sy0);
    by1 = std::min<int64_t>(by1, d.sy1 - 1);
    if (bx0 > bx1 || by0 > by1) return;
    p.minX = int(bx0);
    p.maxX = int(bx1);
    p.minY = int(by0);
    p.maxY = int(by1);
    p.ox = p.minX;
    p.oy = p.minY;
    float* pl = NewPlanes(ch, p);
    double len = mb - ma;
    double origin = (p.xMajor ? double(p.ox) : double(p.oy)) - ma;
    // Values change along the major axis only, so the other gradient is zero. The constant is
    // moved from the line's start to the box corner, even when the scissor has cut the start off.
    auto plane = [&](int k, double f0, double f1) {
        double g = (f1 - f0) / len;
        pl[3 * k] = float(f0 + g * origin);
        pl[3 * k + 1] = p.xMajor ? float(g) : 0.0f;
        pl[3 * k + 2] = p.xMajor ? 0.0f : float(g);
    };
    plane(0, a.z, b.z);
    plane(1, a.q, b.q);
    for (int k = 2; k < d.planeCount; ++k) plane(k, a.v[k - 2], b.v[k - 2]);
    Bin(ch, p);
}

void Rasterizer::Impl::EmitPoint(Chunk& ch, const SVert& a, float size) {
    const DrawState& d = ds;
    // Points are not clipped: one whose centre is beyond the guard band is dropped whole.
    if (!Finite(a) || std::fabs(a.x) > kGuard || std::fabs(a.y) > kGuard) return;
    // The negated test also turns a NaN size into 1.
    if (!(size >= 1.0f)) size = 1.0f;
    if (size > 2048.0f) size = 2048.0f;
    double h = double(size) * 0.5;
    double left = double(a.x) - h, top = double(a.y) - h;
    // Covered pixel centres: left <= x < right, top <= y < bottom.
    int64_t x0 = std::max<int64_t>(int64_t(std::ceil(left)), d.sx0);
    // Rounding up and taking one off excludes a centre lying exactly on the right border. At x =
    // 10, size 3 spans 8.5 to 11.5 and covers 9 to 11, while size 2 spans 9 to 11 and covers 9 and
    // 10.
    int64_t x1 = std::min<int64_t>(int64_t(std::ceil(double(a.x) + h)) - 1, d.sx1 - 1);
    int64_t y0 = std::max<int64_t>(int64_t(std::ceil(top)), d.sy0);
    int64_t y1 = std::min<int64_t>(int64_t(std::ceil(double(a.y) + h)) - 1, d.sy1 - 1);
    if (x0 > x1 || y0 > y1) return;
    Prim p{};
    p.kind = Kind::Rect;
    p.minX = int(x0);
    p.maxX = int(x1);
    p.minY = int(y0);
    p.maxY = int(y1);
    p.ox = p.minX;
    p.oy = p.minY;
    float* pl = NewPlanes(ch, p);
    // Zeroes all gradients, so only the constants need setting and every attribute is the same
    // across the point.
    std::memset(pl, 0, sizeof(float) * 3 * size_t(d.planeCount));
    pl[0] = a.z;
    pl[3] = a.q;
    for (int k = 2; k < d.planeCount; ++k) pl[3 * k] = a.v[k - 2];
    if (d.pointSprite) {
        // Sprite coordinates run from (0, 0) at the top-left corner to (1, 1) at the bottom-right.
        for (int i = 0; i < 8; ++i) {
            int c = d.stageCoordPlane[i];
            if (c < 0) continue;
            // Coordinates are stored times q, so a step of 1 / size per pixel becomes q / size.
            // With size 4 at x = 10 and q = 1, u is 0 at pixel 8 and 0.75 at pixel 11. If the
            // scissor cuts the left side, u starts part of the way along.
            float g = a.q / size;
            pl[3 * c] = float((double(p.ox) - left) / size) * a.q;
            pl[3 * c + 1] = g;
            pl[3 * c + 2] = 0;
            pl[3 * (c + 1)] = float((double(p.oy) - top) / size) * a.q;
            pl[3 * (c + 1) + 1] = 0;
            pl[3 * (c + 1) + 2] = g;
        }
    }
    Bin(ch, p);
}

// Fills chunk c from its own run of primitives and writes to no other chunk. Containers are
// emptied but keep their memory for the next draw.
void Rasterizer::Impl::SetupChunk(int c) {
    Chunk& ch = chunks[size_t(c)];
    ch.primCount = 0;
    ch.planesUsed = 0;
    // Must come before touched is cleared, since that list is what names the bins to empty.
    for (int t : ch.touched) ch.bins[size_t(t)].clear();
    ch.touched.clear();
    ch.area = 0;
    size_t first = size_t(c) * kChunkPrimitives;
    size_t last = std::min(primitiveCount, first + kChunkPrimitives);
    const DrawState& d = ds;
    if (sharedVerts && d.fill != D3DFILL_POINT && d.fill != D3DFILL_WIREFRAME) {
        // Filled triangles of shared vertices: the loop below without what they never need.
        for (size_t prim = first; prim < last; ++prim) {
            // Three indices per primitive are read without a null check, so sharedVerts may be set
            // only for indexed triangles.
            const uint32_t* at = indices + prim * 3;
            const uint32_t i0 = at[0], i1 = at[1], i2 = at[2];
            // One index out of range drops the whole primitive before any vertex is read.
            if (i0 >= vertexCount || i1 >= vertexCount || i2 >= vertexCount) continue;
            const SVert &a = SharedVert(i0), &b = SharedVert(i1), &c = SharedVert(i2);
            if (!Finite(a) || !Finite(b) || !Finite(c) || Dropped(d, a, b, c)) continue;
            if (InsideGuard(a) && InsideGuard(b) && InsideGuard(c)) EmitTriangle(ch, a, b, c);
            else EmitClippedTriangle(ch, a, b, c);
        }
        return;
    }
    SVert sv[3];
    for (size_t prim = first; prim < last; ++prim) {
        uint32_t idx[3] = {};
        bool ok = true;
        for (int k = 0; k < vertsPerPrim; ++k) {
            size_t at = prim * size_t(vertsPerPrim) + size_t(k);
            // Without an index list vertices are taken in order: triangle 2 uses 6, 7 and 8.
            idx[k] = indices ? indices[at] : uint32_t(at);
            if (idx[k] >= vertexCount) ok = false;
        }
        if (!ok) continue;
        const SVert* t[3] = {&sv[0], &sv[1], &sv[2]};
        if (sharedVerts) {
            for (int k = 0; k < 3; ++k) t[k] = &SharedVert(idx[k]);
        } else {
            // The first vertex of the primitive provides the flat-shaded colours and fog.
            const RasterVertex& provoking = vertices[idx[0]];
            for (int k = 0; k < vertsPerPrim; ++k) MakeSVert(vertices[idx[k]], provoking, sv[k]);
        }
        if (d.anyWrap && vertsPerPrim > 1) {
            // Cylindrical wrapping: each wrapped coordinate takes the shorter way round, i.e.
            // the other vertices move by whole periods to within half a period of the first.
            for (int i = 0; i < 8; ++i) {
                int pl = d.stageCoordPlane[i];
                if (pl < 0 || !d.wrapFlags[i]) continue;
                for (int c = 0; c < 2; ++c) {
                    if (!(d.wrapFlags[i] & (c == 0 ? D3DWRAP_U : D3DWRAP_V))) continue;
                    float base = vertices[idx[0]].tex[i][c];
                    for (int k = 1; k < vertsPerPrim; ++k) {
                        float tc = vertices[idx[k]].tex[i][c];
                        // With base 0.9 and tc 0.1 the shift is 1, giving 1.1, only 0.2 away. The
                        // sum is multiplied by q again, as sv holds products. The result goes into
                        // sv and not into shared vertices, whose other triangles may need a
                        // different shift.
                        float shift = std::nearbyint(base - tc);
                        if (std::isfinite(shift)) sv[k].v[pl - 2 + c] = (tc + shift) * sv[k].q;
                    }
                }
            }
        }
        if (type == Primitive::Points) {
            EmitPoint(ch, sv[0], vertices[idx[0]].pointSize);
            continue;
        }
        if (type == Primitive::Lines) {
            EmitLine(ch, sv[0], sv[1]);
            continue;
        }
        const SVert &a = *t[0], &b = *t[1], &c = *t[2];
        if (!Finite(a) || !Finite(b) || !Finite(c) || Dropped(d, a, b, c)) continue;
        // Point and wireframe fill come after culling, so a culled triangle shows neither corners
        // nor edges.
        if (d.fill == D3DFILL_POINT) {
            for (int k = 0; k < 3; ++k) EmitPoint(ch, *t[k], 1.0f);
        } else if (d.fill == D3DFILL_WIREFRAME) {
            if (sharedVerts) {  // lines take whole vertices
                // EmitLine copies a full SVert, but a shared vertex is stored only up to its last
                // used varying; copying just those into sv avoids reading past it.
                for (int k = 0; k < 3; ++k) CopyVert(sv[k], *t[k], d.planeCount - 2);
                for (int k = 0; k < 3; ++k) t[k] = &sv[k];
            }
            for (int k = 0; k < 3; ++k) EmitLine(ch, *t[k], *t[(k + 1) % 3]);
        } else {
            EmitClippedTriangle(ch, a, b, c);
        }
    }
}

Rasterizer::Impl::PlaneLayout Rasterizer::Impl::LayoutOf(const DrawState& d) {
    PlaneLayout l;
    // Clears padding bytes as well, so that equal layouts are equal byte for byte.
    std::memset(&l, 0, sizeof(l));
    l.planeCount = d.planeCount;
    l.diffusePlane = d.diffusePlane;
    l.specularPlane = d.specularPlane;
    l.fogPlane = d.fogPlane;
    std::memcpy(l.coordPlane, d.stageCoordPlane, sizeof(l.coordPlane));
    std::memcpy(l.comps, d.stageComps, sizeof(l.comps));
    return l;
}

// Works out once, for the current plane layout, which float of RasterVertex feeds each varying, so
// that MakeSharedVert needs a single loop without branches. It has to run again whenever the
// planes in ds change.
void Rasterizer::Impl::FindVaryingSources() {
    // Each plane after z and q takes one float of the vertex, as MakeSVert assigns them.
    static_assert(sizeof(RasterVertex) % sizeof(float) == 0, "RasterVertex holds floats only");
    const DrawState& d = ds;
    const RasterVertex probe{};
    // The probe serves only for its addresses; the distance from its start, counted in floats, is
    // the index.
    auto index = [&](const float& f) { return int(&f - reinterpret_cast<const float*>(&probe)); };
    for (int k = 0; k < 4; ++k) varyingFrom[d.diffusePlane - 2 + k] = index(probe.diffuse[k]);
    if (d.specularPlane >= 0)
        for (int k = 0; k < 4; ++k) varyingFrom[d.specularPlane - 2 + k] = index(probe.specular[k]);
    if (d.fogPlane >= 0) varyingFrom[d.fogPlane - 2] = index(probe.fog);
    for (int i = 0; i < 8; ++i) {
        const int pl = d.stageCoordPlane[i];
        if (pl < 0) continue;
        for (int k = 0; k < d.stageComps[i]; ++k) varyingFrom[pl - 2 + k] = index(probe.tex[i][k]);
    }
}

// Writes x, y, z, q and then planeCount - 2 varyings. Colours are multiplied by q too, which
// matches MakeSVert only while flat shading is off.
void Rasterizer::Impl::MakeSharedVert(const RasterVertex& v, float* o) const {
    // MakeSVert's arithmetic for a vertex that is its own provoking vertex.
    o[0] = v.x;
    o[1] = v.y;
    o[2] = v.z;
    float q = v.rhw;
    if (!(q > 0.0f) || !std::isfinite(q)) q = 1.0f;
    o[3] = q;
    const float* f = reinterpret_cast<const float*>(&v);
    const int nv = ds.planeCount - 2;
    for (int k = 0; k < nv; ++k) o[4 + k] = f[varyingFrom[k]] * q;
}

// Vertex i always lands at i * svertStride floats, so separate ranges can be packed independently.
// The store must already be large enough, as nothing grows it here.
void Rasterizer::Impl::PackRange(const RasterVertex* from, size_t first, size_t last) {
    float* to = svertStore.data();
    for (size_t i = first; i < last; ++i) MakeSharedVert(from[i], to + i * svertStride);
}

void Rasterizer::Impl::SetupVertices(int job) {
    // Jobs count from packFirst, so vertices before it are left as they are; the last job may be
    // shorter.
    size_t first = packFirst + size_t(job) * kVertexJob, last = std::min(vertexCount, first + kVertexJob);
    PackRange(vertices, first, last);
}

}  // namespace tessark::sw
