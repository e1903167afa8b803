/*
 * Draws a mesh in flat cartoon bands: a vertex program does the lighting and two textures, read
 * without filtering, give the shades and the edges. Init picks the plain or the skinned program by
 * the kind of object and then builds the buffers. Render uploads the light, the surface colour and
 * the stage states, draws, and puts the filters back to linear, since stage states outlive the
 * draw on the device.
 */
#include "ToonShadeEffect.h"

#include <rendering/Kox_DX8_DirectGraphicsChannel.h>

#include <cstdint>

namespace {

const DWORD kDeclaration[] = {
    D3DVSD_STREAM(0),
    D3DVSD_REG(0, D3DVSDT_FLOAT3),  // position
    D3DVSD_REG(1, D3DVSDT_FLOAT3),  // normal
    D3DVSD_END(),
};

// The elements follow each other in stream 0 without gaps, so a skinned vertex takes 12 + 12 + 16
// + 16 = 56 bytes against 24 for the plain layout. Changing the order here means changing the
// vertex data and the program's input registers too.
const DWORD kSkinDeclaration[] = {
    D3DVSD_STREAM(0),
    D3DVSD_REG(0, D3DVSDT_FLOAT3),  // position
    D3DVSD_REG(1, D3DVSDT_FLOAT3),  // normal
    D3DVSD_REG(2, D3DVSDT_FLOAT4),  // bone weights
    D3DVSD_REG(3, D3DVSDT_FLOAT4),  // bone registers
    D3DVSD_END(),
};

constexpr DWORD kDefaultColour = 0x00969696;

// One colour byte: negative is 0, then x 254 truncated and cut to its low eight bits (so 1.5
// gives 125). The product is clamped first: a huge or NaN value has no integer conversion.
DWORD ColourByte(float component) {
    // The test is negated so that NaN, which fails the comparison, also ends up as 0.
    if (!(component > 0.0f)) return 0;
    double scaled = (double)component * 254.0;
    // 9.0e18 lies just below the int64_t limit of about 9.22e18, so the cast that follows stays
    // defined.
    if (scaled > 9.0e18) scaled = 9.0e18;
    return (DWORD)((uint64_t)(int64_t)scaled & 0xFF);
}

}  // namespace

ToonShadeEffect::ToonShadeEffect() = default;

ToonShadeEffect::~ToonShadeEffect() { ReleaseAll(); }

const DWORD* ToonShadeEffect::GetDecl() { return kDeclaration; }
const DWORD* ToonShadeEffect::GetSkinDecl() { return kSkinDeclaration; }
bool ToonShadeEffect::SupportsSkinning() { return true; }

bool ToonShadeEffect::UsesComponent(int component) {
    return component == ComponentPosition || component == ComponentNormal;
}

const char* ToonShadeEffect::Description() {
    return "This shader needs the following children.\n\n1) DX8 3D ObjectData - Mesh for the surface\n"
           "2) This effect does not need a material\n"
           "3) DX8 Texture - Shading Texture (Used to shade the surface)\n"
           "4) DX8 Texture - Edge Image (Used to draw edges)\n"
           "5) DX8 PixelShaderInfo - parameters for the surface\n\n"
           "You need to link the following parameters to the Shading Info:\n\n1) Light position\n"
           "2) Surface color";
}

bool ToonShadeEffect::Init() {
    // Without its program the effect has nothing to draw with.
    const char* text = LoadText(IsSkinnedObject() ? "ToonShadeSkinned.vxv" : "TOONSHADE.TXT");
    // Slot 0 is the one Render selects.
    if (!text || !CreateVS(0, text, nullptr)) return false;
    if (CreateBuffers()) return true;
    ReportError("Error creating vertex buffer");
    return false;
}

void ToonShadeEffect::Render() {
    IDirect3DDevice8* device = Device();
    if (!device || !surface_ || !deviceChannel_) return;
    const bool skinned = IsSkinnedObject();
    D3DXVECTOR3 light(1.0f, 0.0f, -1.0f);
    ShaderInfoVector(0, &light);
    UploadStandardBlock(D3DXVECTOR4(light.x, light.y, light.z, 0.0f), skinned);
    DWORD colour = kDefaultColour;
    D3DXVECTOR3 surfaceColour;
    // The vector is read only when the call succeeds, as it has no default of its own. Packed as
    // red, green, blue: (1, 0.5, 0) gives 254, 127, 0, that is 0x00FE7F00.
    if (ShaderInfoVector(1, &surfaceColour))
        colour = ColourByte(surfaceColour.x) << 16 | ColourByte(surfaceColour.y) << 8 | ColourByte(surfaceColour.z);
    deviceChannel_->SetRenderState(D3DRS_TEXTUREFACTOR, colour);

    // Flat bands: the ramp and the edge image are read texel by texel, not blended.
    deviceChannel_->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
    deviceChannel_->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_POINT);
    deviceChannel_->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_POINT);
    deviceChannel_->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTEXF_NONE);
    deviceChannel_->SetTextureStageState(1, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
    deviceChannel_->SetTextureStageState(1, D3DTSS_MINFILTER, D3DTEXF_POINT);
    deviceChannel_->SetTextureStageState(1, D3DTSS_MAGFILTER, D3DTEXF_POINT);
    deviceChannel_->SetTextureStageState(1, D3DTSS_MIPFILTER, D3DTEXF_LINEAR);
    device->SetVertexShader(vertexShaders_[0]);
    // A skinned mesh whose matrices can't be set is not drawn, but the filters below are still put
    // back.
    if (!skinned || SetSkinMatrices()) DrawGeometry();
    deviceChannel_->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
    deviceChannel_->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
    deviceChannel_->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTEXF_LINEAR);
    deviceChannel_->SetTextureStageState(1, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
    deviceChannel_->SetTextureStageState(1, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
}
