/*
 * Provides the Direct3D steps from which a multi-pass texture filter is built. An effect captures
 * the device state, finds its source and sets the stages, then draws the quad into textures from
 * CreateTarget while SavedTargets holds the previous target. Afterwards it puts target and state
 * back, and DrawObject shows the result on the surface's own mesh. The free functions keep nothing
 * between calls: the caller owns the state block, textures and buffer they fill in, with zero or
 * null meaning none.
 */
#include "FilterPasses.h"

#include <shadereffect/Kox_DX8_PixelShaderSurface.h>
#include <shadereffect/ShaderEffect.h>

#include <rendering/Kox_DX8_DirectGraphicsChannel.h>
#include <rendering/Kox_DX8_ObjectDataChannel.h>
#include <rendering/Kox_DX8_Texture.h>
#include <values/KoxValueTypes.h>

#include <cstring>

namespace filter_passes {

const DWORD kQuadDeclaration[] = {
    D3DVSD_STREAM(0),
    D3DVSD_REG(0, D3DVSDT_FLOAT3),  // position
    D3DVSD_REG(1, D3DVSDT_FLOAT2),  // texture coordinates
    D3DVSD_END(),
};

bool UsesQuadComponent(int component) {
    return component == ComponentPosition || component == ComponentUV;
}

// Corner (1, 1, 0) scales to (2, 2, 0), and the 4 by 4 orthographic volume halves that to (1, 1)
// in clip space. The eye at z = -5 puts the quad at depth 5, between the planes at 0.2 and 20.
D3DXMATRIX QuadTransform() {
    D3DXMATRIX scale, view, projection;
    D3DXMatrixScaling(&scale, 2.0f, 2.0f, 1.0f);
    const D3DXVECTOR3 eye(0.0f, 0.0f, -5.0f), at(0.0f, 0.0f, 0.0f), up(0.0f, 1.0f, 0.0f);
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    D3DXMatrixOrthoLH(&projection, 4.0f, 4.0f, 0.2f, 20.0f);
    D3DXMATRIX m = scale * view * projection;
    D3DXMatrixTranspose(&m, &m);
    return m;
}

Source FindSource(Kox_DX8_PixelShaderSurface* surface) {
    Source source;
    Zor_Channel* child =
        surface ? surface->GetChildFromLinkGuid(KOX_TEXTURE_CHANNEL_GUID, 0) : nullptr;
    // The cast below is valid only because the type was matched here.
    if (!child || child->GetChannelType().baseType != KOX_TEXTURE_CHANNEL_GUID) return source;
    source.channel = static_cast<Kox_DX8_Texture*>(child);
    source.texture = source.channel->GetTexture();
    // A texture whose size cannot be read counts as none, so a non-null texture comes with a
    // filled desc. The channel stays set either way.
    if (source.texture && FAILED(source.texture->GetLevelDesc(0, &source.desc))) {
        source.texture = nullptr;
        source.desc = {};
    }
    return source;
}

void CaptureState(IDirect3DDevice8* device, DWORD* block) {
    // A failed creation leaves 0, so the next call tries again and ApplyState has nothing to apply
    // until then.
    if (!*block && FAILED(device->CreateStateBlock(D3DSBT_ALL, block))) *block = 0;
    if (*block) device->CaptureStateBlock(*block);
}

HRESULT ApplyState(IDirect3DDevice8* device, DWORD block) {
    return device && block ? device->ApplyStateBlock(block) : D3D_OK;
}

void DeleteState(IDirect3DDevice8* device, DWORD* block) {
    if (*block && device) device->DeleteStateBlock(*block);
    *block = 0;
}

bool DrawObject(IDirect3DDevice8* device, Kox_DX8_DirectGraphicsChannel* deviceChannel,
                Zor_Channel* child, IDirect3DTexture8* shown, const D3DVIEWPORT8& viewport) {
    if (!child || child->GetChannelType().baseType != KOX_OBJECTDATA_CHANNEL_GUID) return false;
    device->SetTexture(0, shown);
    for (DWORD s = 1; s < 4; ++s) device->SetTexture(s, nullptr);
    // SetRenderTarget resets the viewport to the whole target, so the caller's earlier viewport
    // has to be set again before the mesh draws.
    deviceChannel->SetViewPort(viewport);
    static_cast<Kox_DX8_ObjectDataChannel*>(child)->StreamVertexData();
    return true;
}

void SetPassStageStates(IDirect3DDevice8* device) {
    for (DWORD stage = 0; stage < 4; ++stage) {
        device->SetTextureStageState(stage, D3DTSS_COLOROP, D3DTOP_DISABLE);
        device->SetTextureStageState(stage, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        device->SetTextureStageState(stage, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
        device->SetTextureStageState(stage, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
        device->SetTextureStageState(stage, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
        device->SetTextureStageState(stage, D3DTSS_MIPFILTER, D3DTEXF_NONE);
        // Clamping keeps samples offset past a border from wrapping round to the opposite edge of
        // the image.
        device->SetTextureStageState(stage, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
        device->SetTextureStageState(stage, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP);
    }
    // This has to follow the loop, which turns stage 0 off too.
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
}

void SavedTargets::Take(IDirect3DDevice8* device) {
    // Drops the references of an earlier Take, which the calls below would otherwise overwrite and
    // leak.
    Release();
    if (FAILED(device->GetRenderTarget(&colour_))) colour_ = nullptr;
    if (FAILED(device->GetDepthStencilSurface(&depth_))) depth_ = nullptr;  // none attached
}

HRESULT SavedTargets::Restore(IDirect3DDevice8* device) {
    // Without a saved colour surface the device is left alone and the caller gets a failure. A
    // null depth_ means that no depth surface is attached again.
    const HRESULT hr = colour_ ? device->SetRenderTarget(colour_, depth_) : D3DERR_INVALIDCALL;
    Release();
    return hr;
}

void SavedTargets::Release() {
    ReleaseInterface(colour_);
    ReleaseInterface(depth_);
}

HRESULT CreateTarget(IDirect3DDevice8* device, UINT width, UINT height, IDirect3DTexture8** texture,
                     IDirect3DSurface8** surface, const char** failure) {
    *texture = nullptr;
    *surface = nullptr;
    HRESULT hr = device->CreateTexture(width, height, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8,
                                       D3DPOOL_DEFAULT, texture);
    if (FAILED(hr) || !*texture) {
        *texture = nullptr;
        *failure = "Error creating render target";
        return E_FAIL;
    }
    hr = (*texture)->GetSurfaceLevel(0, surface);
    if (FAILED(hr) || !*surface) {
        *surface = nullptr;
        // The texture is of no use without its surface, so it goes too and the caller has nothing
        // to clean up.
        ReleaseInterface(*texture);
        *failure = "Error GetSurfaceLevel";
        return E_FAIL;
    }
    return S_OK;
}

HRESULT CreateQuad(IDirect3DDevice8* device, IDirect3DVertexBuffer8** quad, const char** failure) {
    *quad = nullptr;
    HRESULT hr = device->CreateVertexBuffer(kQuadBytes, kQuadUsage, 0, D3DPOOL_DEFAULT, quad);
    if (FAILED(hr) || !*quad) {
        *quad = nullptr;
        *failure = "Error CreateVertexBuffer";
        return FAILED(hr) ? hr : E_FAIL;
    }
    BYTE* bits = nullptr;
    hr = (*quad)->Lock(0, kQuadBytes, &bits, 0);
    if (FAILED(hr) || !bits) {
        ReleaseInterface(*quad);
        *failure = "Error Lock";
        return FAILED(hr) ? hr : E_FAIL;
    }
    // Texture v runs downwards, so the lower corners have v = 1. The fan's triangles 0-1-2 and
    // 0-2-3 are counter-clockwise on screen.
    static const float kQuad[4][5] = {
        {-1, -1, 0, 0, 1}, {1, -1, 0, 1, 1}, {1, 1, 0, 1, 0}, {-1, 1, 0, 0, 0}};
    static_assert(sizeof kQuad == kQuadBytes, "four 20-byte vertices");
    std::memcpy(bits, kQuad, kQuadBytes);
    (*quad)->Unlock();
    return S_OK;
}

}  // namespace filter_passes
