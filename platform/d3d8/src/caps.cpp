// Formats, capability checks and the capabilities the device reports.
#include <cmath>

#include "src/internal.h"
#include "format/format.h"

namespace tessark::d3d8 {

bool GetFormatInfo(D3DFORMAT format, FormatInfo* info) {
    const formats::Info* f = formats::Find(format);
    if (!f) return false;
    const bool block = f->flags & formats::kBlock;
    *info = {block ? 0 : f->bytes, block ? f->bytes : 0, (f->flags & formats::kDepth) != 0,
             f->stencilBits > 0};
    return true;
}

bool IsTextureFormat(D3DFORMAT format, const d3d8test::CapabilityProfile& profile) {
    switch (format) {
    case D3DFMT_A8R8G8B8: case D3DFMT_X8R8G8B8: case D3DFMT_R5G6B5: case D3DFMT_A4R4G4B4:
    case D3DFMT_A1R5G5B5: case D3DFMT_X1R5G5B5: case D3DFMT_R8G8B8: case D3DFMT_L8:
    case D3DFMT_A8:
        return true;
    case D3DFMT_V8U8: case D3DFMT_Q8W8V8U8:
        return profile.bumpFormats;
    case D3DFMT_DXT1: case D3DFMT_DXT3: case D3DFMT_DXT5:
        return profile.dxtFormats;
    default:
        return false;
    }
}

bool IsRenderTargetFormat(D3DFORMAT format) {
    return format == D3DFMT_A8R8G8B8 || format == D3DFMT_X8R8G8B8 || format == D3DFMT_R5G6B5;
}

bool IsDepthFormat(D3DFORMAT format, const d3d8test::CapabilityProfile& profile) {
    return format == D3DFMT_D16 || format == D3DFMT_D24X8 ||
           (format == D3DFMT_D24S8 && profile.stencilFormats);
}

bool MultiSampleAvailable(D3DMULTISAMPLE_TYPE type) {
    if (type == D3DMULTISAMPLE_NONE) return true;
    for (D3DMULTISAMPLE_TYPE t : Profile().multiSampleTypes)
        if (t == type) return true;
    return false;
}

bool IsDisplayFormat(D3DFORMAT format) {
    return format == D3DFMT_X8R8G8B8 || format == D3DFMT_R5G6B5 || format == D3DFMT_X1R5G5B5;
}

bool SurfaceLayout(D3DFORMAT format, UINT width, UINT height, int* pitch, size_t* size) {
    if (!formats::Find(format) || width == 0 || height == 0 || width > 16384 || height > 16384)
        return false;
    // Rows of pixels start on 4-byte boundaries.
    const int align = formats::IsBlock(format) ? 1 : 4;
    *pitch = (int)formats::RowPitch(format, (int)width, align);
    *size = formats::ImageSize(format, (int)width, (int)height, align);
    return true;
}

uint32_t ReadPixelArgb(const sw::SurfaceData& s, int x, int y) {
    if (!s.bits || x < 0 || y < 0 || x >= s.width || y >= s.height) return 0;
    return sw::ReadTexelArgb(s, x, y);
}

void FillCaps(D3DCAPS8* c, D3DDEVTYPE type, const d3d8test::CapabilityProfile& p) {
    std::memset(c, 0, sizeof(*c));
    c->DeviceType = type;
    c->AdapterOrdinal = 0;
    c->Caps2 = D3DCAPS2_CANRENDERWINDOWED | D3DCAPS2_DYNAMICTEXTURES | D3DCAPS2_FULLSCREENGAMMA;
    c->Caps3 = D3DCAPS3_ALPHA_FULLSCREEN_FLIP_OR_DISCARD;
    c->PresentationIntervals = D3DPRESENT_INTERVAL_IMMEDIATE | D3DPRESENT_INTERVAL_ONE;
    c->CursorCaps = D3DCURSORCAPS_COLOR;
    c->DevCaps = D3DDEVCAPS_EXECUTESYSTEMMEMORY | D3DDEVCAPS_EXECUTEVIDEOMEMORY |
                 D3DDEVCAPS_TLVERTEXSYSTEMMEMORY | D3DDEVCAPS_TLVERTEXVIDEOMEMORY |
                 D3DDEVCAPS_TEXTURESYSTEMMEMORY | D3DDEVCAPS_TEXTUREVIDEOMEMORY |
                 D3DDEVCAPS_DRAWPRIMTLVERTEX | D3DDEVCAPS_CANRENDERAFTERFLIP |
                 D3DDEVCAPS_DRAWPRIMITIVES2 | D3DDEVCAPS_DRAWPRIMITIVES2EX |
                 D3DDEVCAPS_HWRASTERIZATION;
    if (p.hardwareTransform) c->DevCaps |= D3DDEVCAPS_HWTRANSFORMANDLIGHT;
    c->PrimitiveMiscCaps = D3DPMISCCAPS_MASKZ | D3DPMISCCAPS_CULLNONE | D3DPMISCCAPS_CULLCW |
                           D3DPMISCCAPS_CULLCCW | D3DPMISCCAPS_COLORWRITEENABLE |
                           D3DPMISCCAPS_TSSARGTEMP | D3DPMISCCAPS_BLENDOP;
    c->RasterCaps = D3DPRASTERCAPS_DITHER | D3DPRASTERCAPS_ZTEST | D3DPRASTERCAPS_FOGVERTEX |
                    D3DPRASTERCAPS_FOGTABLE | D3DPRASTERCAPS_MIPMAPLODBIAS |
                    D3DPRASTERCAPS_ZBIAS | D3DPRASTERCAPS_FOGRANGE | D3DPRASTERCAPS_WFOG |
                    D3DPRASTERCAPS_ZFOG;
    c->ZCmpCaps = c->AlphaCmpCaps = 0xFF;
    c->SrcBlendCaps = c->DestBlendCaps = 0x1FFF;
    c->ShadeCaps = D3DPSHADECAPS_COLORGOURAUDRGB | D3DPSHADECAPS_SPECULARGOURAUDRGB |
                   D3DPSHADECAPS_ALPHAGOURAUDBLEND | D3DPSHADECAPS_FOGGOURAUD;
    c->TextureCaps = D3DPTEXTURECAPS_PERSPECTIVE | D3DPTEXTURECAPS_ALPHA |
                     D3DPTEXTURECAPS_PROJECTED | D3DPTEXTURECAPS_MIPMAP |
                     D3DPTEXTURECAPS_NONPOW2CONDITIONAL | D3DPTEXTURECAPS_POW2;
    if (p.cubeTextures)
        c->TextureCaps |=
            D3DPTEXTURECAPS_CUBEMAP | D3DPTEXTURECAPS_MIPCUBEMAP | D3DPTEXTURECAPS_CUBEMAP_POW2;
    c->TextureFilterCaps = D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MINFLINEAR |
                           D3DPTFILTERCAPS_MIPFPOINT | D3DPTFILTERCAPS_MIPFLINEAR |
                           D3DPTFILTERCAPS_MAGFPOINT | D3DPTFILTERCAPS_MAGFLINEAR;
    if (p.cubeTextures) c->CubeTextureFilterCaps = c->TextureFilterCaps;
    c->TextureAddressCaps = D3DPTADDRESSCAPS_WRAP | D3DPTADDRESSCAPS_MIRROR |
                            D3DPTADDRESSCAPS_CLAMP | D3DPTADDRESSCAPS_BORDER |
                            D3DPTADDRESSCAPS_INDEPENDENTUV;
    c->LineCaps = D3DLINECAPS_TEXTURE | D3DLINECAPS_ZTEST | D3DLINECAPS_BLEND |
                  D3DLINECAPS_ALPHACMP | D3DLINECAPS_FOG;
    c->MaxTextureWidth = p.maxTextureWidth;
    c->MaxTextureHeight = p.maxTextureHeight;
    c->MaxTextureRepeat = 8192;
    c->MaxTextureAspectRatio = std::max(p.maxTextureWidth, p.maxTextureHeight);
    c->MaxAnisotropy = 1;
    c->MaxVertexW = 1e10f;
    c->GuardBandLeft = -8192.f;
    c->GuardBandTop = -8192.f;
    c->GuardBandRight = 8192.f;
    c->GuardBandBottom = 8192.f;
    c->StencilCaps = 0xFF;
    c->FVFCaps = 8 | D3DFVFCAPS_PSIZE;
    c->TextureOpCaps = 0x03FFFFFF;
    c->MaxTextureBlendStages = 8;
    c->MaxSimultaneousTextures = 8;
    c->VertexProcessingCaps = D3DVTXPCAPS_TEXGEN | D3DVTXPCAPS_MATERIALSOURCE7 |
                              D3DVTXPCAPS_DIRECTIONALLIGHTS | D3DVTXPCAPS_POSITIONALLIGHTS |
                              D3DVTXPCAPS_LOCALVIEWER;
    c->MaxActiveLights = p.maxActiveLights;
    c->MaxUserClipPlanes = 0;
    c->MaxVertexBlendMatrices = 0;
    c->MaxVertexBlendMatrixIndex = 0;
    c->MaxPointSize = 64.f;
    c->MaxPrimitiveCount = p.maxPrimitiveCount;
    c->MaxVertexIndex = p.maxVertexIndex;
    c->MaxStreams = 16;
    c->MaxStreamStride = 255;
    c->VertexShaderVersion = p.vertexShaderVersion;
    c->MaxVertexShaderConst = p.vertexShaderVersion ? 96 : 0;
    c->PixelShaderVersion = p.pixelShaderVersion;
    c->MaxPixelShaderValue = p.pixelShaderVersion ? 1.f : 0.f;
}

}  // namespace tessark::d3d8
