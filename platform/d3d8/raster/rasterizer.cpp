// The rasteriser's interface: threads, draws (setup per chunk, then tiles in parallel) and
// clears; tile traversal of the primitives binned to a tile.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "raster/output_merge.h"
#include "raster/raster.h"
#include "raster/raster_internal.h"
#include "raster/thread_pool.h"

namespace tessark::sw {

Rasterizer::Impl::Impl(int threads) : pool(new ThreadPool(threads)) {}
Rasterizer::Impl::~Impl() { delete pool; }

void Rasterizer::Impl::RenderPrim(const Chunk& ch, const Prim& p, int tx0, int ty0, int tx1, int ty1) const {
    const float* pl = ch.planes.data() + p.planeOffset;
    int x0 = std::max(p.minX, tx0), x1 = std::min(p.maxX, tx1);
    int y0 = std::max(p.minY, ty0), y1 = std::min(p.maxY, ty1);
    if (x0 > x1 || y0 > y1) return;
    switch (p.kind) {
    case Kind::Rect:
        for (int y = y0; y <= y1; ++y) Span(pl, p, y, x0, x1);
        break;
    case Kind::Line: {
        int lo = p.xMajor ? x0 : y0, hi = p.xMajor ? x1 : y1;
        for (int i = lo; i <= hi; ++i) {
            double m = p.lineMinor + (double(i) - p.lineStart) * p.lineSlope;
            double jf = std::floor(m + 0.5);
            if (!(jf >= -1e9 && jf <= 1e9)) continue;
            int j = int(jf);
            int x = p.xMajor ? i : j, y = p.xMajor ? j : i;
            if (x < x0 || x > x1 || y < y0 || y > y1) continue;
            Span(pl, p, y, x, x);
        }
        break;
    }
    case Kind::Triangle:
        for (int y = y0; y <= y1; ++y) {
            int lo, hi;
            if (TriangleRow(p, y, x0, x1, &lo, &hi)) Span(pl, p, y, lo, hi);
        }
        break;
    }
}

void Rasterizer::Impl::RenderTile(int t) {
    int tx = t % tilesX, ty = t / tilesX;
    int x0 = tx << kTileShift, y0 = ty << kTileShift;
    int x1 = x0 + kTileSize - 1, y1 = y0 + kTileSize - 1;
    // Filled triangles of the common layer go eight pixels a step, a bin at a time.
    const bool wideTriangles =
        ds.fastWide && type == Primitive::Triangles && ds.fill != D3DFILL_POINT && ds.fill != D3DFILL_WIREFRAME;
    for (int c = waveFirst; c < waveLast; ++c) {
        const Chunk& ch = chunks[size_t(c)];
        const auto& bin = ch.bins[size_t(t)];
        if (wideTriangles) {
            ShadeTrianglesFastAvx2(ds, ch.planes.data(), ch.prims.data(), bin.data(), bin.size(), x0, y0, x1, y1);
            continue;
        }
        for (uint32_t i : bin) RenderPrim(ch, ch.prims[i], x0, y0, x1, y1);
    }
}

// ---------------------------------------------------------------- public

Rasterizer::Rasterizer(int threads) : impl_(nullptr) {
    if (threads <= 0) threads = int(std::max(1u, std::thread::hardware_concurrency()));
    impl_ = new Impl(std::min(threads, 64));
}

Rasterizer::~Rasterizer() { delete impl_; }

void Rasterizer::SetThreadCount(int threads) {
    if (threads <= 0) threads = int(std::max(1u, std::thread::hardware_concurrency()));
    threads = std::min(threads, 64);
    if (threads == impl_->pool->Size()) return;
    delete impl_->pool;
    impl_->pool = new ThreadPool(threads);
}

int Rasterizer::GetThreadCount() const { return impl_->pool->Size(); }

void Rasterizer::RunParallel(Job job, void* context, int count) { impl_->pool->Run(job, context, count); }

bool Rasterizer::BeginVertices(const PixelState& state, size_t vertexCount, size_t primitiveCount) {
    Impl& m = *impl_;
    m.packedCount = 0;
    // Only where the vertices would not stay in the caches until the setup reads them.
    if (vertexCount < kVertexJob || primitiveCount * 3 <= vertexCount * 2) return false;
    m.Compile(state);
    const DrawState& d = m.ds;
    if (!d.target || d.sx0 >= d.sx1 || d.sy0 >= d.sy1 || !Impl::SharesVertices(d, vertexCount, primitiveCount))
        return false;
    m.svertStride = size_t(2 + d.planeCount);
    if (m.svertStore.size() < vertexCount * m.svertStride) m.svertStore.resize(vertexCount * m.svertStride);
    m.packedLayout = Impl::LayoutOf(d);
    m.FindVaryingSources();
    m.packedCount = vertexCount;
    return true;
}

void Rasterizer::PackVertices(const RasterVertex* vertices, size_t first, size_t last) {
    impl_->PackRange(vertices, first, std::min(last, impl_->packedCount));
}

void Rasterizer::Draw(const PixelState& state, Primitive type, const RasterVertex* vertices,
                      size_t vertexCount, const uint32_t* indices, size_t primitiveCount) {
    Impl& m = *impl_;
    const size_t packed = m.packedCount;
    m.packedCount = 0;
    if (!vertices || vertexCount == 0 || primitiveCount == 0) return;
    m.Compile(state);
    const DrawState& d = m.ds;
    if (!d.target || d.sx0 >= d.sx1 || d.sy0 >= d.sy1) return;
    // Without indices the primitives cannot reach past the vertices; the cap keeps counts in range.
    size_t per = type == Primitive::Points ? 1 : type == Primitive::Lines ? 2 : 3;
    if (!indices) primitiveCount = std::min(primitiveCount, vertexCount / per);
    primitiveCount = std::min<size_t>(primitiveCount, size_t(1) << 30);
    if (primitiveCount == 0) return;
    m.type = type;
    m.vertices = vertices;
    m.vertexCount = vertexCount;
    m.indices = indices;
    m.primitiveCount = primitiveCount;
    m.vertsPerPrim = int(per);

    int tilesX = (d.sx1 + kTileSize - 1) >> kTileShift, tilesY = (d.sy1 + kTileSize - 1) >> kTileShift;
    size_t tiles = size_t(tilesX) * size_t(tilesY);
    m.tilesX = tilesX;
    m.tilesY = tilesY;
    m.chunkCount = int((primitiveCount + kChunkPrimitives - 1) / kChunkPrimitives);
    if (m.chunks.size() < size_t(m.chunkCount)) m.chunks.resize(size_t(m.chunkCount));
    for (int c = 0; c < m.chunkCount; ++c) {
        Chunk& ch = m.chunks[size_t(c)];
        // Bins only grow: drawing to targets of different sizes in turn allocates nothing.
        if (ch.bins.size() < tiles) ch.bins.resize(tiles);
    }
    // Indexed triangles share most vertices; elsewhere each primitive makes its own.
    m.sharedVerts = type == Primitive::Triangles && indices && Impl::SharesVertices(d, vertexCount, primitiveCount);
    if (m.sharedVerts) {
        // Those the vertex stage made stand when they have the planes of this draw.
        const Impl::PlaneLayout layout = Impl::LayoutOf(d);
        m.packFirst = packed <= vertexCount && std::memcmp(&layout, &m.packedLayout, sizeof(layout)) == 0 ? packed : 0;
        m.svertStride = size_t(2 + d.planeCount);
        if (m.svertStore.size() < vertexCount * m.svertStride) m.svertStore.resize(vertexCount * m.svertStride);
        m.FindVaryingSources();
        const size_t rest = vertexCount - m.packFirst;
        if (rest > 0)
            m.pool->Run([](void* ctx, int i) { static_cast<Impl*>(ctx)->SetupVertices(i); }, &m,
                        int((rest + kVertexJob - 1) / kVertexJob));
    }
    // Waves of one chunk per thread: set up, then drawn into their tiles while the primitives
    // are still in the caches. Tiles take the chunks in order, so the image does not depend on
    // the thread count.
    const int wave = std::max(1, m.pool->Size());
    for (int first = 0; first < m.chunkCount; first += wave) {
        m.waveFirst = first;
        m.waveLast = std::min(m.chunkCount, first + wave);
        m.pool->Run([](void* ctx, int i) {
            auto* impl = static_cast<Impl*>(ctx);
            impl->SetupChunk(impl->waveFirst + i);
        }, &m, m.waveLast - m.waveFirst);
        m.RenderWave(tiles);
    }
}

void Rasterizer::Impl::RenderWave(size_t tiles) {
    // Only tiles something landed in; a draw of a few pixels is not worth waking anyone.
    if (tileMark.size() < tiles) tileMark.resize(tiles, 0);
    activeTiles.clear();
    uint64_t area = 0;
    size_t marked = 0;
    for (int c = waveFirst; c < waveLast; ++c) {
        for (int t : chunks[size_t(c)].touched)
            if (!tileMark[size_t(t)]) {
                tileMark[size_t(t)] = 1;
                ++marked;
            }
        area += chunks[size_t(c)].area;
    }
    // In screen order: the pool gives each thread the same part of the list in every draw of
    // the same extent, so that a thread finds its tiles of the target still in its caches.
    for (size_t t = 0; marked > 0; ++t)
        if (tileMark[t]) {
            tileMark[t] = 0;
            activeTiles.push_back(int(t));
            --marked;
        }
    if (activeTiles.size() <= 1 || area <= kInlineArea) {
        for (int t : activeTiles) RenderTile(t);
        return;
    }
    pool->Run([](void* ctx, int i) {
        auto* impl = static_cast<Impl*>(ctx);
        impl->RenderTile(impl->activeTiles[size_t(i)]);
    }, this, int(activeTiles.size()));
}

namespace {
struct ClearParams {
    const DrawState* d;
    int x0, x1, y0, y1;
    bool doTarget, doDepth, wholeDepth;
    uint8_t pixel[4], depthWord[4];
    uint32_t zi, si;
    bool doZ, doStencil;
    // Depth without stencil or stencil without depth in a 2- or 4-byte word: each word becomes
    // (word & keep) | set.
    bool merge;
    uint32_t keep, set;
};

template <int Bytes>
inline void FillRow(uint8_t* p, const uint8_t* value, int count) {
    if constexpr (Bytes == 4) {
        uint32_t v = Load32(value);
        for (int i = 0; i < count; ++i) Store32(p + 4 * i, v);
    } else if constexpr (Bytes == 2) {
        uint16_t v = Load16(value);
        for (int i = 0; i < count; ++i) Store16(p + 2 * i, v);
    } else {
        for (int i = 0; i < count; ++i) std::memcpy(p + size_t(i) * Bytes, value, Bytes);
    }
}

// Every word w of a row of 32- or 16-bit words becomes (w & keep) | set.
template <typename Word>
inline void MergeRow(uint8_t* p, Word keep, Word set, int count) {
    constexpr int kPerVector = 16 / int(sizeof(Word));
    int i = 0;
#if defined(__SSE2__)
    const __m128i k = sizeof(Word) == 4 ? _mm_set1_epi32(int(keep)) : _mm_set1_epi16(short(keep));
    const __m128i s = sizeof(Word) == 4 ? _mm_set1_epi32(int(set)) : _mm_set1_epi16(short(set));
    for (; i + kPerVector <= count; i += kPerVector) {
        __m128i* q = reinterpret_cast<__m128i*>(p + size_t(i) * sizeof(Word));
        _mm_storeu_si128(q, _mm_or_si128(_mm_and_si128(_mm_loadu_si128(q), k), s));
    }
#endif
    for (; i < count; ++i) {
        Word w;
        std::memcpy(&w, p + size_t(i) * sizeof(Word), sizeof(Word));
        w = Word((w & keep) | set);
        std::memcpy(p + size_t(i) * sizeof(Word), &w, sizeof(Word));
    }
}

inline void FillRowAny(uint8_t* p, const uint8_t* value, int count, int bpp) {
    switch (bpp) {
    case 4: FillRow<4>(p, value, count); break;
    case 3: FillRow<3>(p, value, count); break;
    case 2: FillRow<2>(p, value, count); break;
    default: FillRow<1>(p, value, count); break;
    }
}

void ClearRows(const ClearParams& c, int y0, int y1) {
    const DrawState& d = *c.d;
    const int n = c.x1 - c.x0;
    for (int y = y0; y < y1; ++y) {
        if (c.doTarget)
            FillRowAny(d.target + size_t(y) * size_t(d.targetPitch) + size_t(c.x0) * size_t(d.targetBpp), c.pixel, n,
                       d.targetBpp);
        if (!c.doDepth) continue;
        uint8_t* p = d.depth + size_t(y) * size_t(d.depthPitch) + size_t(c.x0) * size_t(d.depthBpp);
        if (c.wholeDepth) {
            FillRowAny(p, c.depthWord, n, d.depthBpp);
            continue;
        }
        if (c.merge) {
            if (d.depthBpp == 4) MergeRow<uint32_t>(p, c.keep, c.set, n);
            else MergeRow<uint16_t>(p, uint16_t(c.keep), uint16_t(c.set), n);
            continue;
        }
        // Depth without stencil or stencil without depth: keep the other part.
        for (int x = 0; x < n; ++x, p += d.depthBpp) {
            uint32_t oz, os;
            ReadDepthStencil(d, p, oz, os);
            WriteDepthStencil(d, p, c.doZ ? c.zi : oz, c.doStencil ? c.si : os);
        }
    }
}

constexpr int kClearBand = 16;  // rows per job of a large clear
}  // namespace

void Rasterizer::Clear(const PixelState& state, const Rect* rects, size_t rectCount, uint32_t flags,
                       uint32_t color, float z, uint32_t stencil) {
    Impl& m = *impl_;
    m.packedCount = 0;
    m.Compile(state);
    const DrawState& d = m.ds;
    Rect whole{d.sx0, d.sy0, d.sx1, d.sy1};
    if (!rects || rectCount == 0) {
        rects = &whole;
        rectCount = 1;
    }
    ClearParams c{};
    c.d = &d;
    c.doTarget = (flags & D3DCLEAR_TARGET) && d.target;
    c.doZ = (flags & D3DCLEAR_ZBUFFER) && d.depth;
    c.doStencil = (flags & D3DCLEAR_STENCIL) && d.depth && d.stencilBits > 0;
    c.doDepth = c.doZ || c.doStencil;
    if (!c.doTarget && !c.doDepth) return;
    if (c.doTarget) EncodeArgb(d.targetFormat, c.pixel, color);
    c.zi = uint32_t(double(Sat(z)) * d.zMax + 0.5);
    c.si = stencil & ((1u << d.stencilBits) - 1);
    c.wholeDepth = c.doZ && (c.doStencil || d.stencilBits == 0);
    if (c.wholeDepth) WriteDepthStencil(d, c.depthWord, c.zi, c.si);
    if (c.doDepth && !c.wholeDepth && (d.depthBpp == 4 || d.depthBpp == 2)) {
        // Every such format keeps each bit in place or sets it, whatever the others hold: the
        // bits that follow the old word and the ones set come from clearing all zeros and all ones.
        const auto cleared = [&](uint32_t old) {
            uint8_t w[4];
            std::memcpy(w, &old, 4);
            uint32_t oz, os;
            ReadDepthStencil(d, w, oz, os);
            WriteDepthStencil(d, w, c.doZ ? c.zi : oz, c.doStencil ? c.si : os);
            return d.depthBpp == 4 ? Load32(w) : uint32_t(Load16(w));
        };
        const uint32_t fromZeros = cleared(0), fromOnes = cleared(d.depthBpp == 4 ? ~0u : 0xFFFFu);
        c.merge = true;
        c.keep = fromZeros ^ fromOnes;
        c.set = fromZeros;
    }
    for (size_t r = 0; r < rectCount; ++r) {
        c.x0 = std::max(rects[r].x1, d.sx0);
        c.x1 = std::min(rects[r].x2, d.sx1);
        c.y0 = std::max(rects[r].y1, d.sy0);
        c.y1 = std::min(rects[r].y2, d.sy1);
        if (c.x0 >= c.x1 || c.y0 >= c.y1) continue;
        int64_t area = int64_t(c.x1 - c.x0) * (c.y1 - c.y0);
        if (area < 65536) {
            ClearRows(c, c.y0, c.y1);
            continue;
        }
        int bands = (c.y1 - c.y0 + kClearBand - 1) / kClearBand;
        m.pool->Run([](void* ctx, int band) {
            const auto& cp = *static_cast<const ClearParams*>(ctx);
            int y0 = cp.y0 + band * kClearBand;
            ClearRows(cp, y0, std::min(y0 + kClearBand, cp.y1));
        }, &c, bands);
    }
}

}  // namespace tessark::sw
