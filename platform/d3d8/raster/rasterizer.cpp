#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "raster/raster_internal.h"
#include "raster/raster.h"
#include "raster/thread_pool.h"

namespace tessark::sw {

namespace {
struct Unorm8Table {
    float v[256];
    constexpr Unorm8Table() : v() {
        for (int i = 0; i < 256; ++i) v[i] = float(i) / 255.0f;
    }
};
constexpr Unorm8Table kUnorm8Table;
}  // namespace

const float kUnorm8[256] = {
#define R4(i) kUnorm8Table.v[i], kUnorm8Table.v[i + 1], kUnorm8Table.v[i + 2], kUnorm8Table.v[i + 3]
#define R16(i) R4(i), R4(i + 4), R4(i + 8), R4(i + 12)
#define R64(i) R16(i), R16(i + 16), R16(i + 32), R16(i + 48)
    R64(0), R64(64), R64(128), R64(192)
#undef R64
#undef R16
#undef R4
};

namespace {


constexpr int kTileShift = 5;
constexpr int kTileSize = 1 << kTileShift;
constexpr int64_t kSub = 256;             // sub-pixel steps per pixel
constexpr float kGuard = 16384.0f;        // primitives reaching beyond are clipped in screen space
constexpr int kChunkPrimitives = 2048;    // primitives set up per job
constexpr uint64_t kInlineArea = 4096;    // draws covering fewer pixels run on the calling thread
constexpr int kMaxPlanes = 2 + 4 + 4 + 8 * 4;
constexpr int kMaxVary = kMaxPlanes - 2;

inline C4 Lerp(const C4& a, const C4& b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
            a.a + (b.a - a.a) * t};
}

// ---------------------------------------------------------------- texture sampling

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

inline C4 SampleLevel(const Sampler& s, int level, uint32_t filter, float u, float v) {
    const LevelView& lv = s.levels[level];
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

// lod: log2 of the texel footprint on level 0 (ignored unless the sampler needs it).
inline C4 Sample(const Sampler& s, float u, float v, float lod) {
    if (!s.needLod) return SampleLevel(s, s.baseLevel, s.min, u, v);
    lod += s.lodBias;
    if (!(lod > -1000.0f)) lod = -1000.0f;
    if (!(lod < 1000.0f)) lod = 1000.0f;
    uint32_t filter = lod <= 0.0f ? s.mag : s.min;
    int last = s.levelCount - 1;
    if (s.mip == D3DTEXF_NONE || last <= s.baseLevel) return SampleLevel(s, s.baseLevel, filter, u, v);
    float l = std::min(std::max(lod, float(s.baseLevel)), float(last));
    if (s.mip == D3DTEXF_POINT) return SampleLevel(s, std::min(int(l + 0.5f), last), filter, u, v);
    int l0 = int(l);
    float t = l - float(l0);
    C4 a = SampleLevel(s, l0, filter, u, v);
    if (l0 >= last || t <= 0.0f) return a;
    return Lerp(a, SampleLevel(s, l0 + 1, filter, u, v), t);
}

// ---------------------------------------------------------------- depth and stencil

inline void ReadDepthStencil(const DrawState& ds, const uint8_t* p, uint32_t& z, uint32_t& s) {
    switch (ds.depthFormat) {
    case D3DFMT_D16: case D3DFMT_D16_LOCKABLE: z = Load16(p); s = 0; break;
    case D3DFMT_D15S1: { uint32_t v = Load16(p); z = v >> 1; s = v & 1; break; }
    case D3DFMT_D32: z = Load32(p); s = 0; break;
    default: { uint32_t v = Load32(p); z = v >> 8; s = v & 0xFF; break; }
    }
}

inline void WriteDepthStencil(const DrawState& ds, uint8_t* p, uint32_t z, uint32_t s) {
    switch (ds.depthFormat) {
    case D3DFMT_D16: case D3DFMT_D16_LOCKABLE: Store16(p, uint16_t(z)); break;
    case D3DFMT_D15S1: Store16(p, uint16_t(z << 1 | (s & 1))); break;
    case D3DFMT_D32: Store32(p, z); break;
    case D3DFMT_D24X8: Store32(p, z << 8 | (Load32(p) & 0xFF)); break;
    case D3DFMT_D24X4S4: Store32(p, z << 8 | (Load32(p) & 0xF0) | (s & 0xF)); break;
    default: Store32(p, z << 8 | (s & 0xFF)); break;
    }
}

inline uint32_t StencilOp(uint32_t op, uint32_t v, uint32_t ref, uint32_t maxv) {
    switch (op) {
    case D3DSTENCILOP_ZERO: return 0;
    case D3DSTENCILOP_REPLACE: return ref & maxv;
    case D3DSTENCILOP_INCRSAT: return v < maxv ? v + 1 : maxv;
    case D3DSTENCILOP_DECRSAT: return v > 0 ? v - 1 : 0;
    case D3DSTENCILOP_INVERT: return ~v & maxv;
    case D3DSTENCILOP_INCR: return (v + 1) & maxv;
    case D3DSTENCILOP_DECR: return (v - 1) & maxv;
    default: return v;
    }
}

// Runs the stencil and depth tests with their updates; true when the pixel goes on.
inline bool DepthStencil(const DrawState& ds, uint8_t* p, uint32_t zNew) {
    uint32_t zOld, sOld;
    ReadDepthStencil(ds, p, zOld, sOld);
    bool sPass = true;
    uint32_t sNew = sOld;
    uint32_t maxv = (1u << ds.stencilBits) - 1;
    if (ds.stencil) {
        sPass = Compare(ds.stencilFunc, ds.stencilRef & ds.stencilMask & maxv, sOld & ds.stencilMask);
        if (!sPass) sNew = StencilOp(ds.stencilFail, sOld, ds.stencilRef, maxv);
    }
    bool zPass = !ds.zTest || Compare(ds.zFunc, zNew, zOld);
    if (ds.stencil && sPass) sNew = StencilOp(zPass ? ds.stencilPass : ds.stencilZFail, sOld, ds.stencilRef, maxv);
    bool pass = sPass && zPass;
    bool writeZ = pass && ds.zWrite;
    if (ds.stencil) sNew = (sOld & ~ds.stencilWriteMask) | (sNew & ds.stencilWriteMask & maxv);
    if (writeZ || sNew != sOld) WriteDepthStencil(ds, p, writeZ ? zNew : zOld, sNew);
    return pass;
}

// ---------------------------------------------------------------- blending and output

inline C4 BlendFactor(uint32_t f, const C4& s, const C4& d) {
    switch (f) {
    case D3DBLEND_ZERO: return {0, 0, 0, 0};
    case D3DBLEND_SRCCOLOR: return s;
    case D3DBLEND_INVSRCCOLOR: return {1 - s.r, 1 - s.g, 1 - s.b, 1 - s.a};
    case D3DBLEND_SRCALPHA: case D3DBLEND_BOTHSRCALPHA: return {s.a, s.a, s.a, s.a};
    case D3DBLEND_INVSRCALPHA: case D3DBLEND_BOTHINVSRCALPHA: return {1 - s.a, 1 - s.a, 1 - s.a, 1 - s.a};
    case D3DBLEND_DESTALPHA: return {d.a, d.a, d.a, d.a};
    case D3DBLEND_INVDESTALPHA: return {1 - d.a, 1 - d.a, 1 - d.a, 1 - d.a};
    case D3DBLEND_DESTCOLOR: return d;
    case D3DBLEND_INVDESTCOLOR: return {1 - d.r, 1 - d.g, 1 - d.b, 1 - d.a};
    case D3DBLEND_SRCALPHASAT: {
        float v = std::min(s.a, 1 - d.a);
        return {v, v, v, 1};
    }
    default: return {1, 1, 1, 1};
    }
}

inline float BlendChannel(uint32_t op, float s, float sf, float d, float df) {
    switch (op) {
    case D3DBLENDOP_SUBTRACT: return s * sf - d * df;
    case D3DBLENDOP_REVSUBTRACT: return d * df - s * sf;
    case D3DBLENDOP_MIN: return std::min(s, d);
    case D3DBLENDOP_MAX: return std::max(s, d);
    default: return s * sf + d * df;
    }
}

inline C4 ReadTarget(const DrawState& ds, const uint8_t* p) {
    if (ds.targetFormat == D3DFMT_A8R8G8B8) return FromArgb(Load32(p));
    return FromArgb(DecodeArgb(ds.targetFormat, p));
}

inline void WriteTarget(const DrawState& ds, uint8_t* p, const C4& c) {
    switch (ds.targetFormat) {
    case D3DFMT_A8R8G8B8: Store32(p, ToArgb(c)); break;
    case D3DFMT_X8R8G8B8: Store32(p, ToArgb(c) | 0xFF000000u); break;
    case D3DFMT_R5G6B5:
        Store16(p, uint16_t(ToBits(c.r, 31) << 11 | ToBits(c.g, 63) << 5 | ToBits(c.b, 31)));
        break;
    case D3DFMT_X1R5G5B5: case D3DFMT_A1R5G5B5: {
        uint32_t a = ds.targetFormat == D3DFMT_A1R5G5B5 ? (c.a >= 0.5f ? 1u : 0u) : 1u;
        Store16(p, uint16_t(a << 15 | ToBits(c.r, 31) << 10 | ToBits(c.g, 31) << 5 | ToBits(c.b, 31)));
        break;
    }
    case D3DFMT_A4R4G4B4: case D3DFMT_X4R4G4B4: {
        uint32_t a = ds.targetFormat == D3DFMT_A4R4G4B4 ? ToBits(c.a, 15) : 15u;
        Store16(p, uint16_t(a << 12 | ToBits(c.r, 15) << 8 | ToBits(c.g, 15) << 4 | ToBits(c.b, 15)));
        break;
    }
    default: EncodeArgb(ds.targetFormat, p, ToArgb(c)); break;
    }
}

// ---------------------------------------------------------------- primitives

enum class Kind : uint8_t { Triangle, Line, Rect };

struct Prim {
    Kind kind;
    bool xMajor;
    int minX, minY, maxX, maxY;  // covered pixels, inclusive, inside the scissor
    int ox, oy;                  // plane origin
    uint32_t planeOffset;
    int64_t ea[3], eb[3], ec[3];  // edge functions at pixel centres: ea * x + eb * y + ec >= 0
    double lineStart, lineMinor, lineSlope;
};

struct Chunk {
    std::vector<Prim> prims;
    std::vector<float> planes;
    std::vector<std::vector<uint32_t>> bins;
    std::vector<int> touched;
    uint64_t area = 0;  // bounding-box pixels of the primitives, to judge the work
};

// A vertex in screen space with its interpolants already multiplied by rhw where perspective applies.
struct SVert {
    float x, y, z, q;
    float v[kMaxVary];
};

inline int64_t FloorDiv(int64_t a, int64_t b) {  // b > 0
    int64_t q = a / b;
    return q - ((a % b != 0) && (a < 0));
}
inline int64_t CeilDiv(int64_t a, int64_t b) { return -FloorDiv(-a, b); }

}  // namespace

struct Rasterizer::Impl {
    explicit Impl(int threads) : pool(new ThreadPool(threads)) {}
    ~Impl() { delete pool; }

    ThreadPool* pool;
    DrawState ds;
    std::vector<Chunk> chunks;
    std::vector<uint8_t> tileMark;
    std::vector<int> activeTiles;
    int tilesX = 0, tilesY = 0;
    int chunkCount = 0;

    // Current draw
    Primitive type = Primitive::Triangles;
    const RasterVertex* vertices = nullptr;
    size_t vertexCount = 0;
    const uint32_t* indices = nullptr;
    size_t primitiveCount = 0;
    int vertsPerPrim = 3;

    void Compile(const PixelState& st);
    void SetupChunk(int c);
    void RenderTile(int t);

    void MakeSVert(const RasterVertex& v, const RasterVertex& provoking, SVert& out) const;
    void EmitTriangle(Chunk& ch, const SVert& a, const SVert& b, const SVert& c);
    void EmitClippedTriangle(Chunk& ch, const SVert& a, const SVert& b, const SVert& c);
    void EmitLine(Chunk& ch, SVert a, SVert b);
    void EmitPoint(Chunk& ch, const SVert& a, float size);
    void Bin(Chunk& ch, const Prim& p);
    float* NewPlanes(Chunk& ch, Prim& p);

    void CompileFastPath();
    template <bool Textured, bool Linear>
    void ShadeSpanFast(const float* planes, const Prim& p, int y, int xa, int xb) const;
    void Span(const float* planes, const Prim& p, int y, int xa, int xb) const;
    void RenderPrim(const Chunk& ch, const Prim& p, int tx0, int ty0, int tx1, int ty1) const;
    void ShadeSpanBatch(const float* planes, const Prim& p, int y, int xa, int xb) const;
    template <typename L>
    void RunProgramSpan(const float* pl, int n, const float* row, const float* dxs, const float* wv, bool* live,
                        const L& diffuse, const L& specular, L& out) const;
};

// ---------------------------------------------------------------- state compilation

namespace {

bool ValidLevel(const SurfaceData& s, uint32_t format) {
    if (!s.bits || s.width <= 0 || s.height <= 0 || s.width > 65536 || s.height > 65536) return false;
    int pitch = 0;
    SurfaceByteSize(format, s.width, s.height, &pitch);
    return pitch > 0 && s.pitch >= pitch;
}

uint32_t NormFilter(uint32_t f, bool mip) {
    if (f == D3DTEXF_NONE) return mip ? D3DTEXF_NONE : D3DTEXF_POINT;
    return f == D3DTEXF_POINT ? D3DTEXF_POINT : D3DTEXF_LINEAR;
}

uint32_t NormAddress(uint32_t a) { return a >= D3DTADDRESS_WRAP && a <= D3DTADDRESS_MIRRORONCE ? a : D3DTADDRESS_WRAP; }

void CompileSampler(Sampler& s, const TextureData* tex, const uint32_t* ts) {
    s = Sampler{};
    if (!tex) return;
    uint32_t f = tex->format;
    const bool signedData = IsSampledSigned(f);
    if (!formats::HasCodec(f) && !signedData) return;
    int n = std::min(std::max(tex->levelCount, 0), int(TextureData::kMaxLevels));
    int valid = 0;
    while (valid < n && ValidLevel(tex->levels[valid], f)) {
        const SurfaceData& l = tex->levels[valid];
        s.levels[valid] = {l.bits, l.width, l.height, l.pitch};
        ++valid;
    }
    if (valid == 0) return;
    s.present = true;
    s.format = f;
    s.bpp = formats::PixelBytes(f);
    s.kind = f == D3DFMT_A8R8G8B8 ? TexelKind::Argb32
             : f == D3DFMT_X8R8G8B8 ? TexelKind::Xrgb32
             : formats::IsBlock(f) ? TexelKind::Dxt
             : signedData ? TexelKind::Signed
             : TexelKind::Generic;
    s.levelCount = valid;
    s.baseLevel = int(std::min<uint32_t>(ts[D3DTSS_MAXMIPLEVEL], uint32_t(valid - 1)));
    s.addrU = NormAddress(ts[D3DTSS_ADDRESSU]);
    s.addrV = NormAddress(ts[D3DTSS_ADDRESSV]);
    s.border = FromArgb(ts[D3DTSS_BORDERCOLOR]);
    s.borderArgb = ts[D3DTSS_BORDERCOLOR];
    s.mag = NormFilter(ts[D3DTSS_MAGFILTER], false);
    s.min = NormFilter(ts[D3DTSS_MINFILTER], false);
    s.mip = ts[D3DTSS_MIPFILTER] == D3DTEXF_NONE ? D3DTEXF_NONE : NormFilter(ts[D3DTSS_MIPFILTER], true);
    float bias = AsFloat(ts[D3DTSS_MIPMAPLODBIAS]);
    s.lodBias = std::isfinite(bias) ? bias : 0.0f;
    s.needLod = (s.mip != D3DTEXF_NONE && valid > 1) || s.min != s.mag;
}

bool UsesTexture(uint32_t op, const uint32_t* args) {
    if (op == D3DTOP_BLENDTEXTUREALPHA || op == D3DTOP_BLENDTEXTUREALPHAPM || op == D3DTOP_BUMPENVMAP ||
        op == D3DTOP_BUMPENVMAPLUMINANCE)
        return true;
    bool three = op == D3DTOP_MULTIPLYADD || op == D3DTOP_LERP;
    for (int i = three ? 0 : 1; i < 3; ++i)
        if ((args[i] & D3DTA_SELECTMASK) == D3DTA_TEXTURE) return true;
    return false;
}

bool UsesSource(uint32_t op, const uint32_t* args, uint32_t src) {
    bool three = op == D3DTOP_MULTIPLYADD || op == D3DTOP_LERP;
    for (int i = three ? 0 : 1; i < 3; ++i)
        if ((args[i] & D3DTA_SELECTMASK) == src) return true;
    return false;
}

}  // namespace

void Rasterizer::Impl::Compile(const PixelState& st) {
    const uint32_t* rs = st.renderState;
    DrawState& d = ds;
    d = DrawState{};

    // Target and depth surfaces, scissor
    const SurfaceData& t = st.target;
    // Targets are written through the texel codec.
    d.targetBpp = formats::PixelBytes(t.format);
    if (t.bits && formats::HasCodec(t.format) && d.targetBpp && t.width > 0 && t.height > 0 &&
        t.pitch >= t.width * d.targetBpp) {
        d.target = t.bits;
        d.targetPitch = t.pitch;
        d.targetFormat = t.format;
        d.targetHasAlpha = formats::Has(t.format, formats::kAlpha);
    }
    int w = d.target ? t.width : 0, h = d.target ? t.height : 0;
    const SurfaceData& z = st.depth;
    uint32_t zf = z.format;
    const formats::Info* zi = formats::Find(zf);
    if (z.bits && zi && (zi->flags & formats::kDepth) && z.width > 0 && z.height > 0 &&
        z.pitch >= z.width * zi->bytes) {
        d.depth = z.bits;
        d.depthPitch = z.pitch;
        d.depthFormat = zf;
        d.depthBpp = zi->bytes;
        d.stencilBits = zi->stencilBits;
        d.zMax = double((uint64_t(1) << zi->depthBits) - 1);
        w = std::min(w, z.width);
        h = std::min(h, z.height);
    }
    int64_t vx0 = st.viewportX, vy0 = st.viewportY;
    int64_t vx1 = vx0 + std::max(st.viewportWidth, 0), vy1 = vy0 + std::max(st.viewportHeight, 0);
    d.sx0 = int(std::clamp<int64_t>(vx0, 0, w));
    d.sy0 = int(std::clamp<int64_t>(vy0, 0, h));
    d.sx1 = int(std::clamp<int64_t>(vx1, d.sx0, w));
    d.sy1 = int(std::clamp<int64_t>(vy1, d.sy0, h));

    // Geometry
    d.cull = rs[D3DRS_CULLMODE];
    d.fill = rs[D3DRS_FILLMODE];
    d.flat = rs[D3DRS_SHADEMODE] == D3DSHADE_FLAT;
    d.lastPixel = rs[D3DRS_LASTPIXEL] != 0;
    d.pointSprite = rs[D3DRS_POINTSPRITEENABLE] != 0;

    // Texture stages
    d.tfactor = FromArgb(rs[D3DRS_TEXTUREFACTOR]);
    int n = 0;
    while (n < 8 && st.stageState[n][D3DTSS_COLOROP] != D3DTOP_DISABLE && st.stageState[n][D3DTSS_COLOROP] != 0) ++n;
    d.stageCount = n;
    bool needSpecular = false;
    for (int i = 0; i < n; ++i) {
        const uint32_t* ts = st.stageState[i];
        Stage& s = d.stages[i];
        s.colorOp = ts[D3DTSS_COLOROP];
        s.alphaOp = ts[D3DTSS_ALPHAOP];
        s.carg[0] = ts[D3DTSS_COLORARG0];
        s.carg[1] = ts[D3DTSS_COLORARG1];
        s.carg[2] = ts[D3DTSS_COLORARG2];
        s.aarg[0] = ts[D3DTSS_ALPHAARG0];
        s.aarg[1] = ts[D3DTSS_ALPHAARG1];
        s.aarg[2] = ts[D3DTSS_ALPHAARG2];
        s.toTemp = (ts[D3DTSS_RESULTARG] & D3DTA_SELECTMASK) == D3DTA_TEMP;
        for (int k = 0; k < 4; ++k) {
            float m = AsFloat(ts[D3DTSS_BUMPENVMAT00 + k]);
            s.bump[k] = std::isfinite(m) ? m : 0.0f;
        }
        s.lscale = AsFloat(ts[D3DTSS_BUMPENVLSCALE]);
        s.loffset = AsFloat(ts[D3DTSS_BUMPENVLOFFSET]);
        if (!std::isfinite(s.lscale)) s.lscale = 0;
        if (!std::isfinite(s.loffset)) s.loffset = 0;
        bool alphaActive = s.alphaOp != D3DTOP_DISABLE && s.alphaOp != 0;
        if (UsesTexture(s.colorOp, s.carg) || (alphaActive && UsesTexture(s.alphaOp, s.aarg)))
            d.stageSamples[i] = true;
        if (s.colorOp == D3DTOP_PREMODULATE && i + 1 < 8) d.stageSamples[i + 1] = true;
        if (UsesSource(s.colorOp, s.carg, D3DTA_SPECULAR) || (alphaActive && UsesSource(s.alphaOp, s.aarg, D3DTA_SPECULAR)))
            needSpecular = true;
    }
    if (st.program) {
        // The program reads stages by register: their bump matrices and textures, no cascade.
        const PixelProgram& prog = *st.program;
        d.program = st.program;
        d.stageCount = 0;
        std::memcpy(d.psConst, st.programConstants, sizeof(d.psConst));
        for (int i = 0; i < 8; ++i) {
            const uint32_t* ts = st.stageState[i];
            Stage& s = d.stages[i];
            for (int k = 0; k < 4; ++k) {
                float m = AsFloat(ts[D3DTSS_BUMPENVMAT00 + k]);
                s.bump[k] = std::isfinite(m) ? m : 0.0f;
            }
            s.lscale = AsFloat(ts[D3DTSS_BUMPENVLSCALE]);
            s.loffset = AsFloat(ts[D3DTSS_BUMPENVLOFFSET]);
            if (!std::isfinite(s.lscale)) s.lscale = 0;
            if (!std::isfinite(s.loffset)) s.loffset = 0;
            d.stageSamples[i] = (prog.samples >> i) & 1;
        }
        needSpecular = prog.readsSpecular;
    }
    // A stage without a usable texture reads white and interpolates no coordinates.
    for (int i = 0; i < 8; ++i) {
        CompileSampler(d.samplers[i], st.texture[i], st.stageState[i]);
        if (!d.samplers[i].present) d.stageSamples[i] = false;
    }

    // Pixel
    d.specularAdd = !d.program && rs[D3DRS_SPECULARENABLE] != 0;
    if (rs[D3DRS_FOGENABLE]) {
        d.fogTable = rs[D3DRS_FOGTABLEMODE];
        d.fogKind = (d.fogTable == D3DFOG_EXP || d.fogTable == D3DFOG_EXP2 || d.fogTable == D3DFOG_LINEAR) ? 2 : 1;
        d.fogStart = AsFloat(rs[D3DRS_FOGSTART]);
        d.fogEnd = AsFloat(rs[D3DRS_FOGEND]);
        d.fogDensity = AsFloat(rs[D3DRS_FOGDENSITY]);
        d.fogScale = d.fogEnd != d.fogStart ? 1.0f / (d.fogEnd - d.fogStart) : 0.0f;
        d.fogFromW = st.tableFogUsesW;
        d.fogColor = FromArgb(rs[D3DRS_FOGCOLOR]);
    }
    needSpecular = needSpecular || d.specularAdd || d.fogKind == 1;
    d.alphaTest = rs[D3DRS_ALPHATESTENABLE] != 0;
    d.alphaFunc = rs[D3DRS_ALPHAFUNC];
    d.alphaRef = rs[D3DRS_ALPHAREF] & 0xFF;
    d.blend = rs[D3DRS_ALPHABLENDENABLE] != 0;
    d.srcBlend = rs[D3DRS_SRCBLEND];
    d.dstBlend = rs[D3DRS_DESTBLEND];
    if (d.srcBlend == D3DBLEND_BOTHSRCALPHA) { d.srcBlend = D3DBLEND_SRCALPHA; d.dstBlend = D3DBLEND_INVSRCALPHA; }
    if (d.srcBlend == D3DBLEND_BOTHINVSRCALPHA) { d.srcBlend = D3DBLEND_INVSRCALPHA; d.dstBlend = D3DBLEND_SRCALPHA; }
    d.blendOp = rs[D3DRS_BLENDOP];
    d.writeMask = rs[D3DRS_COLORWRITEENABLE] & 0xF;
    if (!d.targetHasAlpha) d.writeMask |= 8;  // no alpha channel to preserve
    d.needDest = (d.blend && !(d.srcBlend == D3DBLEND_ONE && d.dstBlend == D3DBLEND_ZERO &&
                               (d.blendOp == D3DBLENDOP_ADD || d.blendOp == 0))) ||
                 d.writeMask != 0xF;
    if (d.depth) {
        d.zTest = rs[D3DRS_ZENABLE] != D3DZB_FALSE;
        d.zWrite = d.zTest && rs[D3DRS_ZWRITEENABLE] != 0;
        d.zFunc = rs[D3DRS_ZFUNC];
        d.zBias = -float(std::min<uint32_t>(rs[D3DRS_ZBIAS], 16)) / 65536.0f;
        d.stencil = rs[D3DRS_STENCILENABLE] != 0 && d.stencilBits > 0;
        uint32_t maxv = (1u << d.stencilBits) - 1;
        d.stencilFunc = rs[D3DRS_STENCILFUNC];
        d.stencilRef = rs[D3DRS_STENCILREF] & maxv;
        d.stencilMask = rs[D3DRS_STENCILMASK] & maxv;
        d.stencilWriteMask = rs[D3DRS_STENCILWRITEMASK] & maxv;
        d.stencilFail = rs[D3DRS_STENCILFAIL];
        d.stencilZFail = rs[D3DRS_STENCILZFAIL];
        d.stencilPass = rs[D3DRS_STENCILPASS];
        d.depthStencilActive = d.zTest || d.stencil;
    }
    d.earlyDepth = !d.alphaTest && !(d.program && d.program->kills);

    // Interpolant layout
    int p = 2;
    d.diffusePlane = p;
    p += 4;
    if (needSpecular) {
        d.specularPlane = p;
        p += 4;
    }
    for (int i = 0; i < 8; ++i) {
        d.stageCoordPlane[i] = -1;
        d.stageComps[i] = 0;
        if (d.program) {
            // Programs read every set as four components, whether sampled or not.
            if (!((d.program->coords >> i) & 1)) continue;
            const uint32_t* ts = st.stageState[i];
            uint32_t ttff = ts[D3DTSS_TEXTURETRANSFORMFLAGS];
            if (ttff & D3DTTFF_PROJECTED) d.psProject[i] = std::clamp(int(ttff & 0xFF), 2, 4);
            d.stageCoordPlane[i] = p;
            d.stageComps[i] = 4;
            p += 4;
            uint32_t set = ts[D3DTSS_TEXCOORDINDEX] & 0xFFFF;
            d.wrapFlags[i] = set < 8 ? rs[D3DRS_WRAP0 + set] & (D3DWRAP_U | D3DWRAP_V) : 0;
            if (d.wrapFlags[i]) d.anyWrap = true;
            if (d.stageSamples[i] && d.samplers[i].needLod) d.needLodAny = true;
            continue;
        }
        if (!d.stageSamples[i]) continue;
        const uint32_t* ts = st.stageState[i];
        uint32_t ttff = ts[D3DTSS_TEXTURETRANSFORMFLAGS];
        int comps = 2;
        if (ttff & D3DTTFF_PROJECTED) {
            int c = st.texCoordCount[i] > 0 ? st.texCoordCount[i] : int(ttff & 0xFF);
            comps = std::clamp(c, 2, 4);
            d.stageProjected[i] = true;
        }
        d.stageCoordPlane[i] = p;
        d.stageComps[i] = comps;
        p += comps;
        uint32_t set = ts[D3DTSS_TEXCOORDINDEX] & 0xFFFF;
        d.wrapFlags[i] = set < 8 ? rs[D3DRS_WRAP0 + set] & (D3DWRAP_U | D3DWRAP_V) : 0;
        if (d.wrapFlags[i]) d.anyWrap = true;
        if (d.samplers[i].needLod) d.needLodAny = true;
    }
    d.planeCount = p;

    CompileFastPath();
}

namespace {
// The combination a stage's operation and two arguments make of texture and diffuse, or -1.
int FastCombineOf(uint32_t op, uint32_t a1, uint32_t a2, bool textured) {
    auto src = [&](uint32_t a) -> int {
        if (a == D3DTA_DIFFUSE || (a == D3DTA_CURRENT)) return 1;  // stage 0 CURRENT is diffuse
        if (a == D3DTA_TEXTURE) return textured ? 0 : 2;
        return -1;
    };
    int s1 = src(a1), s2 = src(a2);
    switch (op) {
    case D3DTOP_SELECTARG1: return s1 == 0 ? kFastT : s1 == 1 ? kFastD : s1 == 2 ? -2 : -1;
    case D3DTOP_SELECTARG2: return s2 == 0 ? kFastT : s2 == 1 ? kFastD : s2 == 2 ? -2 : -1;
    case D3DTOP_MODULATE:
        if (s1 < 0 || s2 < 0) return -1;
        if (s1 == 2) return s2 == 0 ? kFastT : s2 == 1 ? kFastD : -2;
        if (s2 == 2) return s1 == 0 ? kFastT : kFastD;
        return s1 != s2 ? kFastTD : s1 == 0 ? kFastTT : kFastDD;
    default: return -1;
    }
}

bool FastBlendFactor(uint32_t f) {
    return f >= D3DBLEND_ZERO && f <= D3DBLEND_INVDESTCOLOR;
}
}  // namespace

void Rasterizer::Impl::CompileFastPath() {
    DrawState& d = ds;
    d.fast = false;
    if (d.program) return;
    if (d.targetFormat != D3DFMT_A8R8G8B8 && d.targetFormat != D3DFMT_X8R8G8B8) return;
    if (d.stageCount > 1 || d.stencil || d.writeMask != 0xF) return;
    if (d.blend && (!FastBlendFactor(d.srcBlend) || !FastBlendFactor(d.dstBlend) ||
                    (d.blendOp != D3DBLENDOP_ADD && d.blendOp != 0)))
        return;
    if (d.depthStencilActive && d.depthFormat != D3DFMT_D24S8 && d.depthFormat != D3DFMT_D24X8 &&
        d.depthFormat != D3DFMT_D16)
        return;
    for (int i = 1; i < 8; ++i)
        if (d.stageSamples[i]) return;
    bool textured = d.stageSamples[0];
    if (textured) {
        const Sampler& s = d.samplers[0];
        if (s.kind != TexelKind::Argb32 && s.kind != TexelKind::Xrgb32) return;
        if (s.needLod || d.stageProjected[0]) return;
        const LevelView& lv = s.levels[s.baseLevel];
        auto ok = [](uint32_t mode, int size) {
            return mode == D3DTADDRESS_CLAMP || (mode == D3DTADDRESS_WRAP && (size & (size - 1)) == 0);
        };
        if (!ok(s.addrU, lv.width) || !ok(s.addrV, lv.height)) return;
        d.fastWrapU = s.addrU == D3DTADDRESS_WRAP;
        d.fastWrapV = s.addrV == D3DTADDRESS_WRAP;
        d.fastLinear = s.min == D3DTEXF_LINEAR;
        d.fastXrgb = s.kind == TexelKind::Xrgb32;
    }
    int color = kFastD, alpha = kFastD;
    if (d.stageCount == 1) {
        const Stage& st = d.stages[0];
        if (st.toTemp) return;
        color = FastCombineOf(st.colorOp, st.carg[1], st.carg[2], textured);
        if (st.alphaOp == D3DTOP_DISABLE || st.alphaOp == 0) alpha = kFastD;
        else alpha = FastCombineOf(st.alphaOp, st.aarg[1], st.aarg[2], textured);
        if (color == -2) color = kFastD;  // texture of an untextured stage: white
        if (alpha == -2) alpha = kFastD;
        if (color < 0 || alpha < 0) return;
    }
    d.fastColor = uint8_t(color);
    d.fastAlpha = uint8_t(alpha);
    d.fastTextured = textured && ((color != kFastD && color != kFastDD) || (alpha != kFastD && alpha != kFastDD));
    d.fast = true;
}

// ---------------------------------------------------------------- setup

void Rasterizer::Impl::MakeSVert(const RasterVertex& v, const RasterVertex& provoking, SVert& o) const {
    const DrawState& d = ds;
    o.x = v.x;
    o.y = v.y;
    o.z = v.z;
    float q = v.rhw;
    if (!(q > 0.0f) || !std::isfinite(q)) q = 1.0f;
    o.q = q;
    const RasterVertex& c = d.flat ? provoking : v;
    float cq = d.flat ? 1.0f : q;
    for (int k = 0; k < 4; ++k) o.v[d.diffusePlane - 2 + k] = c.diffuse[k] * cq;
    if (d.specularPlane >= 0)
        for (int k = 0; k < 4; ++k) o.v[d.specularPlane - 2 + k] = c.specular[k] * cq;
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

float* Rasterizer::Impl::NewPlanes(Chunk& ch, Prim& p) {
    p.planeOffset = uint32_t(ch.planes.size());
    ch.planes.resize(ch.planes.size() + size_t(ds.planeCount) * 3);
    return ch.planes.data() + p.planeOffset;
}

void Rasterizer::Impl::Bin(Chunk& ch, const Prim& p) {
    uint32_t index = uint32_t(ch.prims.size());
    ch.prims.push_back(p);
    ch.area += uint64_t(p.maxX - p.minX + 1) * uint64_t(p.maxY - p.minY + 1);
    int tx0 = p.minX >> kTileShift, tx1 = p.maxX >> kTileShift;
    int ty0 = p.minY >> kTileShift, ty1 = p.maxY >> kTileShift;
    for (int ty = ty0; ty <= ty1; ++ty)
        for (int tx = tx0; tx <= tx1; ++tx) {
            int t = ty * tilesX + tx;
            auto& bin = ch.bins[size_t(t)];
            if (bin.empty()) ch.touched.push_back(t);
            bin.push_back(index);
        }
}

namespace {
bool Finite(const SVert& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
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

void Rasterizer::Impl::EmitClippedTriangle(Chunk& ch, const SVert& a, const SVert& b, const SVert& c) {
    auto inside = [](const SVert& v) { return std::fabs(v.x) <= kGuard && std::fabs(v.y) <= kGuard; };
    if (inside(a) && inside(b) && inside(c)) {
        EmitTriangle(ch, a, b, c);
        return;
    }
    // Screen-space values interpolate linearly, so clipping here keeps them exact.
    int nv = ds.planeCount - 2;
    SVert buf[2][9];
    int count = 3;
    buf[0][0] = a;
    buf[0][1] = b;
    buf[0][2] = c;
    int cur = 0;
    for (int plane = 0; plane < 4 && count >= 3; ++plane) {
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
            if ((dp >= 0) != (dq >= 0)) buf[1 - cur][out++] = LerpVert(p, q, dp / (dp - dq), nv);
        }
        count = out;
        cur = 1 - cur;
    }
    for (int i = 1; i + 1 < count; ++i) EmitTriangle(ch, buf[cur][0], buf[cur][i], buf[cur][i + 1]);
}

void Rasterizer::Impl::EmitTriangle(Chunk& ch, const SVert& a, const SVert& b, const SVert& c) {
    const DrawState& d = ds;
    const SVert* v[3] = {&a, &b, &c};
    int64_t X[3], Y[3];
    for (int i = 0; i < 3; ++i) {
        X[i] = std::llrint(double(v[i]->x) * double(kSub));
        Y[i] = std::llrint(double(v[i]->y) * double(kSub));
    }
    int64_t area = (X[1] - X[0]) * (Y[2] - Y[0]) - (X[2] - X[0]) * (Y[1] - Y[0]);
    if (area == 0) return;
    if (area < 0) {
        std::swap(X[1], X[2]);
        std::swap(Y[1], Y[2]);
        std::swap(v[1], v[2]);
    }
    Prim p{};
    p.kind = Kind::Triangle;
    int64_t minX = std::min({X[0], X[1], X[2]}), maxX = std::max({X[0], X[1], X[2]});
    int64_t minY = std::min({Y[0], Y[1], Y[2]}), maxY = std::max({Y[0], Y[1], Y[2]});
    int64_t px0 = std::max<int64_t>(CeilDiv(minX, kSub), d.sx0);
    int64_t px1 = std::min<int64_t>(FloorDiv(maxX, kSub), d.sx1 - 1);
    int64_t py0 = std::max<int64_t>(CeilDiv(minY, kSub), d.sy0);
    int64_t py1 = std::min<int64_t>(FloorDiv(maxY, kSub), d.sy1 - 1);
    if (px0 > px1 || py0 > py1) return;
    p.minX = int(px0);
    p.maxX = int(px1);
    p.minY = int(py0);
    p.maxY = int(py1);
    for (int e = 0; e < 3; ++e) {
        int i = e, j = (e + 1) % 3;
        int64_t dx = X[j] - X[i], dy = Y[j] - Y[i];
        p.ea[e] = -dy * kSub;
        p.eb[e] = dx * kSub;
        p.ec[e] = dy * X[i] - dx * Y[i];
        bool topLeft = dy < 0 || (dy == 0 && dx > 0);
        if (!topLeft) p.ec[e] -= 1;
    }
    // Attribute planes from the snapped positions, relative to the bounding box corner.
    p.ox = p.minX;
    p.oy = p.minY;
    double x0 = double(X[0]) / kSub, y0 = double(Y[0]) / kSub;
    double x1 = double(X[1]) / kSub - x0, y1 = double(Y[1]) / kSub - y0;
    double x2 = double(X[2]) / kSub - x0, y2 = double(Y[2]) / kSub - y0;
    double det = x1 * y2 - x2 * y1;
    double ox = double(p.ox) - x0, oy = double(p.oy) - y0;
    float* pl = NewPlanes(ch, p);
    auto plane = [&](int k, double a0, double a1, double a2) {
        double da1 = a1 - a0, da2 = a2 - a0;
        double dx = (da1 * y2 - da2 * y1) / det;
        double dy = (da2 * x1 - da1 * x2) / det;
        pl[3 * k] = float(a0 + dx * ox + dy * oy);
        pl[3 * k + 1] = float(dx);
        pl[3 * k + 2] = float(dy);
    };
    plane(0, v[0]->z, v[1]->z, v[2]->z);
    plane(1, v[0]->q, v[1]->q, v[2]->q);
    for (int k = 2; k < d.planeCount; ++k) plane(k, v[0]->v[k - 2], v[1]->v[k - 2], v[2]->v[k - 2]);
    Bin(ch, p);
}

void Rasterizer::Impl::EmitLine(Chunk& ch, SVert a, SVert b) {
    const DrawState& d = ds;
    if (!Finite(a) || !Finite(b)) return;
    // Clip the segment to the guard band.
    int nv = d.planeCount - 2;
    float t0 = 0, t1 = 1;
    float dx = b.x - a.x, dy = b.y - a.y;
    auto clip = [&](float p, float q) {  // p * t <= q
        if (p == 0) return q >= 0;
        float r = q / p;
        if (p < 0) t0 = std::max(t0, r);
        else t1 = std::min(t1, r);
        return t0 <= t1;
    };
    if (!clip(-dx, a.x + kGuard) || !clip(dx, kGuard - a.x) || !clip(-dy, a.y + kGuard) || !clip(dy, kGuard - a.y))
        return;
    bool clippedEnd = t1 < 1;
    if (t0 > 0 || t1 < 1) {
        SVert na = LerpVert(a, b, t0, nv), nb = LerpVert(a, b, t1, nv);
        a = na;
        b = nb;
        dx = b.x - a.x;
        dy = b.y - a.y;
    }
    if (dx == 0 && dy == 0) return;
    Prim p{};
    p.kind = Kind::Line;
    p.xMajor = std::fabs(dx) >= std::fabs(dy);
    double ma = p.xMajor ? a.x : a.y, mb = p.xMajor ? b.x : b.y;
    double na = p.xMajor ? a.y : a.x, nb = p.xMajor ? b.y : b.x;
    bool last = d.lastPixel && !clippedEnd;
    // A pixel is drawn where the line leaves its diamond; the last one on request.
    int64_t lo, hi;
    if (mb > ma) {
        lo = int64_t(std::ceil(ma - 0.5));
        hi = int64_t(std::ceil(mb - 0.5)) - (last ? 0 : 1);
    } else {
        lo = int64_t(std::floor(mb + 0.5)) + (last ? 0 : 1);
        hi = int64_t(std::floor(ma + 0.5));
    }
    if (lo > hi) return;
    p.lineStart = ma;
    p.lineMinor = na;
    p.lineSlope = (nb - na) / (mb - ma);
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
    if (!Finite(a) || std::fabs(a.x) > kGuard || std::fabs(a.y) > kGuard) return;
    if (!(size >= 1.0f)) size = 1.0f;
    if (size > 2048.0f) size = 2048.0f;
    double h = double(size) * 0.5;
    double left = double(a.x) - h, top = double(a.y) - h;
    // Covered pixel centres: left <= x < right, top <= y < bottom.
    int64_t x0 = std::max<int64_t>(int64_t(std::ceil(left)), d.sx0);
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
    std::memset(pl, 0, sizeof(float) * 3 * size_t(d.planeCount));
    pl[0] = a.z;
    pl[3] = a.q;
    for (int k = 2; k < d.planeCount; ++k) pl[3 * k] = a.v[k - 2];
    if (d.pointSprite) {
        // Sprite coordinates run from (0, 0) at the top-left corner to (1, 1) at the bottom-right.
        for (int i = 0; i < 8; ++i) {
            int c = d.stageCoordPlane[i];
            if (c < 0) continue;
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

void Rasterizer::Impl::SetupChunk(int c) {
    Chunk& ch = chunks[size_t(c)];
    ch.prims.clear();
    ch.planes.clear();
    for (int t : ch.touched) ch.bins[size_t(t)].clear();
    ch.touched.clear();
    ch.area = 0;
    size_t first = size_t(c) * kChunkPrimitives;
    size_t last = std::min(primitiveCount, first + kChunkPrimitives);
    const DrawState& d = ds;
    SVert sv[3];
    for (size_t prim = first; prim < last; ++prim) {
        uint32_t idx[3] = {};
        bool ok = true;
        for (int k = 0; k < vertsPerPrim; ++k) {
            size_t at = prim * size_t(vertsPerPrim) + size_t(k);
            idx[k] = indices ? indices[at] : uint32_t(at);
            if (idx[k] >= vertexCount) ok = false;
        }
        if (!ok) continue;
        const RasterVertex& provoking = vertices[idx[0]];
        for (int k = 0; k < vertsPerPrim; ++k) MakeSVert(vertices[idx[k]], provoking, sv[k]);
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
                        float t = vertices[idx[k]].tex[i][c];
                        float shift = std::nearbyint(base - t);
                        if (std::isfinite(shift)) sv[k].v[pl - 2 + c] = (t + shift) * sv[k].q;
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
        if (!Finite(sv[0]) || !Finite(sv[1]) || !Finite(sv[2])) continue;
        // Screen y grows downwards: a positive cross product is clockwise on screen.
        double cross = (double(sv[1].x) - sv[0].x) * (double(sv[2].y) - sv[0].y) -
                       (double(sv[2].x) - sv[0].x) * (double(sv[1].y) - sv[0].y);
        if (cross == 0) continue;
        if (d.cull == D3DCULL_CW && cross > 0) continue;
        if (d.cull == D3DCULL_CCW && cross < 0) continue;
        if (d.fill == D3DFILL_POINT) {
            for (int k = 0; k < 3; ++k) EmitPoint(ch, sv[k], 1.0f);
        } else if (d.fill == D3DFILL_WIREFRAME) {
            for (int k = 0; k < 3; ++k) EmitLine(ch, sv[k], sv[(k + 1) % 3]);
        } else {
            EmitClippedTriangle(ch, sv[0], sv[1], sv[2]);
        }
    }
}

// ---------------------------------------------------------------- pixels

namespace {
inline uint32_t Mul255(uint32_t a, uint32_t b) {  // round(a * b / 255)
    uint32_t x = a * b + 128;
    return (x + (x >> 8)) >> 8;
}
#if !defined(__SSE2__)
inline uint32_t LerpArgb(uint32_t a, uint32_t b, uint32_t w) {  // w in [0, 256], rounded
    uint32_t iw = 256 - w;
    uint32_t rb = (((a & 0x00FF00FFu) * iw + (b & 0x00FF00FFu) * w + 0x00800080u) >> 8) & 0x00FF00FFu;
    uint32_t ag = (((a >> 8) & 0x00FF00FFu) * iw + ((b >> 8) & 0x00FF00FFu) * w + 0x00800080u) & 0xFF00FF00u;
    return rb | ag;
}
#endif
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

template <bool Textured, bool Linear>
void Rasterizer::Impl::ShadeSpanFast(const float* pl, const Prim& p, int y, int xa, int xb) const {
    const DrawState& d = ds;
    const int dp = d.diffusePlane;
    const int tc = d.stageCoordPlane[0];
    float fy = float(y - p.oy), fx0 = float(xa - p.ox);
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
    float s0[4] = {0, 0, 0, 1}, sdx[4] = {0, 0, 0, 0};
    if (d.specularPlane >= 0)
        for (int k = 0; k < 4; ++k) {
            s0[k] = rowOf(d.specularPlane + k);
            sdx[k] = pl[3 * (d.specularPlane + k) + 1];
        }
    const uint32_t fogR = ToU8(d.fogColor.r), fogG = ToU8(d.fogColor.g), fogB = ToU8(d.fogColor.b);
    auto applySpecFog = [&](uint32_t& r, uint32_t& g, uint32_t& b, float fx, float w, float cw) {
        if (specAdd) {
            r = std::min(255u, r + ToU8((s0[0] + sdx[0] * fx) * cw));
            g = std::min(255u, g + ToU8((s0[1] + sdx[1] * fx) * cw));
            b = std::min(255u, b + ToU8((s0[2] + sdx[2] * fx) * cw));
        }
        if (fogKind) {
            float f;
            if (fogKind == 1) {
                f = (s0[3] + sdx[3] * fx) * cw;
            } else {
                float depth = d.fogFromW ? w : z0 + zdx * fx;
                switch (d.fogTable) {
                case D3DFOG_LINEAR:
                    f = d.fogEnd != d.fogStart ? (d.fogEnd - depth) * d.fogScale : (depth < d.fogEnd ? 1.0f : 0.0f);
                    break;
                case D3DFOG_EXP: f = std::exp(-d.fogDensity * depth); break;
                default: { float e = d.fogDensity * depth; f = std::exp(-e * e); break; }
                }
            }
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
    const int colorY = d.fastColor == kFastTD ? 2 : d.fastColor == kFastTT ? 1 : d.fastColor == kFastDD ? 2 : 0;
    const bool alphaXT = d.fastAlpha == kFastT || d.fastAlpha == kFastTD || d.fastAlpha == kFastTT;
    const int alphaY = d.fastAlpha == kFastTD ? 2 : d.fastAlpha == kFastTT ? 1 : d.fastAlpha == kFastDD ? 2 : 0;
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
    const uint32_t xrgbOr = xrgbTex ? 0xFF000000u : 0u;
    const uint32_t dstOr = xrgbTarget ? 0xFF000000u : 0u;
    const uint32_t xrgbOut = xrgbTarget ? 0xFF000000u : 0u;
    (void)xrgbOr;
    (void)dstOr;
#if defined(__SSE2__)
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
    const __m128i y255 = _mm_and_si128(lanes(colorY == 0, alphaY == 0), _mm_set1_epi16(255));
#endif
    for (int x = xa; x <= xb; ++x) {
        float fx = float(x - xa);
        uint32_t zi = 0;
        if (depthActive) {
            float zf = z0 + zdx * fx + zBias;
            zi = uint32_t(double(Sat(zf)) * d.zMax + 0.5);
            if (!alphaTest && !DepthStencil(d, zrow + size_t(x) * depthBpp, zi)) continue;
        }
        float w = constW ? w0 : 1.0f / (q0 + qdx * fx);
        float cw = flat ? 1.0f : w;
        (void)constW;
#if defined(__SSE2__)
        // The same arithmetic as the scalar code below, four channels at a time (B, G, R, A).
        const __m128i zero = _mm_setzero_si128();
        __m128 cv = _mm_add_ps(c0v, _mm_mul_ps(cdxv, _mm_set1_ps(fx)));
        cv = _mm_mul_ps(cv, _mm_set1_ps(cw));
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
                int fu = FloorToInt((u - 0.5f) * 256.0f), fv = FloorToInt((v - 0.5f) * 256.0f);
                int iu = fu >> 8, iv = fv >> 8;
                short wu = short(fu & 255), wv = short(fv & 255);
                uint32_t x0 = addr(iu, maskU, wrapU), x1 = addr(iu + 1, maskU, wrapU);
                uint32_t y0 = addr(iv, maskV, wrapV), y1 = addr(iv + 1, maskV, wrapV);
                __m128i top = _mm_unpacklo_epi8(_mm_unpacklo_epi32(fetch(x0, y0), fetch(x1, y0)), zero);
                __m128i bot = _mm_unpacklo_epi8(_mm_unpacklo_epi32(fetch(x0, y1), fetch(x1, y1)), zero);
                __m128i wx = _mm_set_epi16(wu, wu, wu, wu, short(256 - wu), short(256 - wu), short(256 - wu), short(256 - wu));
                top = _mm_mullo_epi16(top, wx);
                bot = _mm_mullo_epi16(bot, wx);
                const __m128i round = _mm_set1_epi16(128);
                top = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(top, _mm_srli_si128(top, 8)), round), 8);
                bot = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(bot, _mm_srli_si128(bot, 8)), round), 8);
                __m128i wy = _mm_set_epi16(wv, wv, wv, wv, short(256 - wv), short(256 - wv), short(256 - wv), short(256 - wv));
                __m128i m = _mm_mullo_epi16(_mm_unpacklo_epi64(top, bot), wy);
                ti = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(m, _mm_srli_si128(m, 8)), round), 8);
            } else {
                ti = _mm_unpacklo_epi8(fetch(addr(FloorToInt(u), maskU, wrapU), addr(FloorToInt(v), maskV, wrapV)), zero);
            }
        }
        __m128i xs = _mm_or_si128(_mm_and_si128(xMaskT, ti), _mm_andnot_si128(xMaskT, di));
        __m128i ys = _mm_or_si128(_mm_or_si128(_mm_and_si128(yMaskT, ti), _mm_and_si128(yMaskD, di)), y255);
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
                uint32_t v = (s * FastFactor(srcBlend, s, a, dv, xa2) + dv * FastFactor(dstBlend, s, a, dv, xa2) + 127) / 255;
                return v > 255 ? 255u : v;
            };
            uint32_t na = (a * FastFactor(srcBlend, a, a, xa2, xa2) + xa2 * FastFactor(dstBlend, a, a, xa2, xa2) + 127) / 255;
            r = mix(r, xr);
            g = mix(g, xg);
            b = mix(b, xb2);
            a = na > 255 ? 255u : na;
        }
        if (xrgbTarget) a = 255;
        Store32(tp, a << 24 | r << 16 | g << 8 | b);
    }
}

void Rasterizer::Impl::Span(const float* pl, const Prim& p, int y, int xa, int xb) const {
    if (!ds.fast) return ShadeSpanBatch(pl, p, y, xa, xb);
    if (!ds.fastTextured) return ShadeSpanFast<false, false>(pl, p, y, xa, xb);
    if (ds.fastLinear) return ShadeSpanFast<true, true>(pl, p, y, xa, xb);
    return ShadeSpanFast<true, false>(pl, p, y, xa, xb);
}

namespace {
constexpr int kSpanMax = kTileSize;  // spans never cross a tile

// Four channels (r, g, b, a) of a span of pixels.
struct Lanes {
    float c[4][kSpanMax];
};

// One channel of an operation over a span, saturated; the switch stays outside the loops.
void OpSpan(uint32_t op, int n, float* out, const float* x0, const float* x1, const float* x2, const float* diffuseA,
            const float* texA, float factorA, const float* currentA, const float* alpha1) {
#define TESSARK_OP_LOOP(expr) \
    for (int i = 0; i < n; ++i) out[i] = Sat(expr); \
    break
    switch (op) {
    case D3DTOP_SELECTARG2: TESSARK_OP_LOOP(x2[i]);
    case D3DTOP_MODULATE: TESSARK_OP_LOOP(x1[i] * x2[i]);
    case D3DTOP_MODULATE2X: TESSARK_OP_LOOP(2 * x1[i] * x2[i]);
    case D3DTOP_MODULATE4X: TESSARK_OP_LOOP(4 * x1[i] * x2[i]);
    case D3DTOP_ADD: TESSARK_OP_LOOP(x1[i] + x2[i]);
    case D3DTOP_ADDSIGNED: TESSARK_OP_LOOP(x1[i] + x2[i] - 0.5f);
    case D3DTOP_ADDSIGNED2X: TESSARK_OP_LOOP(2 * (x1[i] + x2[i] - 0.5f));
    case D3DTOP_SUBTRACT: TESSARK_OP_LOOP(x1[i] - x2[i]);
    case D3DTOP_ADDSMOOTH: TESSARK_OP_LOOP(x1[i] + x2[i] - x1[i] * x2[i]);
    case D3DTOP_BLENDDIFFUSEALPHA: TESSARK_OP_LOOP(x1[i] * diffuseA[i] + x2[i] * (1 - diffuseA[i]));
    case D3DTOP_BLENDTEXTUREALPHA: TESSARK_OP_LOOP(x1[i] * texA[i] + x2[i] * (1 - texA[i]));
    case D3DTOP_BLENDFACTORALPHA: TESSARK_OP_LOOP(x1[i] * factorA + x2[i] * (1 - factorA));
    case D3DTOP_BLENDTEXTUREALPHAPM: TESSARK_OP_LOOP(x1[i] + x2[i] * (1 - texA[i]));
    case D3DTOP_BLENDCURRENTALPHA: TESSARK_OP_LOOP(x1[i] * currentA[i] + x2[i] * (1 - currentA[i]));
    case D3DTOP_MODULATEALPHA_ADDCOLOR: TESSARK_OP_LOOP(x1[i] + alpha1[i] * x2[i]);
    case D3DTOP_MODULATECOLOR_ADDALPHA: TESSARK_OP_LOOP(x1[i] * x2[i] + alpha1[i]);
    case D3DTOP_MODULATEINVALPHA_ADDCOLOR: TESSARK_OP_LOOP((1 - alpha1[i]) * x2[i] + x1[i]);
    case D3DTOP_MODULATEINVCOLOR_ADDALPHA: TESSARK_OP_LOOP((1 - x1[i]) * x2[i] + alpha1[i]);
    case D3DTOP_MULTIPLYADD: TESSARK_OP_LOOP(x0[i] + x1[i] * x2[i]);
    case D3DTOP_LERP: TESSARK_OP_LOOP(x0[i] * x1[i] + (1 - x0[i]) * x2[i]);
    default: TESSARK_OP_LOOP(x1[i]);  // SELECTARG1 and unknown values
    }
#undef TESSARK_OP_LOOP
}
}  // namespace

// The general pixel path, a span at a time: each step runs over the whole span so that the
// state decisions sit outside the pixel loops.
void Rasterizer::Impl::ShadeSpanBatch(const float* pl, const Prim& p, int y, int xa, int xb) const {
    const DrawState& d = ds;
    const int n = xb - xa + 1;
    if (n > kSpanMax) {  // not produced by the tiler; kept safe all the same
        ShadeSpanBatch(pl, p, y, xa, xa + kSpanMax - 1);
        ShadeSpanBatch(pl, p, y, xa + kSpanMax, xb);
        return;
    }
    const int np = d.planeCount;
    float row[kMaxPlanes], dxs[kMaxPlanes];
    const float fy = float(y - p.oy);
    for (int k = 0; k < np; ++k) {
        row[k] = pl[3 * k] + pl[3 * k + 2] * fy + pl[3 * k + 1] * float(xa - p.ox);
        dxs[k] = pl[3 * k + 1];
    }
    uint8_t* trow = d.target + size_t(y) * size_t(d.targetPitch) + size_t(xa) * size_t(d.targetBpp);
    uint8_t* zrow = d.depth ? d.depth + size_t(y) * size_t(d.depthPitch) + size_t(xa) * size_t(d.depthBpp) : nullptr;
    const size_t depthBpp = size_t(d.depthBpp), targetBpp = size_t(d.targetBpp);

    bool live[kSpanMax];
    uint32_t zi[kSpanMax];
    int liveCount = n;
    for (int i = 0; i < n; ++i) live[i] = true;
    if (d.depthStencilActive) {
        for (int i = 0; i < n; ++i) zi[i] = uint32_t(double(Sat(row[0] + dxs[0] * float(i) + d.zBias)) * d.zMax + 0.5);
        if (d.earlyDepth) {
            liveCount = 0;
            for (int i = 0; i < n; ++i) liveCount += live[i] = DepthStencil(d, zrow + size_t(i) * depthBpp, zi[i]);
            if (!liveCount) return;
        }
    }
    float wv[kSpanMax];
    if (dxs[1] == 0.0f) {
        float w0 = 1.0f / row[1];
        for (int i = 0; i < n; ++i) wv[i] = w0;
    } else {
        for (int i = 0; i < n; ++i) wv[i] = 1.0f / (row[1] + dxs[1] * float(i));
    }

    Lanes diffuse, specular, cur, temp;
    auto interp = [&](Lanes& L, int plane) {
        for (int c = 0; c < 4; ++c) {
            const float r0 = row[plane + c], dx = dxs[plane + c];
            if (d.flat)
                for (int i = 0; i < n; ++i) L.c[c][i] = Sat(r0 + dx * float(i));
            else
                for (int i = 0; i < n; ++i) L.c[c][i] = Sat((r0 + dx * float(i)) * wv[i]);
        }
    };
    interp(diffuse, d.diffusePlane);
    if (d.specularPlane >= 0) {
        interp(specular, d.specularPlane);
    } else {
        for (int c = 0; c < 4; ++c)
            for (int i = 0; i < n; ++i) specular.c[c][i] = c == 3 ? 1.0f : 0.0f;
    }
    cur = diffuse;
    std::memset(&temp, 0, sizeof temp);

    Lanes tex[8];
    bool sampled[8] = {};
    float bumpU[kSpanMax], bumpV[kSpanMax], lum[kSpanMax];
    int bumpTarget = -1;
    bool lumSet = false;
    auto fill = [&](Lanes& L, const C4& v) {
        for (int i = 0; i < n; ++i) {
            L.c[0][i] = v.r;
            L.c[1][i] = v.g;
            L.c[2][i] = v.b;
            L.c[3][i] = v.a;
        }
    };
    auto sampleStage = [&](int st) {
        if (sampled[st]) return;
        sampled[st] = true;
        Lanes& out = tex[st];
        if (!d.stageSamples[st]) {
            fill(out, C4{1, 1, 1, 1});
            return;
        }
        const Sampler& s = d.samplers[st];
        const int c = d.stageCoordPlane[st];
        const bool projected = d.stageProjected[st];
        const int last = c + d.stageComps[st] - 1;
        const float wdx = pl[3 + 1], wdy = pl[3 + 2];
        const float W = float(s.levels[0].width), H = float(s.levels[0].height);
        for (int i = 0; i < n; ++i) {
            if (!live[i]) {
                for (int k = 0; k < 4; ++k) out.c[k][i] = 0;
                continue;
            }
            const float w = wv[i], fx = float(i);
            float u = (row[c] + dxs[c] * fx) * w, v = (row[c + 1] + dxs[c + 1] * fx) * w;
            float qv = 1;
            if (projected) {
                qv = (row[last] + dxs[last] * fx) * w;
                if (qv == 0.0f) qv = 1e-20f;
            }
            float lod = 0;
            if (s.needLod) {
                float dudx = (pl[3 * c + 1] - u * wdx) * w, dudy = (pl[3 * c + 2] - u * wdy) * w;
                float dvdx = (pl[3 * (c + 1) + 1] - v * wdx) * w, dvdy = (pl[3 * (c + 1) + 2] - v * wdy) * w;
                if (projected) {
                    float qdx = (pl[3 * last + 1] - qv * wdx) * w, qdy = (pl[3 * last + 2] - qv * wdy) * w;
                    float su = u / qv, sv = v / qv;
                    dudx = (dudx - su * qdx) / qv;
                    dudy = (dudy - su * qdy) / qv;
                    dvdx = (dvdx - sv * qdx) / qv;
                    dvdy = (dvdy - sv * qdy) / qv;
                }
                dudx *= W; dudy *= W; dvdx *= H; dvdy *= H;
                float rho2 = std::max(dudx * dudx + dvdx * dvdx, dudy * dudy + dvdy * dvdy);
                lod = rho2 > 0 ? 0.5f * std::log2(rho2) : -1000.0f;
            }
            if (projected) {
                u /= qv;
                v /= qv;
            }
            if (bumpTarget == st) {
                u += bumpU[i];
                v += bumpV[i];
            }
            C4 t = Sample(s, u, v, lod);
            if (lumSet && bumpTarget == st) {
                t.r = Sat(t.r * lum[i]);
                t.g = Sat(t.g * lum[i]);
                t.b = Sat(t.b * lum[i]);
            }
            out.c[0][i] = t.r;
            out.c[1][i] = t.g;
            out.c[2][i] = t.b;
            out.c[3][i] = t.a;
        }
    };
    Lanes tfactor;
    bool tfactorFilled = false;
    Lanes white;
    bool whiteFilled = false;
    // An argument with its modifiers, over the span; unmodified arguments are not copied.
    Lanes scratch[3];
    auto makeArg = [&](uint32_t a, int stage, int slot) -> const Lanes& {
        const Lanes* src;
        switch (a & D3DTA_SELECTMASK) {
        case D3DTA_CURRENT: src = &cur; break;
        case D3DTA_TEXTURE:
            if (d.stageSamples[stage]) {
                src = &tex[stage];
            } else {
                if (!whiteFilled) fill(white, C4{1, 1, 1, 1});
                whiteFilled = true;
                src = &white;
            }
            break;
        case D3DTA_TFACTOR:
            if (!tfactorFilled) fill(tfactor, d.tfactor);
            tfactorFilled = true;
            src = &tfactor;
            break;
        case D3DTA_SPECULAR: src = &specular; break;
        case D3DTA_TEMP: src = &temp; break;
        default: src = &diffuse; break;
        }
        const bool rep = a & D3DTA_ALPHAREPLICATE, comp = a & D3DTA_COMPLEMENT;
        if (!rep && !comp) return *src;
        Lanes& outL = scratch[slot];
        for (int c = 0; c < 4; ++c) {
            const float* in = src->c[rep ? 3 : c];
            float* o = outL.c[c];
            if (comp)
                for (int i = 0; i < n; ++i) o[i] = 1 - in[i];
            else
                for (int i = 0; i < n; ++i) o[i] = in[i];
        }
        return outL;
    };

    if (d.program) RunProgramSpan(pl, n, row, dxs, wv, live, diffuse, specular, cur);

    Lanes res;
    for (int si = 0; si < d.stageCount; ++si) {
        const Stage& st = d.stages[si];
        if (d.stageSamples[si]) sampleStage(si);
        const uint32_t cop = st.colorOp, aop = st.alphaOp;
        if (cop == D3DTOP_BUMPENVMAP || cop == D3DTOP_BUMPENVMAPLUMINANCE) {
            const bool has = d.stageSamples[si];
            for (int i = 0; i < n; ++i) {
                float du = has ? tex[si].c[0][i] : 0, dv = has ? tex[si].c[1][i] : 0;
                bumpU[i] = st.bump[0] * du + st.bump[2] * dv;
                bumpV[i] = st.bump[1] * du + st.bump[3] * dv;
                if (cop == D3DTOP_BUMPENVMAPLUMINANCE)
                    lum[i] = Sat((has ? tex[si].c[2][i] : 1.0f) * st.lscale + st.loffset);
            }
            bumpTarget = si + 1;
            lumSet = cop == D3DTOP_BUMPENVMAPLUMINANCE;
        }
        res = cur;
        const float factorA = d.tfactor.a;
        static_assert(kSpanMax == 32, "white1 holds one value per span pixel");
        static const float white1[kSpanMax] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                                               1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
        const Lanes& t = d.stageSamples[si] ? tex[si] : res;  // texture alpha for the blend ops
        const bool texAlphaWhite = !d.stageSamples[si];
        if (cop != D3DTOP_BUMPENVMAP && cop != D3DTOP_BUMPENVMAPLUMINANCE) {
            const Lanes& a1 = makeArg(st.carg[1], si, 1);
            const Lanes& a2 = makeArg(st.carg[2], si, 2);
            const bool three = cop == D3DTOP_MULTIPLYADD || cop == D3DTOP_LERP;
            const Lanes& a0 = three ? makeArg(st.carg[0], si, 0) : a1;
            if (cop == D3DTOP_DOTPRODUCT3) {
                for (int i = 0; i < n; ++i) {
                    float dot = Sat(4 * ((a1.c[0][i] - 0.5f) * (a2.c[0][i] - 0.5f) + (a1.c[1][i] - 0.5f) * (a2.c[1][i] - 0.5f) +
                                         (a1.c[2][i] - 0.5f) * (a2.c[2][i] - 0.5f)));
                    for (int c = 0; c < 4; ++c) res.c[c][i] = dot;
                }
            } else if (cop == D3DTOP_PREMODULATE) {
                if (si + 1 < 8 && d.stageSamples[si + 1]) sampleStage(si + 1);
                for (int c = 0; c < 3; ++c)
                    for (int i = 0; i < n; ++i)
                        res.c[c][i] = Sat(a1.c[c][i] * (si + 1 < 8 && d.stageSamples[si + 1] ? tex[si + 1].c[c][i] : 1.0f));
            } else {
                const float* ta = texAlphaWhite ? white1 : t.c[3];
                for (int c = 0; c < 3; ++c)
                    OpSpan(cop, n, res.c[c], a0.c[c], a1.c[c], a2.c[c], diffuse.c[3], ta, factorA, cur.c[3], a1.c[3]);
            }
        }
        if (cop != D3DTOP_DOTPRODUCT3 && aop != D3DTOP_DISABLE && aop != 0) {
            const Lanes& a1 = makeArg(st.aarg[1], si, 1);
            const Lanes& a2 = makeArg(st.aarg[2], si, 2);
            const bool three = aop == D3DTOP_MULTIPLYADD || aop == D3DTOP_LERP;
            const Lanes& a0 = three ? makeArg(st.aarg[0], si, 0) : a1;
            float* ra = res.c[3];
            switch (aop) {
            case D3DTOP_DOTPRODUCT3:
                for (int i = 0; i < n; ++i)
                    ra[i] = Sat(4 * ((a1.c[0][i] - 0.5f) * (a2.c[0][i] - 0.5f) + (a1.c[1][i] - 0.5f) * (a2.c[1][i] - 0.5f) +
                                     (a1.c[2][i] - 0.5f) * (a2.c[2][i] - 0.5f)));
                break;
            case D3DTOP_MODULATEALPHA_ADDCOLOR: case D3DTOP_MODULATECOLOR_ADDALPHA:
            case D3DTOP_MODULATEINVALPHA_ADDCOLOR: case D3DTOP_MODULATEINVCOLOR_ADDALPHA:
            case D3DTOP_BUMPENVMAP: case D3DTOP_BUMPENVMAPLUMINANCE:
                for (int i = 0; i < n; ++i) ra[i] = Sat(a1.c[3][i]);  // colour-only operations
                break;
            case D3DTOP_PREMODULATE: {
                bool next = si + 1 < 8 && d.stageSamples[si + 1];
                if (next) sampleStage(si + 1);
                for (int i = 0; i < n; ++i) ra[i] = Sat(a1.c[3][i] * (next ? tex[si + 1].c[3][i] : 1.0f));
                break;
            }
            default:
                OpSpan(aop, n, ra, a0.c[3], a1.c[3], a2.c[3], diffuse.c[3], texAlphaWhite ? white1 : t.c[3], factorA,
                       cur.c[3], a1.c[3]);
                break;
            }
        }
        if (st.toTemp) temp = res;
        else cur = res;
    }

    if (d.specularAdd)
        for (int c = 0; c < 3; ++c)
            for (int i = 0; i < n; ++i) cur.c[c][i] = Sat(cur.c[c][i] + specular.c[c][i]);
    if (d.fogKind) {
        float f[kSpanMax];
        if (d.fogKind == 1) {
            for (int i = 0; i < n; ++i) f[i] = specular.c[3][i];
        } else {
            for (int i = 0; i < n; ++i) {
                float depth = d.fogFromW ? wv[i] : row[0] + dxs[0] * float(i);
                float v;
                switch (d.fogTable) {
                case D3DFOG_LINEAR:
                    v = d.fogEnd != d.fogStart ? (d.fogEnd - depth) * d.fogScale : (depth < d.fogEnd ? 1.0f : 0.0f);
                    break;
                case D3DFOG_EXP: v = std::exp(-d.fogDensity * depth); break;
                default: { float e = d.fogDensity * depth; v = std::exp(-e * e); break; }
                }
                f[i] = Sat(v);
            }
        }
        const float fc[3] = {d.fogColor.r, d.fogColor.g, d.fogColor.b};
        for (int c = 0; c < 3; ++c)
            for (int i = 0; i < n; ++i) cur.c[c][i] = cur.c[c][i] * f[i] + fc[c] * (1 - f[i]);
    }
    for (int i = 0; i < n; ++i) {
        if (!live[i]) continue;
        C4 c{cur.c[0][i], cur.c[1][i], cur.c[2][i], cur.c[3][i]};
        if (d.alphaTest && !Compare(d.alphaFunc, ToU8(c.a), d.alphaRef)) continue;
        if (d.depthStencilActive && !d.earlyDepth && !DepthStencil(d, zrow + size_t(i) * depthBpp, zi[i])) continue;
        uint8_t* tp = trow + size_t(i) * targetBpp;
        if (d.needDest) {
            C4 dst = ReadTarget(d, tp);
            if (!d.targetHasAlpha) dst.a = 1;
            if (d.blend) {
                C4 sf = BlendFactor(d.srcBlend, c, dst), df = BlendFactor(d.dstBlend, c, dst);
                c = {Sat(BlendChannel(d.blendOp, c.r, sf.r, dst.r, df.r)),
                     Sat(BlendChannel(d.blendOp, c.g, sf.g, dst.g, df.g)),
                     Sat(BlendChannel(d.blendOp, c.b, sf.b, dst.b, df.b)),
                     Sat(BlendChannel(d.blendOp, c.a, sf.a, dst.a, df.a))};
            }
            if (!(d.writeMask & 1)) c.r = dst.r;
            if (!(d.writeMask & 2)) c.g = dst.g;
            if (!(d.writeMask & 4)) c.b = dst.b;
            if (!(d.writeMask & 8)) c.a = dst.a;
        }
        WriteTarget(d, tp, c);
    }
}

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
            int64_t lo = x0, hi = x1;
            for (int e = 0; e < 3; ++e) {
                int64_t ey = p.eb[e] * y + p.ec[e];
                int64_t a = p.ea[e];
                // First (a > 0) or last (a < 0) x with a * x + ey >= 0: estimated in double,
                // then settled exactly.
                if (a > 0) {
                    int64_t x = int64_t(std::ceil(double(-ey) / double(a)));
                    while (a * x + ey < 0) ++x;
                    while (a * (x - 1) + ey >= 0) --x;
                    lo = std::max(lo, x);
                } else if (a < 0) {
                    int64_t x = int64_t(std::floor(double(ey) / double(-a)));
                    while (a * x + ey < 0) --x;
                    while (a * (x + 1) + ey >= 0) ++x;
                    hi = std::min(hi, x);
                } else if (ey < 0) {
                    lo = 1;
                    hi = 0;
                }
                if (lo > hi) break;
            }
            if (lo <= hi) Span(pl, p, y, int(lo), int(hi));
        }
        break;
    }
}

void Rasterizer::Impl::RenderTile(int t) {
    int tx = t % tilesX, ty = t / tilesX;
    int x0 = tx << kTileShift, y0 = ty << kTileShift;
    int x1 = x0 + kTileSize - 1, y1 = y0 + kTileSize - 1;
    for (int c = 0; c < chunkCount; ++c) {
        const Chunk& ch = chunks[size_t(c)];
        const auto& bin = ch.bins[size_t(t)];
        for (uint32_t i : bin) RenderPrim(ch, ch.prims[i], x0, y0, x1, y1);
    }
}

// ---------------------------------------------------------------- pixel programs

namespace {
inline float Clamp1(float x) { return x > -1.0f ? (x < 1.0f ? x : 1.0f) : -1.0f; }  // NaN: -1
}  // namespace

template <typename L>
void Rasterizer::Impl::RunProgramSpan(const float* pl, int n, const float* row, const float* dxs, const float* wv,
                                      bool* live, const L& diffuse, const L& specular, L& out) const {
    const DrawState& d = ds;
    const PixelProgram& prog = *d.program;
    const float wdx = pl[3 + 1], wdy = pl[3 + 2];
    for (int i = 0; i < n; ++i) {
        if (!live[i]) {
            for (int k = 0; k < 4; ++k) out.c[k][i] = 0;
            continue;
        }
        const float w = wv[i], fx = float(i);
        float C[8][4] = {};
        for (int s = 0; s < 8; ++s) {
            int c = d.stageCoordPlane[s];
            if (c < 0) continue;
            for (int k = 0; k < 4; ++k) C[s][k] = (row[c + k] + dxs[c + k] * fx) * w;
        }
        float R[2][4] = {}, T[4][4] = {}, V[2][4];
        for (int k = 0; k < 4; ++k) {
            V[0][k] = diffuse.c[k][i];
            V[1][k] = specular.c[k][i];
        }
        auto sample = [&](int s, float u, float v, float lod, float* o) {
            if (!d.stageSamples[s]) {
                o[0] = o[1] = o[2] = o[3] = 1.0f;
                return;
            }
            C4 t = Sample(d.samplers[s], u, v, lod);
            o[0] = t.r;
            o[1] = t.g;
            o[2] = t.b;
            o[3] = t.a;
        };
        // Level of detail of a plain lookup, from the derivatives of its coordinate planes.
        auto lodOf = [&](int s, float u, float v, float qv) {
            const Sampler& smp = d.samplers[s];
            if (!smp.needLod) return 0.0f;
            const int c = d.stageCoordPlane[s], last = c + (d.psProject[s] ? d.psProject[s] - 1 : 3);
            float dudx = (pl[3 * c + 1] - u * wdx) * w, dudy = (pl[3 * c + 2] - u * wdy) * w;
            float dvdx = (pl[3 * (c + 1) + 1] - v * wdx) * w, dvdy = (pl[3 * (c + 1) + 2] - v * wdy) * w;
            if (d.psProject[s]) {
                float qdx = (pl[3 * last + 1] - qv * wdx) * w, qdy = (pl[3 * last + 2] - qv * wdy) * w;
                float su = u / qv, sv = v / qv;
                dudx = (dudx - su * qdx) / qv;
                dudy = (dudy - su * qdy) / qv;
                dvdx = (dvdx - sv * qdx) / qv;
                dvdy = (dvdy - sv * qdy) / qv;
            }
            const float W = float(smp.levels[0].width), H = float(smp.levels[0].height);
            dudx *= W; dudy *= W; dvdx *= H; dvdy *= H;
            float rho2 = std::max(dudx * dudx + dvdx * dvdx, dudy * dudy + dvdy * dvdy);
            return rho2 > 0 ? 0.5f * std::log2(rho2) : -1000.0f;
        };
        auto reg = [&](const shader::Operand& o) -> const float* {
            switch (o.type) {
            case D3DSPR_TEMP: return R[o.num];
            case D3DSPR_INPUT: return V[o.num];
            case D3DSPR_CONST: return d.psConst[o.num];
            default: return T[o.num];
            }
        };
        auto read = [&](const shader::Operand& o, float* v) {
            const float* r = reg(o);
            for (int k = 0; k < 4; ++k) {
                float x = r[o.swizzle[k]];
                switch (o.mod) {
                case 1: x = -x; break;
                case 2: x = x - 0.5f; break;
                case 3: x = 0.5f - x; break;
                case 4: x = 2.0f * x - 1.0f; break;
                case 5: x = 1.0f - 2.0f * x; break;
                case 6: x = 1.0f - x; break;
                default: break;
                }
                v[k] = x;
            }
        };
        float dots[3] = {};
        int padStage[2] = {0, 0};
        int pads = 0;
        bool killed = false;
        // Computes one arithmetic instruction's result without writing it.
        auto arith = [&](const shader::Instruction& in, float* res) {
            float a[4], b[4] = {}, c[4] = {};
            read(in.src[0], a);
            if (in.op != D3DSIO_MOV) read(in.src[1], b);
            if (in.op == D3DSIO_MAD || in.op == D3DSIO_LRP || in.op == D3DSIO_CND || in.op == D3DSIO_CMP)
                read(in.src[2], c);
            switch (in.op) {
            case D3DSIO_MOV: for (int k = 0; k < 4; ++k) res[k] = a[k]; break;
            case D3DSIO_ADD: for (int k = 0; k < 4; ++k) res[k] = a[k] + b[k]; break;
            case D3DSIO_SUB: for (int k = 0; k < 4; ++k) res[k] = a[k] - b[k]; break;
            case D3DSIO_MUL: for (int k = 0; k < 4; ++k) res[k] = a[k] * b[k]; break;
            case D3DSIO_MAD: for (int k = 0; k < 4; ++k) res[k] = a[k] * b[k] + c[k]; break;
            case D3DSIO_LRP: for (int k = 0; k < 4; ++k) res[k] = a[k] * b[k] + (1.0f - a[k]) * c[k]; break;
            case D3DSIO_CND: for (int k = 0; k < 4; ++k) res[k] = a[k] > 0.5f ? b[k] : c[k]; break;
            case D3DSIO_CMP: for (int k = 0; k < 4; ++k) res[k] = a[k] >= 0.0f ? b[k] : c[k]; break;
            case D3DSIO_DP3: {
                float f = a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
                for (int k = 0; k < 4; ++k) res[k] = f;
                break;
            }
            default: {  // DP4
                float f = a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
                for (int k = 0; k < 4; ++k) res[k] = f;
                break;
            }
            }
            const float scale = in.shift == 0 ? 1.0f : in.shift > 0 ? float(1 << in.shift) : 0.5f;
            for (int k = 0; k < 4; ++k) res[k] = in.saturate ? Sat(res[k] * scale) : Clamp1(res[k] * scale);
        };
        auto write = [&](const shader::Instruction& in, const float* res) {
            float* dst = in.dst.type == D3DSPR_TEMP ? R[in.dst.num] : T[in.dst.num];
            for (int k = 0; k < 4; ++k)
                if (in.dst.mask & (1 << k)) dst[k] = res[k];
        };
        const size_t count = prog.code.size();
        for (size_t k = 0; k < count && !killed; ++k) {
            const shader::Instruction& in = prog.code[k];
            const int m = in.dst.num;
            const float* src = in.src[0].type == D3DSPR_TEXTURE ? T[in.src[0].num] : nullptr;
            switch (in.op) {
            case D3DSIO_NOP: break;
            case D3DSIO_TEX: {
                float u = C[m][0], v = C[m][1], qv = 1.0f;
                if (d.psProject[m]) {
                    qv = C[m][d.psProject[m] - 1];
                    if (qv == 0.0f) qv = 1e-20f;
                }
                float lod = lodOf(m, u, v, qv);
                sample(m, u / qv, v / qv, lod, T[m]);
                break;
            }
            case D3DSIO_TEXCOORD:
                for (int j = 0; j < 3; ++j) T[m][j] = Sat(C[m][j]);
                T[m][3] = 1.0f;
                break;
            case D3DSIO_TEXKILL:
                if (C[m][0] < 0 || C[m][1] < 0 || C[m][2] < 0) killed = true;
                break;
            case D3DSIO_TEXBEM:
            case D3DSIO_TEXBEML: {
                const Stage& st = d.stages[m];
                float du = src[0], dv = src[1];
                float u = C[m][0] + st.bump[0] * du + st.bump[2] * dv;
                float v = C[m][1] + st.bump[1] * du + st.bump[3] * dv;
                sample(m, u, v, 0.0f, T[m]);
                if (in.op == D3DSIO_TEXBEML) {
                    float l = Sat(src[2] * st.lscale + st.loffset);
                    for (int j = 0; j < 3; ++j) T[m][j] *= l;
                }
                break;
            }
            case D3DSIO_TEXREG2AR: sample(m, src[3], src[0], 0.0f, T[m]); break;
            case D3DSIO_TEXREG2GB: sample(m, src[1], src[2], 0.0f, T[m]); break;
            case D3DSIO_TEXREG2RGB: sample(m, src[0], src[1], 0.0f, T[m]); break;
            case D3DSIO_TEXM3x2PAD:
            case D3DSIO_TEXM3x3PAD:
                dots[pads] = C[m][0] * src[0] + C[m][1] * src[1] + C[m][2] * src[2];
                padStage[pads] = m;
                ++pads;
                break;
            case D3DSIO_TEXM3x2TEX: {
                float dot1 = C[m][0] * src[0] + C[m][1] * src[1] + C[m][2] * src[2];
                sample(m, dots[0], dot1, 0.0f, T[m]);
                pads = 0;
                break;
            }
            case D3DSIO_TEXM3x3TEX:
            case D3DSIO_TEXM3x3:
            case D3DSIO_TEXM3x3SPEC:
            case D3DSIO_TEXM3x3VSPEC: {
                float nv[3] = {dots[0], dots[1], C[m][0] * src[0] + C[m][1] * src[1] + C[m][2] * src[2]};
                pads = 0;
                if (in.op == D3DSIO_TEXM3x3) {
                    for (int j = 0; j < 3; ++j) T[m][j] = nv[j];
                    T[m][3] = 1.0f;
                    break;
                }
                float lookup[3] = {nv[0], nv[1], nv[2]};
                if (in.op != D3DSIO_TEXM3x3TEX) {
                    float e[3];
                    if (in.op == D3DSIO_TEXM3x3SPEC) {
                        const float* c = d.psConst[in.src[1].num];
                        e[0] = c[0]; e[1] = c[1]; e[2] = c[2];
                    } else {  // the eye vector rides in the sets' fourth components
                        e[0] = C[padStage[0]][3]; e[1] = C[padStage[1]][3]; e[2] = C[m][3];
                    }
                    float nn = nv[0] * nv[0] + nv[1] * nv[1] + nv[2] * nv[2];
                    float ne = nv[0] * e[0] + nv[1] * e[1] + nv[2] * e[2];
                    float f = nn != 0.0f ? 2.0f * ne / nn : 0.0f;
                    for (int j = 0; j < 3; ++j) lookup[j] = f * nv[j] - e[j];
                }
                // Volume and cube textures are not sampled: the lookup reads the 2D texture at (x, y).
                sample(m, lookup[0], lookup[1], 0.0f, T[m]);
                break;
            }
            case D3DSIO_TEXDP3TEX:
            case D3DSIO_TEXDP3: {
                float dot = C[m][0] * src[0] + C[m][1] * src[1] + C[m][2] * src[2];
                if (in.op == D3DSIO_TEXDP3) {
                    for (int j = 0; j < 4; ++j) T[m][j] = dot;
                } else {
                    sample(m, dot, 0.0f, 0.0f, T[m]);
                }
                break;
            }
            default: {
                float res[4];
                arith(in, res);
                if (k + 1 < count && prog.code[k + 1].coissue) {
                    // A co-issued pair reads its sources before either writes.
                    float res2[4];
                    arith(prog.code[k + 1], res2);
                    write(in, res);
                    write(prog.code[k + 1], res2);
                    ++k;
                } else {
                    write(in, res);
                }
                break;
            }
            }
        }
        if (killed) {
            live[i] = false;
            for (int k = 0; k < 4; ++k) out.c[k][i] = 0;
            continue;
        }
        for (int k = 0; k < 4; ++k) out.c[k][i] = Sat(R[0][k]);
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

void Rasterizer::Draw(const PixelState& state, Primitive type, const RasterVertex* vertices,
                      size_t vertexCount, const uint32_t* indices, size_t primitiveCount) {
    Impl& m = *impl_;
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
    m.pool->Run([](void* ctx, int i) { static_cast<Impl*>(ctx)->SetupChunk(i); }, &m, m.chunkCount);
    // Only tiles something landed in; a draw of a few pixels is not worth waking anyone.
    if (m.tileMark.size() < tiles) m.tileMark.resize(tiles, 0);
    m.activeTiles.clear();
    for (int c = 0; c < m.chunkCount; ++c)
        for (int t : m.chunks[size_t(c)].touched)
            if (!m.tileMark[size_t(t)]) {
                m.tileMark[size_t(t)] = 1;
                m.activeTiles.push_back(t);
            }
    for (int t : m.activeTiles) m.tileMark[size_t(t)] = 0;
    uint64_t area = 0;
    for (int c = 0; c < m.chunkCount; ++c) area += m.chunks[size_t(c)].area;
    if (m.activeTiles.size() <= 1 || area <= kInlineArea) {
        for (int t : m.activeTiles) m.RenderTile(t);
        return;
    }
    m.pool->Run([](void* ctx, int i) {
        auto* impl = static_cast<Impl*>(ctx);
        impl->RenderTile(impl->activeTiles[size_t(i)]);
    }, &m, int(m.activeTiles.size()));
}

namespace {
struct ClearParams {
    const DrawState* d;
    int x0, x1, y0, y1;
    bool doTarget, doDepth, wholeDepth;
    uint8_t pixel[4], depthWord[4];
    uint32_t zi, si;
    bool doZ, doStencil;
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
