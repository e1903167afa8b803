/*
 * Draws a skinned mesh with one bone per vertex, so a vertex carries a single bone register
 * instead of four weights and four registers. Init refuses an object that is not skinned, then
 * builds the vertex program and the buffers. WriteSkinData reduces a vertex's influences to the
 * one float that the skin declaration reads as v2. Render needs the program from Init and uploads
 * light and bone matrices before it draws.
 */
#include "FastSkinningEffect.h"

namespace {

const DWORD kDeclaration[] = {
    D3DVSD_STREAM(0),
    D3DVSD_REG(0, D3DVSDT_FLOAT3),
    D3DVSD_REG(1, D3DVSDT_FLOAT3),
    D3DVSD_END(),
};

// A vertex is 12 + 8 + 4 = 24 bytes in this order. The last float must agree with SkinDataSize and
// WriteSkinData, the first two entries with UsesComponent.
const DWORD kSkinDeclaration[] = {
    D3DVSD_STREAM(0),
    D3DVSD_REG(0, D3DVSDT_FLOAT3),  // position
    D3DVSD_REG(1, D3DVSDT_FLOAT2),  // texture coordinates
    D3DVSD_REG(2, D3DVSDT_FLOAT1),  // bone register
    D3DVSD_END(),
};

}  // namespace

FastSkinningEffect::FastSkinningEffect() = default;

FastSkinningEffect::~FastSkinningEffect() { ReleaseAll(); }

// Not used: the effect draws skinned meshes only.
const DWORD* FastSkinningEffect::GetDecl() { return kDeclaration; }
const DWORD* FastSkinningEffect::GetSkinDecl() { return kSkinDeclaration; }
bool FastSkinningEffect::SupportsSkinning() { return true; }
int FastSkinningEffect::SkinDataSize() { return (int)sizeof(float); }

bool FastSkinningEffect::UsesComponent(int component) {
    return component == ComponentPosition || component == ComponentUV;
}

const char* FastSkinningEffect::Description() {
    return "This shader needs the following children.\n\n1) DX8 3D ObjectData - Mesh for the surface\n"
           "2) This effect does not need a material\n3) DX8 Texture - Texture (Used to texture the surface)\n"
           "4) DX8 PixelShaderInfo - parameters for the surface\n\n"
           "You need to link the following parameters to the Shading Info:\n\n1) Light position";
}

// Four weights come first, then their four bone registers. Weights 0.2, 0.5, 0.5, 0.1 leave
// strongest at 1, so eight[5] is written.
int FastSkinningEffect::WriteSkinData(const float* eight, float* out) {
    int strongest = 0;
    for (int k = 1; k < 4; ++k)
        if (eight[k] > eight[strongest]) strongest = k;
    out[0] = eight[4 + strongest];
    return 1;
}

bool FastSkinningEffect::Init() {
    if (!IsSkinnedObject()) return false;
    // Without its program the effect has nothing to draw with.
    const char* text = LoadText("FastSkinningSkinned.vxv");
    if (!text || !CreateVS(0, text, nullptr)) return false;
    if (CreateBuffers()) return true;
    ReportError("Error creating vertex buffer");
    return false;
}

void FastSkinningEffect::Render() {
    D3DXVECTOR3 light(1.0f, 0.0f, -1.0f);
    ShaderInfoVector(0, &light);
    IDirect3DDevice8* device = Device();
    if (!device || !surface_ || !deviceChannel_) return;
    UploadStandardBlock(D3DXVECTOR4(light.x, light.y, light.z, 0.0f), true);
    device->SetVertexShader(vertexShaders_[0]);
    // If the bone matrices cannot be set, the mesh is not drawn in this frame.
    if (!IsSkinnedObject() || SetSkinMatrices()) DrawGeometry();
}
