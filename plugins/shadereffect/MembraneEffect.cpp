/*
 * Compiles one vertex program into slot 0 and draws the mesh with it, fed by position, normal and
 * a single texture coordinate; Init has to come before Render, which uses that slot.
 */
#include "MembraneEffect.h"

namespace {

// The register numbers are the program's inputs v0, v3 and v7, and the order of the entries is the
// order of the data in the stream. This table, UsesComponent and the program text must change
// together.
const DWORD kDeclaration[] = {
    D3DVSD_STREAM(0),
    D3DVSD_REG(0, D3DVSDT_FLOAT3),  // position
    D3DVSD_REG(3, D3DVSDT_FLOAT3),  // normal
    D3DVSD_REG(7, D3DVSDT_FLOAT1),  // u
    D3DVSD_END(),
};

}  // namespace

MembraneEffect::MembraneEffect() = default;

MembraneEffect::~MembraneEffect() { ReleaseAll(); }

const DWORD* MembraneEffect::GetDecl() { return kDeclaration; }

bool MembraneEffect::UsesComponent(int component) {
    return component == ComponentPosition || component == ComponentNormal || component == ComponentU;
}

const char* MembraneEffect::Description() {
    return "Creates a membrane effect.\n\nIt needs the following children:\n"
           "1) DX8 ObjectData - Object data to use\n2) DX8 Texture - Gradient map for the membrane\n\n"
           "This effect does not use the shader info channel.";
}

bool MembraneEffect::Init() {
    if (const char* text = LoadText("MEMBRANE.TXT"))
        if (!CreateVS(0, text, nullptr)) return false;
    return CreateBuffers();
}

void MembraneEffect::Render() {
    IDirect3DDevice8* device = Device();
    if (!device || !surface_ || !deviceChannel_) return;
    UploadStandardBlock();
    // The program adds c20 to the facing ratio; left alone it holds whatever the last draw put there.
    SetVSConstant(20, 0.0f, 0.0f, 0.0f, 0.0f);
    device->SetVertexShader(vertexShaders_[0]);
    DrawGeometry();
}
