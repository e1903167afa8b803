#include <cstring>

#include "raster/raster.h"
#include "format/format.h"
#include "format/texel_codec.h"

namespace tessark::sw {

int BytesPerPixel(uint32_t format) { return formats::PixelBytes(format); }

bool IsBlockFormat(uint32_t format) { return formats::IsBlock(format); }

size_t SurfaceByteSize(uint32_t format, int width, int height, int* pitchOut) {
    const size_t size = formats::ImageSize(format, width, height);
    if (pitchOut) *pitchOut = size ? int(formats::RowPitch(format, width)) : 0;
    return size;
}

uint32_t ReadTexelArgb(const SurfaceData& s, int x, int y) {
    if (!s.bits || x < 0 || y < 0 || x >= s.width || y >= s.height) return 0;
    if (int block = formats::BlockBytes(s.format))
        return formats::DecodeDxtTexel(s.format, s.bits + size_t(y / 4) * size_t(s.pitch) + size_t(x / 4) * size_t(block),
                                       x & 3, y & 3);
    int bpp = formats::PixelBytes(s.format);
    if (!bpp) return 0;
    return formats::DecodeArgb(s.format, s.bits + size_t(y) * size_t(s.pitch) + size_t(x) * size_t(bpp));
}

void WriteTexelArgb(const SurfaceData& s, int x, int y, uint32_t argb) {
    if (!s.bits || x < 0 || y < 0 || x >= s.width || y >= s.height || formats::IsBlock(s.format)) return;
    int bpp = formats::PixelBytes(s.format);
    if (!bpp) return;
    formats::EncodeArgb(s.format, s.bits + size_t(y) * size_t(s.pitch) + size_t(x) * size_t(bpp), argb);
}

void SetDefaultPixelStates(PixelState& st) {
    auto f = [](float v) { uint32_t u; std::memcpy(&u, &v, 4); return u; };
    uint32_t* rs = st.renderState;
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
