/*
 * Draws a surface with a single vertex program and, separately, reads a height for one vertex on
 * the CPU. Init must succeed before Render, which uploads the camera position, the matrices and
 * the Shader Info values and then draws. VertexFloat takes no part in drawing: it turns a vertex's
 * second coordinate set into a texel position through Wrap and Texel, then locks and reads that
 * texel.
 */
#include "DisplacementMapEffect.h"

#include <rendering/Kox_DX8_DirectGraphicsChannel.h>
#include <rendering/Kox_DX8_ObjectDataChannel.h>
#include <rendering/Kox_DX8_Texture.h>

#include <cmath>

namespace {

// Elements follow each other in the stream in this order, so the normal starts at byte 12, set 0
// at 24 and set 1 at 32, and a vertex takes 40 bytes. Reordering the lines changes the offsets,
// not just the registers.
const DWORD kDeclaration[] = {
    D3DVSD_STREAM(0),
    D3DVSD_REG(0, D3DVSDT_FLOAT3),  // position
    D3DVSD_REG(1, D3DVSDT_FLOAT3),  // normal
    D3DVSD_REG(2, D3DVSDT_FLOAT2),  // texture coordinates set 0
    D3DVSD_REG(3, D3DVSDT_FLOAT2),  // texture coordinates set 1
    D3DVSD_END(),
};

// A coordinate wrapped into 0..1.
float Wrap(float c) {
    // fmod keeps the sign of its first argument: 2.25 gives 0.25, but -0.25 stays -0.25 and needs
    // the added 1 to become 0.75.
    float w = std::fmod(c, 1.0f);
    if (w < 0.0f) w += 1.0f;
    return w;
}

// The texel of `size` texels at wrapped coordinate w. A tiny negative coordinate wraps to 1.0 in
// float and NaN stays NaN: both would land outside the texture.
UINT Texel(float w, UINT size) {
    // The negated test also catches NaN, for which every comparison is false. With 256 texels, 0.5
    // gives texel 128 and 1.0 is held at 255.
    if (!(w > 0.0f)) return 0;
    const double t = (double)w * (double)size;
    return t >= (double)size ? size - 1 : (UINT)t;
}

}  // namespace

DisplacementMapEffect::DisplacementMapEffect() = default;

DisplacementMapEffect::~DisplacementMapEffect() { ReleaseAll(); }

const DWORD* DisplacementMapEffect::GetDecl() { return kDeclaration; }

bool DisplacementMapEffect::UsesComponent(int component) {
    return component == ComponentPosition || component == ComponentNormal || component == ComponentUV ||
           component == ComponentUVSet1;
}

const char* DisplacementMapEffect::Description() {
    return "The channel itself needs the following channels linked:\n\n1) DX8 ObjectData - Object data to use\n"
           "2) DX8 Material - Material settings\n3) DX8 Texture - Color Map\n4) DX8 Texture - Environment Map\n\n"
           "In this template the environment map is also used as the color map.\n"
           "This vertex shader does not need the Shader Info channel.";
}

bool DisplacementMapEffect::Init() {
    // Without its program the effect has nothing to draw with.
    const char* text = LoadText("DISPLACEMENTMAP.TXT");
    if (!text || !CreateVS(0, text, nullptr)) return false;
    return CreateBuffers();
}

void DisplacementMapEffect::Render() {
    IDirect3DDevice8* device = Device();
    if (!device || !surface_ || !deviceChannel_) return;
    const float value = ShaderInfoFloat(0, 0.0f);
    // Preset so that (1, 0, -1) is uploaded if ShaderInfoVector writes nothing.
    D3DXVECTOR3 vector(1.0f, 0.0f, -1.0f);
    ShaderInfoVector(0, &vector);

    const D3DXMATRIX world = deviceChannel_->GetWorldMatrix();
    const D3DXMATRIX camera = deviceChannel_->GetCameraMatrix();
    const D3DXMATRIX projection = deviceChannel_->GetProjectionMatrix();
    D3DXMATRIX inverse;
    // Identity first, so the matrix holds defined values even if the inversion fails on a singular
    // camera matrix.
    D3DXMatrixIdentity(&inverse);
    D3DXMatrixInverse(&inverse, nullptr, &camera);
    // The fourth row of the inverted camera matrix is the camera's position in world space.
    SetVSConstant(12, inverse._41, inverse._42, inverse._43, 0.0f);
    D3DXMATRIX clip = world * camera * projection;
    D3DXMatrixTranspose(&clip, &clip);
    SetVSConstants(0, clip);
    SetVSConstant(18, 0.0f, 0.5f, 1.0f, 2.0f);
    SetVSConstant(19, vector.x, vector.y, vector.z, 0.0f);
    SetVSConstant(20, value, value, value, 0.0f);
    D3DXMatrixIdentity(&inverse);
    D3DXMatrixInverse(&inverse, nullptr, &world);
    // The inverse goes up untransposed: the dot products of a normal with its rows apply the
    // inverse transpose, which keeps normals perpendicular to the surface under uneven scaling.
    SetVSConstants(4, inverse);
    device->SetVertexShader(vertexShaders_[0]);
    DrawGeometry();
}

float DisplacementMapEffect::VertexFloat(int vertex) {
    auto* data = kox::ChannelCast<Kox_DX8_ObjectDataChannel>(SurfaceChild(0));
    if (!data || vertex < 0) return 0.0f;
    const D3DXVECTOR2 uv = data->GetVertexTUV(1, (DWORD)vertex);
    Kox_DX8_Texture* texture = SurfaceTexture(2);
    if (!texture) return 0.0f;
    D3DSURFACE_DESC desc = texture->GetTextureDescription(0);
    if (desc.Format != D3DFMT_A8R8G8B8) {
        if (Kox_DX8_Texture* copy = texture->CreateTumbNailTexture(texture->GetDesiredWidth(), texture->GetDesiredHeight())) {
            texture = copy;
            desc = copy->GetTextureDescription(0);
        }
    }
    // The format is tested again because desc may now describe the copy, or still the original if
    // no copy was made. The byte read below holds only for A8R8G8B8.
    IDirect3DTexture8* level = desc.Format == D3DFMT_A8R8G8B8 ? texture->GetTexture() : nullptr;
    if (!level || desc.Width == 0 || desc.Height == 0) return 0.0f;
    const UINT x = Texel(Wrap(uv.x), desc.Width), y = Texel(Wrap(uv.y), desc.Height);
    // Only one texel is locked, so pBits points straight at it and no pitch arithmetic is needed.
    const RECT rect = {(LONG)x, (LONG)y, (LONG)x + 1, (LONG)y + 1};
    D3DLOCKED_RECT locked;
    if (FAILED(level->LockRect(0, &locked, &rect, D3DLOCK_READONLY)) || !locked.pBits) return 0.0f;
    // A8R8G8B8 is a little-endian 32-bit value, so its lowest byte, blue, comes first in memory.
    const BYTE blue = *static_cast<const BYTE*>(locked.pBits);
    level->UnlockRect(0);
    // Dividing by 256 keeps the result below 1: 128 gives 0.5 and 255 gives about 0.996.
    return (float)blue / 256.0f;
}
