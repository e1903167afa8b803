/*
 * Draws a mesh as an alpha-blended surface through one vertex program. Init creates the program
 * and buffers and then stores blending, texture and depth settings on the surface once. Render
 * only refreshes the vertex constants and draws, so it relies on those settings still being in
 * place.
 */
#include "DynamicHairEffect.h"

#include <shadereffect/Kox_DX8_PixelShaderSurface.h>

namespace {

// The registers are those Direct3D 8 gives position, normal and first coordinate set in
// fixed-function declarations. In the stream the fields are packed at bytes 0, 12 and 24, 32 bytes
// in all.
const DWORD kDeclaration[] = {
    D3DVSD_STREAM(0),
    D3DVSD_REG(0, D3DVSDT_FLOAT3),  // position
    D3DVSD_REG(3, D3DVSDT_FLOAT3),  // normal
    D3DVSD_REG(7, D3DVSDT_FLOAT2),  // texture coordinates
    D3DVSD_END(),
};

}  // namespace

DynamicHairEffect::DynamicHairEffect() = default;

DynamicHairEffect::~DynamicHairEffect() { ReleaseAll(); }

const DWORD* DynamicHairEffect::GetDecl() { return kDeclaration; }

bool DynamicHairEffect::UsesComponent(int component) {
    return component == ComponentPosition || component == ComponentNormal || component == ComponentUV;
}

const char* DynamicHairEffect::Description() { return "Dynamic Hair (unfinished)"; }

bool DynamicHairEffect::Init() {
    // Without its program the effect has nothing to draw with.
    const char* text = LoadText("MEMBRANE.TXT");
    if (!text || !CreateVS(0, text, nullptr)) return false;
    // The surface is checked here because every setting below goes through it.
    if (!CreateBuffers() || !surface_) return false;
    surface_->SetTransparentSurface(true);
    // Source alpha weights the new colour and its complement the old one: alpha 0.25 mixes a
    // quarter of the surface with three quarters of what is behind it.
    surface_->SetSourceBlend(D3DBLEND_SRCALPHA);
    surface_->SetDestBlend(D3DBLEND_INVSRCALPHA);
    surface_->SetCoordIndex(0, 0);
    surface_->SetCoordIndex(1, 1);
    surface_->SetTextureWrap(0, 0);
    surface_->SetTextureWrap(0, 1);
    surface_->SetWriteDepthBuffer(true);
    surface_->SetCheckDepthBuffer(true);
    surface_->SetTillingMode(1, 0);
    surface_->SetTillingMode(1, 1);
    surface_->SetColorArg1(D3DTA_TEXTURE, 0);
    surface_->SetColorOp(D3DTOP_MODULATE, 0);
    surface_->SetColorArg2(D3DTA_DIFFUSE, 0);
    surface_->SetAlphaArg1(D3DTA_TEXTURE, 0);
    surface_->SetAplhaOp(1, 0);
    surface_->SetZBias(0);
    return true;
}

void DynamicHairEffect::Render() {
    IDirect3DDevice8* device = Device();
    if (!device || !surface_ || !deviceChannel_) return;
    UploadStandardBlock(D3DXVECTOR4(1.0f, 0.0f, -1.0f, 0.0f));
    // The program adds c20 to the facing ratio; left alone it holds whatever the last draw put there.
    SetVSConstant(20, 0.0f, 0.0f, 0.0f, 0.0f);
    // No pixel shader is set here, so the texture stage settings from Init take effect only if
    // none is still bound from an earlier draw.
    device->SetVertexShader(vertexShaders_[0]);
    DrawGeometry();
}
