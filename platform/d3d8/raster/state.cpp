// Compiling PixelState into the draw state, the documented defaults of the pixel-side states,
// and the format helpers of the interface.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "raster/raster.h"
#include "raster/raster_internal.h"
#include "raster/sampling.h"
#include "format/format.h"
#include "format/texel_codec.h"

namespace tessark::sw {

namespace {
// Normalized values of the 256 byte codes, computed by the compiler. The constructor
// value-initializes v before the loop because a constexpr constructor has to initialize every
// member before C++20.
struct Unorm8Table {
    float v[256];
    constexpr Unorm8Table() : v() {
        // The ends are exact: 0 gives 0.0 and 255 gives 1.0; 128 gives about 0.50196.
        for (int i = 0; i < 256; ++i) v[i] = float(i) / 255.0f;
    }
};
constexpr Unorm8Table kUnorm8Table;
}  // namespace

// The macros spell out the 256 initializers, R64(64) covering entries 64 to 127. Each is a
// constant expression, so the array is filled before any dynamic initializer of the program runs
// and can be read from there.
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

// Accepts a level only if its rows can hold its width. SurfaceByteSize reports pitch 0 when the
// format yields no size, so such a format fails here as well, and so does a negative pitch.
bool ValidLevel(const SurfaceData& s, uint32_t format) {
    if (!s.bits || s.width <= 0 || s.height <= 0 || s.width > 65536 || s.height > 65536) return false;
    int pitch = 0;
    SurfaceByteSize(format, s.width, s.height, &pitch);
    return pitch > 0 && s.pitch >= pitch;
}

// Reduces a filter to NONE, POINT or LINEAR. NONE survives only for the mip filter; for min and
// mag it becomes POINT. Other values, anisotropic among them, become LINEAR.
uint32_t NormFilter(uint32_t f, bool mip) {
    if (f == D3DTEXF_NONE) return mip ? D3DTEXF_NONE : D3DTEXF_POINT;
    return f == D3DTEXF_POINT ? D3DTEXF_POINT : D3DTEXF_LINEAR;
}

// Relies on the address modes being consecutive; a zero or unknown value falls back to WRAP.
uint32_t NormAddress(uint32_t a) { return a >= D3DTADDRESS_WRAP && a <= D3DTADDRESS_MIRRORONCE ? a : D3DTADDRESS_WRAP; }

// Fills a sampler from a texture and its stage states. Each early return leaves present unset,
// which Compile takes as a stage without a texture. The level chain is cut at the first invalid
// level: with five levels of which level 3 is invalid, levels 0 to 2 remain.
void CompileSampler(Sampler& s, const TextureData* tex, const uint32_t* ts) {
    s = Sampler{};
    if (!tex) return;
    uint32_t f = tex->format;
    const bool signedData = IsSampledSigned(f);
    if (!formats::HasCodec(f) && !signedData) return;
    // Bounds the count on both sides, so that the loop stays inside the levels array and a
    // negative count means none.
    int n = std::min(std::max(tex->levelCount, 0), int(TextureData::kMaxLevels));
    int valid = 0;
    while (valid < n && ValidLevel(tex->levels[valid], f)) {
        const SurfaceData& l = tex->levels[valid];
        s.levels[valid] = {l.bits, l.width, l.height, l.pitch};
        ++valid;
    }
    // The valid count can only shrink from face to face: if face 0 has five good levels and face 2
    // matches just three of them, the whole cube keeps three.
    if (tex->cubeFaces) {
        // Every face needs the levels of face 0, of the same sizes.
        for (int face = 1; face < 6; ++face) {
            const SurfaceData* levels = tex->cubeFaces + size_t(face) * TextureData::kMaxLevels;
            int same = 0;
            while (same < valid && ValidLevel(levels[same], f) &&
                   levels[same].width == tex->levels[same].width &&
                   levels[same].height == tex->levels[same].height)
                ++same;
            valid = same;
        }
    }
    if (valid == 0) return;
    s.present = true;
    s.format = f;
    s.bpp = formats::PixelBytes(f);
    // The two 32-bit formats are told apart first because CompileFastPath accepts only these
    // kinds.
    s.kind = f == D3DFMT_A8R8G8B8 ? TexelKind::Argb32
             : f == D3DFMT_X8R8G8B8 ? TexelKind::Xrgb32
             : formats::IsBlock(f) ? TexelKind::Dxt
             : signedData ? TexelKind::Signed
             : TexelKind::Generic;
    s.levelCount = valid;
    // valid is at least 1 here, so the subtraction cannot wrap. The comparison is unsigned: a
    // MAXMIPLEVEL of 10 on a chain of four levels gives base level 3.
    s.baseLevel = int(std::min<uint32_t>(ts[D3DTSS_MAXMIPLEVEL], uint32_t(valid - 1)));
    s.addrU = NormAddress(ts[D3DTSS_ADDRESSU]);
    s.addrV = NormAddress(ts[D3DTSS_ADDRESSV]);
    s.border = FromArgb(ts[D3DTSS_BORDERCOLOR]);
    s.borderArgb = ts[D3DTSS_BORDERCOLOR];
    s.mag = NormFilter(ts[D3DTSS_MAGFILTER], false);
    s.min = NormFilter(ts[D3DTSS_MINFILTER], false);
    s.mip = ts[D3DTSS_MIPFILTER] == D3DTEXF_NONE ? D3DTEXF_NONE : NormFilter(ts[D3DTSS_MIPFILTER], true);
    float bias = AsFloat(ts[D3DTSS_MIPMAPLODBIAS]);
    // The state holds the bits of a float, so it can be a NaN or an infinity, which would spoil
    // every level of detail computed with it.
    s.lodBias = std::isfinite(bias) ? bias : 0.0f;
    // The level of detail picks the mip level and also decides between minification and
    // magnification. With a single level or no mip filter, and equal min and mag filters, it would
    // change nothing and need not be computed.
    s.needLod = (s.mip != D3DTEXF_NONE && valid > 1) || s.min != s.mag;
    if (tex->cubeFaces) {
        // This keeps a pointer to the texture's face array, not a copy, so the array must outlive
        // the draw state. The address modes of the stage are overridden for cubes.
        s.cube = tex->cubeFaces;
        s.addrU = s.addrV = D3DTADDRESS_CLAMP;
    }
}

// The bump matrix and luminance of a stage; values that are not finite count as 0.
void CompileBump(Stage& s, const uint32_t* ts) {
    auto finite = [](uint32_t bits) {
        const float v = AsFloat(bits);
        return std::isfinite(v) ? v : 0.0f;
    };
    // The four matrix states have consecutive numbers, in the order 00, 01, 10, 11.
    for (int k = 0; k < 4; ++k) s.bump[k] = finite(ts[D3DTSS_BUMPENVMAT00 + k]);
    s.lscale = finite(ts[D3DTSS_BUMPENVLSCALE]);
    s.loffset = finite(ts[D3DTSS_BUMPENVLOFFSET]);
}

// Tells whether an operation may read its stage's texture. The blend and bump operations listed
// first read it whatever their arguments say. Otherwise both ordinary arguments count, even for
// SELECTARG1 or SELECTARG2, which use one of them, so the answer errs toward yes. Masking drops
// modifiers such as complement.
bool UsesTexture(uint32_t op, const uint32_t* args) {
    if (op == D3DTOP_BLENDTEXTUREALPHA || op == D3DTOP_BLENDTEXTUREALPHAPM || op == D3DTOP_BUMPENVMAP ||
        op == D3DTOP_BUMPENVMAPLUMINANCE)
        return true;
    // Argument 0 is read only by the three-argument operations, so a texture named there is
    // ignored for the others.
    bool three = op == D3DTOP_MULTIPLYADD || op == D3DTOP_LERP;
    for (int i = three ? 0 : 1; i < 3; ++i)
        if ((args[i] & D3DTA_SELECTMASK) == D3DTA_TEXTURE) return true;
    return false;
}

// The same argument scan as in UsesTexture for another source, without the operations that read a
// texture implicitly.
bool UsesSource(uint32_t op, const uint32_t* args, uint32_t src) {
    bool three = op == D3DTOP_MULTIPLYADD || op == D3DTOP_LERP;
    for (int i = three ? 0 : 1; i < 3; ++i)
        if ((args[i] & D3DTA_SELECTMASK) == src) return true;
    return false;
}

}  // namespace

// Counts the leading active stages; the first one whose color operation is DISABLE or 0 ends the
// cascade. With stages 0, 1 and 3 active and stage 2 disabled the result is 2. The bound is tested
// first, so a full cascade never reads a ninth stage.
int CascadeStageCount(const PixelState& st) {
    int n = 0;
    while (n < 8 && st.stageState[n][D3DTSS_COLOROP] != D3DTOP_DISABLE && st.stageState[n][D3DTSS_COLOROP] != 0) ++n;
    return n;
}

// Translates the states into ds in an order that matters: surfaces give the scissor, stages and
// program say what is sampled, samplers withdraw unusable textures, and only then are interpolant
// planes handed out. The fast path is chosen last, from the finished result.
void Rasterizer::Impl::Compile(const PixelState& st) {
    const uint32_t* rs = st.renderState;
    DrawState& d = ds;
    // Starting from defaults matters because many fields below are set only under a condition;
    // without the reset they would keep values of the previous draw.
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
    // Without a usable target both sizes are 0, which makes the scissor below empty.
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
        // The largest stored depth value: 16777215 for 24 bits. The 64-bit shift keeps 32-bit
        // depth defined, and a double represents the result exactly.
        d.zMax = double((uint64_t(1) << zi->depthBits) - 1);
        // Limits drawing to the area both surfaces cover: a 640x480 target with a 512x512 depth
        // surface leaves 512x480.
        w = std::min(w, z.width);
        h = std::min(h, z.height);
    }
    // 64-bit sums keep a viewport position plus its size from overflowing int. A negative size
    // counts as 0.
    int64_t vx0 = st.viewportX, vy0 = st.viewportY;
    int64_t vx1 = vx0 + std::max(st.viewportWidth, 0), vy1 = vy0 + std::max(st.viewportHeight, 0);
    d.sx0 = int(std::clamp<int64_t>(vx0, 0, w));
    d.sy0 = int(std::clamp<int64_t>(vy0, 0, h));
    // The lower bound is the clamped start, so the end never precedes it. With w = 640, x = -10
    // and width 100 give 0 to 90, while x = 700 gives the empty range 640 to 640.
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
    const int n = CascadeStageCount(st);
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
        CompileBump(s, ts);
        // Arguments of a disabled alpha operation are not read, so they must not cause sampling or
        // a specular interpolant.
        bool alphaActive = s.alphaOp != D3DTOP_DISABLE && s.alphaOp != 0;
        if (UsesTexture(s.colorOp, s.carg) || (alphaActive && UsesTexture(s.alphaOp, s.aarg)))
            d.stageSamples[i] = true;
        // PREMODULATE multiplies by the texture of the following stage, which therefore has to be
        // sampled even if the cascade ends before it.
        if (s.colorOp == D3DTOP_PREMODULATE && i + 1 < 8) d.stageSamples[i + 1] = true;
        if (UsesSource(s.colorOp, s.carg, D3DTA_SPECULAR) || (alphaActive && UsesSource(s.alphaOp, s.aarg, D3DTA_SPECULAR)))
            needSpecular = true;
    }
    if (st.program) {
        // The program reads stages by register: their bump matrices and textures, no cascade.
        const PixelProgram& prog = *st.program;
        d.program = st.program;
        d.stageCount = 0;
        // Copies as many bytes as psConst holds, so the source must provide at least that much.
        // Later changes to the source constants do not reach this draw state.
        std::memcpy(d.psConst, st.programConstants, sizeof(d.psConst));
        for (int i = 0; i < 8; ++i) {
            const uint32_t* ts = st.stageState[i];
            CompileBump(d.stages[i], ts);
            // One bit per stage: samples of 0b0101 marks stages 0 and 2. The assignment also
            // clears marks left by the cascade loop above.
            d.stageSamples[i] = (prog.samples >> i) & 1;
        }
        needSpecular = prog.readsSpecular;
    }
    // A stage without a usable texture reads white and interpolates no coordinates.
    for (int i = 0; i < 8; ++i) {
        // Must follow both ways of setting stageSamples, since it withdraws the mark where the
        // texture turned out unusable.
        CompileSampler(d.samplers[i], st.texture[i], st.stageState[i]);
        if (!d.samplers[i].present) d.stageSamples[i] = false;
    }

    // Pixel
    d.specularAdd = !d.program && rs[D3DRS_SPECULARENABLE] != 0;
    if (rs[D3DRS_FOGENABLE]) {
        d.fogTable = rs[D3DRS_FOGTABLEMODE];
        // Kind 2 is table fog. Any other table mode gives kind 1, whose factor is interpolated and
        // gets a plane of its own in the layout below.
        d.fogKind = (d.fogTable == D3DFOG_EXP || d.fogTable == D3DFOG_EXP2 || d.fogTable == D3DFOG_LINEAR) ? 2 : 1;
        d.fogStart = AsFloat(rs[D3DRS_FOGSTART]);
        d.fogEnd = AsFloat(rs[D3DRS_FOGEND]);
        d.fogDensity = AsFloat(rs[D3DRS_FOGDENSITY]);
        // Precomputes the reciprocal for linear fog: start 10 and end 60 give 0.02. Equal ends
        // would divide by zero and give 0 instead.
        d.fogScale = d.fogEnd != d.fogStart ? 1.0f / (d.fogEnd - d.fogStart) : 0.0f;
        d.fogFromW = st.tableFogUsesW;
        d.fogColor = FromArgb(rs[D3DRS_FOGCOLOR]);
    }
    needSpecular = needSpecular || d.specularAdd;
    d.alphaTest = rs[D3DRS_ALPHATESTENABLE] != 0;
    d.alphaFunc = rs[D3DRS_ALPHAFUNC];
    d.alphaRef = rs[D3DRS_ALPHAREF] & 0xFF;
    d.blend = rs[D3DRS_ALPHABLENDENABLE] != 0;
    d.srcBlend = rs[D3DRS_SRCBLEND];
    d.dstBlend = rs[D3DRS_DESTBLEND];
    // The BOTH factors set source and destination together and override DESTBLEND. Replacing them
    // here means later code meets only ordinary factors, and the second test cannot fire on the
    // result of the first.
    if (d.srcBlend == D3DBLEND_BOTHSRCALPHA) { d.srcBlend = D3DBLEND_SRCALPHA; d.dstBlend = D3DBLEND_INVSRCALPHA; }
    if (d.srcBlend == D3DBLEND_BOTHINVSRCALPHA) { d.srcBlend = D3DBLEND_INVSRCALPHA; d.dstBlend = D3DBLEND_SRCALPHA; }
    d.blendOp = rs[D3DRS_BLENDOP];
    d.writeMask = rs[D3DRS_COLORWRITEENABLE] & 0xF;
    // A mask of 7 on X8R8G8B8 thus becomes 0xF, which spares the destination read below and passes
    // the mask test of CompileFastPath.
    if (!d.targetHasAlpha) d.writeMask |= 8;  // no alpha channel to preserve
    // The old pixel is needed for blending or to preserve masked channels. ONE and ZERO with ADD
    // simply yield the source, so that blend counts as none; operation 0 is taken as ADD.
    d.needDest = (d.blend && !(d.srcBlend == D3DBLEND_ONE && d.dstBlend == D3DBLEND_ZERO &&
                               (d.blendOp == D3DBLENDOP_ADD || d.blendOp == 0))) ||
                 d.writeMask != 0xF;
    if (d.depth) {
        d.zTest = rs[D3DRS_ZENABLE] != D3DZB_FALSE;
        // Direct3D writes no depth while the depth test is off, whatever ZWRITEENABLE says.
        d.zWrite = d.zTest && rs[D3DRS_ZWRITEENABLE] != 0;
        d.zFunc = rs[D3DRS_ZFUNC];
        // Higher bias brings a surface nearer, hence the minus sign. The limit of 16 gives -16 /
        // 65536, about -0.000244.
        d.zBias = -float(std::min<uint32_t>(rs[D3DRS_ZBIAS], 16)) / 65536.0f;
        d.stencil = rs[D3DRS_STENCILENABLE] != 0 && d.stencilBits > 0;
        // Reference and masks are cut to the bits the surface stores: 8 bits give 255, 1 bit gives
        // 1.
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
    // An alpha test or a killing program can still drop the pixel after shading, so its depth must
    // not be settled beforehand.
    d.earlyDepth = !d.alphaTest && !(d.program && d.program->kills);

    // Interpolant layout
    int p = 2;
    // Planes are numbered in sequence from 2. Diffuse takes 2 to 5; with specular at 6 to 9 and
    // vertex fog at 10, a first stage with two coordinates gets 11 and 12, and planeCount ends at
    // 13.
    d.diffusePlane = p;
    p += 4;
    if (needSpecular) {
        d.specularPlane = p;
        p += 4;
    }
    if (d.fogKind == 1) d.fogPlane = p++;
    for (int i = 0; i < 8; ++i) {
        // -1 marks a stage without interpolated coordinates.
        d.stageCoordPlane[i] = -1;
        d.stageComps[i] = 0;
        if (d.program) {
            // Programs read every set as four components, whether sampled or not.
            if (!((d.program->coords >> i) & 1)) continue;
            const uint32_t* ts = st.stageState[i];
            uint32_t ttff = ts[D3DTSS_TEXTURETRANSFORMFLAGS];
            // The low byte of the flags is the coordinate count and PROJECTED lies above it, so
            // COUNT3 with PROJECTED gives 3.
            if (ttff & D3DTTFF_PROJECTED) d.psProject[i] = std::clamp(int(ttff & 0xFF), 2, 4);
            d.stageCoordPlane[i] = p;
            d.stageComps[i] = 4;
            p += 4;
            // The upper half of the index state selects coordinate generation, so only the lower
            // half names a set. Sets from 8 on have no wrap state here, and the test keeps them
            // from indexing past WRAP7.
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
        // A cube needs a three-component direction, and this branch comes first, so a PROJECTED
        // flag has no effect on it.
        if (d.samplers[i].cube) {
            comps = 3;
        } else if (ttff & D3DTTFF_PROJECTED) {
            // The count supplied with the vertices wins over the one in the flags. If both are 0
            // the clamp still gives two components.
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

    // Has to stay last: it reads the blend, depth, stage and sampler fields set above.
    CompileFastPath();
}

namespace {
// The combination a stage's operation and two arguments make of texture and diffuse, or -1.
int FastCombineOf(uint32_t op, uint32_t a1, uint32_t a2, bool textured) {
    // Maps an argument to 0 for texture, 1 for diffuse, 2 for the white of a missing texture and
    // -1 for anything else. The whole value is compared, so an argument with a modifier such as
    // complement is refused.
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
        // White is neutral in a product, so the other argument alone remains; white times white is
        // reported as -2.
        if (s1 == 2) return s2 == 0 ? kFastT : s2 == 1 ? kFastD : -2;
        if (s2 == 2) return s1 == 0 ? kFastT : kFastD;
        return s1 != s2 ? kFastTD : s1 == 0 ? kFastTT : kFastDD;
    default: return -1;
    }
}

// Shared by all rasterizers and read while a state is compiled, so a change takes effect at the
// next Compile. It guards no other data, which is why relaxed order suffices.
std::atomic<bool> widePaths{true};

bool FastBlendFactor(uint32_t f) {
    // The factors are consecutive from ZERO to INVDESTCOLOR; the range leaves out 0 and
    // SRCALPHASAT.
    return f >= D3DBLEND_ZERO && f <= D3DBLEND_INVDESTCOLOR;
}
}  // namespace

// Decides whether the specialized pixel loop can draw this state. Each unsupported feature returns
// at once with fast still false, so a new feature in DrawState needs a test here or the fast path
// would ignore it.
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
        if ((s.kind != TexelKind::Argb32 && s.kind != TexelKind::Xrgb32) || s.cube) return;
        // Without a level of detail the min and mag filters are equal, so fastLinear below can be
        // taken from min alone.
        if (s.needLod || d.stageProjected[0]) return;
        const LevelView& lv = s.levels[s.baseLevel];
        // WRAP is accepted only for power-of-two sizes, where a bit mask can do the wrapping: 256
        // & 255 is 0, but 96 & 95 is 64.
        auto ok = [](uint32_t mode, int size) {
            return mode == D3DTADDRESS_CLAMP || (mode == D3DTADDRESS_WRAP && (size & (size - 1)) == 0);
        };
        if (!ok(s.addrU, lv.width) || !ok(s.addrV, lv.height)) return;
        d.fastWrapU = s.addrU == D3DTADDRESS_WRAP;
        d.fastWrapV = s.addrV == D3DTADDRESS_WRAP;
        d.fastLinear = s.min == D3DTEXF_LINEAR;
        d.fastXrgb = s.kind == TexelKind::Xrgb32;
    }
    // With no active stage the diffuse color passes through unchanged.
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
    // A stage may be marked as sampled although the chosen combination ignores the texture, for
    // example SELECTARG2 with diffuse; the fetch is then skipped.
    d.fastTextured = textured && ((color != kFastD && color != kFastDD) || (alpha != kFastD && alpha != kFastDD));
    d.fast = true;
    const bool overBlend = d.blend && d.srcBlend == D3DBLEND_SRCALPHA && d.dstBlend == D3DBLEND_INVSRCALPHA;
    // The wide loop takes a narrower set: no specular, fog or alpha test, either no destination
    // read or the usual source-alpha blend, and no active 16-bit depth.
    bool wide = !d.specularAdd && d.fogKind == 0 && !d.alphaTest && (!d.needDest || overBlend) &&
                (!d.depthStencilActive || d.depthFormat == D3DFMT_D24S8 || d.depthFormat == D3DFMT_D24X8);
    if (d.fastTextured) {
        // Texel offsets are 32-bit lanes.
        const LevelView& lv = d.samplers[0].levels[d.samplers[0].baseLevel];
        // The product is formed in 64 bits, as it could overflow int: a pitch of 65536 with 32768
        // rows is exactly 2^31 and is refused.
        wide = wide && int64_t(lv.pitch) * lv.height < (int64_t(1) << 31);
    }
    d.fastWide = wide && HasAvx2() && widePaths.load(std::memory_order_relaxed);
    d.widePlanes = HasAvx2() && widePaths.load(std::memory_order_relaxed);
}

// Returns whether the processor has AVX2, not the previous setting; enabling has no effect without
// it.
bool SetWidePixelPaths(bool enabled) {
    widePaths.store(enabled, std::memory_order_relaxed);
    return HasAvx2();
}

int BytesPerPixel(uint32_t format) { return formats::PixelBytes(format); }

bool IsBlockFormat(uint32_t format) { return formats::IsBlock(format); }

// Pitch is set to 0 along with a zero size, which is how ValidLevel recognizes an unusable format.
// pitchOut may be null.
size_t SurfaceByteSize(uint32_t format, int width, int height, int* pitchOut) {
    const size_t size = formats::ImageSize(format, width, height);
    if (pitchOut) *pitchOut = size ? int(formats::RowPitch(format, width)) : 0;
    return size;
}

// Returns 0 for coordinates outside the surface or formats without a pixel size. In block formats
// the pitch spans a row of 4x4 blocks: texel (6, 9) is texel (2, 1) of block (1, 2).
uint32_t ReadTexelArgb(const SurfaceData& s, int x, int y) {
    if (!s.bits || x < 0 || y < 0 || x >= s.width || y >= s.height) return 0;
    if (int block = formats::BlockBytes(s.format))
        return formats::DecodeDxtTexel(s.format, s.bits + size_t(y / 4) * size_t(s.pitch) + size_t(x / 4) * size_t(block),
                                       x & 3, y & 3);
    int bpp = formats::PixelBytes(s.format);
    if (!bpp) return 0;
    return formats::DecodeArgb(s.format, s.bits + size_t(y) * size_t(s.pitch) + size_t(x) * size_t(bpp));
}

// Silently ignores coordinates outside the surface and block formats, where one texel cannot be
// stored by itself.
void WriteTexelArgb(const SurfaceData& s, int x, int y, uint32_t argb) {
    if (!s.bits || x < 0 || y < 0 || x >= s.width || y >= s.height || formats::IsBlock(s.format)) return;
    int bpp = formats::PixelBytes(s.format);
    if (!bpp) return;
    formats::EncodeArgb(s.format, s.bits + size_t(y) * size_t(s.pitch) + size_t(x) * size_t(bpp), argb);
}

// Resets the render and stage states only; surfaces, textures, viewport and program keep their
// values.
void SetDefaultPixelStates(PixelState& st) {
    // Float states are stored as their bits, so 1.0f becomes 0x3F800000, which AsFloat turns back
    // in Compile.
    auto f = [](float v) { uint32_t u; std::memcpy(&u, &v, 4); return u; };
    uint32_t* rs = st.renderState;
    // The size is taken from the member because rs is only a pointer. States not set below stay 0,
    // which leaves blending, fog, alpha test and stencil off.
    std::memset(rs, 0, sizeof(st.renderState));
    rs[D3DRS_ZENABLE] = D3DZB_TRUE;
    rs[D3DRS_FILLMODE] = D3DFILL_SOLID;
    rs[D3DRS_SHADEMODE] = D3DSHADE_GOURAUD;
    rs[D3DRS_ZWRITEENABLE] = 1;
    rs[D3DRS_LASTPIXEL] = 1;
    rs[D3DRS_SRCBLEND] = D3DBLEND_ONE;
    rs[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
    rs[D3DRS_CULLMODE] = D3DCULL_CCW;
    rs[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
    rs[D3DRS_ALPHAFUNC] = D3DCMP_ALWAYS;
    rs[D3DRS_FOGSTART] = f(0.0f);
    rs[D3DRS_FOGEND] = f(1.0f);
    rs[D3DRS_FOGDENSITY] = f(1.0f);
    rs[D3DRS_STENCILFAIL] = D3DSTENCILOP_KEEP;
    rs[D3DRS_STENCILZFAIL] = D3DSTENCILOP_KEEP;
    rs[D3DRS_STENCILPASS] = D3DSTENCILOP_KEEP;
    rs[D3DRS_STENCILFUNC] = D3DCMP_ALWAYS;
    rs[D3DRS_STENCILMASK] = 0xFFFFFFFFu;
    rs[D3DRS_STENCILWRITEMASK] = 0xFFFFFFFFu;
    rs[D3DRS_TEXTUREFACTOR] = 0xFFFFFFFFu;
    rs[D3DRS_POINTSIZE] = f(1.0f);
    rs[D3DRS_POINTSIZE_MIN] = f(0.0f);
    rs[D3DRS_POINTSIZE_MAX] = f(64.0f);
    rs[D3DRS_COLORWRITEENABLE] = 0xF;
    rs[D3DRS_BLENDOP] = D3DBLENDOP_ADD;
    for (int i = 0; i < 8; ++i) {
        uint32_t* ts = st.stageState[i];
        std::memset(ts, 0, sizeof(st.stageState[i]));
        // Only stage 0 is active, so CascadeStageCount gives 1 for these defaults.
        ts[D3DTSS_COLOROP] = i == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
        ts[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
        ts[D3DTSS_COLORARG2] = D3DTA_CURRENT;
        ts[D3DTSS_ALPHAOP] = i == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
        ts[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
        ts[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
        ts[D3DTSS_TEXCOORDINDEX] = uint32_t(i);
        ts[D3DTSS_ADDRESSU] = D3DTADDRESS_WRAP;
        ts[D3DTSS_ADDRESSV] = D3DTADDRESS_WRAP;
        ts[D3DTSS_ADDRESSW] = D3DTADDRESS_WRAP;
        ts[D3DTSS_MAGFILTER] = D3DTEXF_POINT;
        ts[D3DTSS_MINFILTER] = D3DTEXF_POINT;
        ts[D3DTSS_MIPFILTER] = D3DTEXF_NONE;
        ts[D3DTSS_MAXANISOTROPY] = 1;
        ts[D3DTSS_COLORARG0] = D3DTA_CURRENT;
        ts[D3DTSS_ALPHAARG0] = D3DTA_CURRENT;
        ts[D3DTSS_RESULTARG] = D3DTA_CURRENT;
    }
}

}  // namespace tessark::sw
