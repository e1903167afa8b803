/*
 * Sizes surfaces, reads and writes single texels as 32-bit ARGB, and fills a pixel state with its
 * starting values. Sizing and texel access split the same way: DXT formats go by blocks of 4x4
 * texels, the others by FormatBytes, where zero marks a format without a texel size. Texel access
 * steps through memory by the surface's own pitch, which for DXT spans a row of blocks, as
 * SurfaceByteSize computes it.
 */
#include <cstring>

#include "raster.h"
#include "texel_codec.h"

namespace tessark::sw {

int BytesPerPixel(uint32_t format) { return FormatBytes(format); }

bool IsBlockFormat(uint32_t format) { return IsDxt(format); }

size_t SurfaceByteSize(uint32_t format, int width, int height, int* pitchOut) {
    int pitch = 0;
    size_t size = 0;
    if (width > 0 && height > 0) {
        if (IsDxt(format)) {
            // Partial blocks round up: a width of 5 gives (5 + 3) / 4 = 2 blocks, and a 1x1 level
            // still takes one whole block.
            pitch = (width + 3) / 4 * DxtBlockBytes(format);
            size = size_t(pitch) * size_t((height + 3) / 4);
        } else if (int bpp = FormatBytes(format)) {
            pitch = width * bpp;
            size = size_t(pitch) * size_t(height);
        }
    }
    // Written on failure too, so a caller gets pitch 0 with size 0 rather than a stale value.
    if (pitchOut) *pitchOut = pitch;
    return size;
}

uint32_t ReadTexelArgb(const SurfaceData& s, int x, int y) {
    // Out-of-range reads give 0, which is also a legal texel, so the result can't serve as an
    // error check.
    if (!s.bits || x < 0 || y < 0 || x >= s.width || y >= s.height) return 0;
    if (IsDxt(s.format)) {
        const uint8_t* block = s.bits + size_t(y / 4) * size_t(s.pitch) +
                               size_t(x / 4) * size_t(DxtBlockBytes(s.format));
        // Texel (6, 5) lies in block column 1, row 1, at position (2, 1) inside it.
        return DecodeDxtTexel(s.format, block, x & 3, y & 3);
    }
    int bpp = FormatBytes(s.format);
    if (!bpp) return 0;
    return DecodeArgb(s.format, s.bits + size_t(y) * size_t(s.pitch) + size_t(x) * size_t(bpp));
}

void WriteTexelArgb(const SurfaceData& s, int x, int y, uint32_t argb) {
    // Writes to DXT surfaces are dropped, as one texel can't be changed without encoding its block
    // again.
    if (!s.bits || x < 0 || y < 0 || x >= s.width || y >= s.height || IsDxt(s.format)) return;
    int bpp = FormatBytes(s.format);
    if (!bpp) return;
    EncodeArgb(s.format, s.bits + size_t(y) * size_t(s.pitch) + size_t(x) * size_t(bpp), argb);
}

void SetDefaultPixelStates(PixelState& st) {
    using namespace d3d;
    // Float states are kept as their bit patterns in the integer array: 1.0f is stored as
    // 0x3F800000.
    auto f = [](float v) { uint32_t u; std::memcpy(&u, &v, 4); return u; };
    uint32_t* rs = st.renderState;
    // Has to come first: states not set below start at zero. The size is taken from the member
    // because rs is only a pointer.
    std::memset(rs, 0, sizeof(st.renderState));
    rs[RS_ZENABLE] = ZB_TRUE;
    rs[RS_FILLMODE] = FILL_SOLID;
    rs[RS_SHADEMODE] = SHADE_GOURAUD;
    rs[RS_ZWRITEENABLE] = 1;
    rs[RS_LASTPIXEL] = 1;
    rs[RS_SRCBLEND] = BLEND_ONE;
    rs[RS_DESTBLEND] = BLEND_ZERO;
    rs[RS_CULLMODE] = CULL_CCW;
    rs[RS_ZFUNC] = CMP_LESSEQUAL;
    rs[RS_ALPHAFUNC] = CMP_ALWAYS;
    rs[RS_FOGSTART] = f(0.0f);
    rs[RS_FOGEND] = f(1.0f);
    rs[RS_FOGDENSITY] = f(1.0f);
    rs[RS_STENCILFAIL] = STENCILOP_KEEP;
    rs[RS_STENCILZFAIL] = STENCILOP_KEEP;
    rs[RS_STENCILPASS] = STENCILOP_KEEP;
    rs[RS_STENCILFUNC] = CMP_ALWAYS;
    rs[RS_STENCILMASK] = 0xFFFFFFFFu;
    rs[RS_STENCILWRITEMASK] = 0xFFFFFFFFu;
    rs[RS_TEXTUREFACTOR] = 0xFFFFFFFFu;
    rs[RS_POINTSIZE] = f(1.0f);
    rs[RS_POINTSIZE_MIN] = f(0.0f);
    rs[RS_POINTSIZE_MAX] = f(64.0f);
    rs[RS_COLORWRITEENABLE] = 0xF;
    rs[RS_BLENDOP] = BLENDOP_ADD;
    for (int i = 0; i < 8; ++i) {
        uint32_t* ts = st.stageState[i];
        std::memset(ts, 0, sizeof(st.stageState[i]));
        // Stage 0 multiplies the texture with the current colour, which in Direct3D is the diffuse
        // colour there; the disabled stage 1 ends the chain.
        ts[TSS_COLOROP] = i == 0 ? TOP_MODULATE : TOP_DISABLE;
        ts[TSS_COLORARG1] = TA_TEXTURE;
        ts[TSS_COLORARG2] = TA_CURRENT;
        ts[TSS_ALPHAOP] = i == 0 ? TOP_SELECTARG1 : TOP_DISABLE;
        ts[TSS_ALPHAARG1] = TA_TEXTURE;
        ts[TSS_ALPHAARG2] = TA_CURRENT;
        ts[TSS_TEXCOORDINDEX] = uint32_t(i);
        ts[TSS_ADDRESSU] = TADDRESS_WRAP;
        ts[TSS_ADDRESSV] = TADDRESS_WRAP;
        ts[TSS_ADDRESSW] = TADDRESS_WRAP;
        ts[TSS_MAGFILTER] = TEXF_POINT;
        ts[TSS_MINFILTER] = TEXF_POINT;
        ts[TSS_MIPFILTER] = TEXF_NONE;
        ts[TSS_MAXANISOTROPY] = 1;
        ts[TSS_COLORARG0] = TA_CURRENT;
        ts[TSS_ALPHAARG0] = TA_CURRENT;
        ts[TSS_RESULTARG] = TA_CURRENT;
    }
}

}  // namespace tessark::sw
