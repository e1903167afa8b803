/*
 * Draws a mesh in a single pass whose look is set by a distance and a colour from the Shader Info
 * channel. Init creates the vertex program and the buffers; Render then loads the constants,
 * selects that program and draws. No bone matrices are set on this path.
 */
#include "HaloEffect.h"

namespace {

// Position and normal, 24 bytes a vertex; UsesComponent has to name the same two components.
const DWORD kDeclaration[] = {
    D3DVSD_STREAM(0),
    D3DVSD_REG(0, D3DVSDT_FLOAT3),  // position
    D3DVSD_REG(1, D3DVSDT_FLOAT3),  // normal
    D3DVSD_END(),
};

}  // namespace

HaloEffect::HaloEffect() = default;

HaloEffect::~HaloEffect() { ReleaseAll(); }

const DWORD* HaloEffect::GetDecl() { return kDeclaration; }

bool HaloEffect::UsesComponent(int component) {
    return component == ComponentPosition || component == ComponentNormal;
}

const char* HaloEffect::Description() {
    return "Shader needs to have linked:\n1) DX8 ObjectData - Object data to use\n\n"
           "This shader needs the following channels linked to the Shader Info channel:\n\n"
           "1) Value - Halo effect distance\n2) Value Vector - Color\n\nYou are able to use textures";
}

bool HaloEffect::Init() {
    LoadText("HALO.TXT");
    if (CreateVS(0, nullptr, nullptr)) return CreateBuffers();
    ReportError("no compile");
    return false;
}

void HaloEffect::Render() {
    IDirect3DDevice8* device = Device();
    if (!device || !surface_ || !deviceChannel_) return;
    UploadStandardBlock();
    SetVSConstant(30, 1.0f, 0.0f, -1.0f, 0.0f);
    SetVSConstant(9, 0.0f, 0.2f, 1.0f, 30.0f);
    D3DXVECTOR3 colour(0.9f, 0.9f, 0.9f);
    ShaderInfoVector(0, &colour);
    // The colour goes to c16 and the distance to c15.x, with the values given here as defaults.
    SetVSConstant(16, colour.x, colour.y, colour.z, 0.0f);
    SetVSConstant(15, ShaderInfoFloat(0, 0.5f), 0.0f, 0.0f, 0.0f);
    device->SetVertexShader(vertexShaders_[0]);
    DrawGeometry();
}
