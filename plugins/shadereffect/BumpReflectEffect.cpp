/*
 * Draws a mesh through one vertex and one pixel program that reflect an environment map off a bump
 * map. Init loads both texts, creates the shaders and then the buffers, and Render relies on the
 * handles this leaves in slot 0. Each Render fills the vertex constants from the device channel's
 * matrices and the Shader Info, binds the textures, draws and unbinds the pixel shader. The vertex
 * layout comes from the shared reflection helpers.
 */
#include "BumpReflectEffect.h"

#include "ReflectionCommon.h"

#include <shadereffect/Kox_DX8_PixelShaderSurface.h>

#include <rendering/Kox_DX8_DirectGraphicsChannel.h>
#include <rendering/Kox_DX8_Texture.h>

#include <string>

BumpReflectEffect::BumpReflectEffect() = default;

BumpReflectEffect::~BumpReflectEffect() { ReleaseAll(); }

const DWORD* BumpReflectEffect::GetDecl() { return reflection::kBasisDeclaration; }
bool BumpReflectEffect::UsesPS() { return true; }
bool BumpReflectEffect::UsesComponent(int component) { return reflection::UsesBasisComponent(component); }

const char* BumpReflectEffect::Description() {
    return "Bumpmapping (Reflective)\nThis channel is able to create a bumpmap\non the linked object using "
           "textures.\n\nIt needs the following children:\n1) DX8 ObjectData - Surface Mesh\n"
           "2) DX8 Material - Can be left out\n3) DX8 Texture - Bump Texture\n4) DX8 Texture - Color Texture\n"
           "5) Shader Info - Parameters for the shader\n\nThe Surface Info channel needs the\n"
           "following channels linked:\n\n1) Value - Bump scale\n";
}

bool BumpReflectEffect::Init() {
    // LoadText keeps its text in shaderText_: the pixel text moves to shaderText2_, and a text
    // that is not found leaves its string as it was.
    const std::string vertexBefore = shaderText_.GetString() ? shaderText_.GetString() : "";
    if (const char* pixel = LoadText("BUMPPIXEL.TXT")) shaderText2_.SetString(pixel);
    shaderText_.SetString(vertexBefore.c_str());
    LoadText("BUMPEFFECT.TXT");

    if (!CreateVS(0, shaderText_.GetString(), nullptr)) return false;
    const char* pixel = shaderText2_.GetString();
    if (!CreatePS(0, pixel && *pixel ? pixel : nullptr)) return false;
    return CreateBuffers();
}

void BumpReflectEffect::Render() {
    IDirect3DDevice8* device = Device();
    if (!device || !deviceChannel_) return;
    const D3DXMATRIX world = deviceChannel_->GetWorldMatrix();
    const D3DXMATRIX camera = deviceChannel_->GetCameraMatrix();
    const D3DXMATRIX projection = deviceChannel_->GetProjectionMatrix();

    SetVSConstant(0, 0.0f, 0.0f, 0.0f, 0.0f);
    SetVSConstant(1, 1.0f, 1.0f, 1.0f, 1.0f);
    const D3DXVECTOR3 eye = reflection::ViewDirection(camera);
    SetVSConstant(12, eye.x, eye.y, eye.z, 0.0f);
    // A matrix takes one register per row, so the blocks lie end to end: clip matrix in c2 to c5,
    // world in c6 to c8, world-view in c9 to c11. The count of 3 keeps a fourth row of the last
    // block from overwriting the eye vector already in c12.
    SetVSConstants(2, reflection::Transposed(world * camera * projection));
    SetVSConstants(6, world, 3);
    SetVSConstants(9, reflection::Transposed(world * camera), 3);

    if (Kox_DX8_Texture* bump = SurfaceTexture(0)) bump->SetTexture(0);
    // Stages 1 and 2 are emptied so that no texture from an earlier draw stays bound there.
    device->SetTexture(1, nullptr);
    device->SetTexture(2, nullptr);
    if (Kox_DX8_Texture* environment = SurfaceTexture(1)) environment->SetTexture(3);

    SetVSConstant(13, 0.0f, 0.0f, 0.0f, reflection::BumpScale(ShaderInfo()));

    device->SetPixelShader(pixelShaders_[0]);
    device->SetVertexShader(vertexShaders_[0]);
    DrawGeometry();
    // Handle 0 returns to fixed-function pixel processing, so a later draw that sets no pixel
    // shader does not run this one.
    device->SetPixelShader(0);
}
