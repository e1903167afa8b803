/*
 * Draws plain or skinned meshes with per-pixel bump lighting, and describes the tangent-carrying
 * vertices this needs. IsSkinnedObject decides throughout: it picks the vertex program in Init,
 * the stride in TangentBasis and the matrices in Render, so its answer has to stay the same from
 * Init to the draw. Render uploads constants, binds textures and shaders, sets the addressing
 * modes, and draws once any bone matrices are in place.
 */
#include "Dot3BumpEffect.h"

#include <rendering/Kox_DX8_DirectGraphicsChannel.h>
#include <rendering/Kox_DX8_Texture.h>

namespace {

// Position, normal, set 0, S, T, S x T; the skinned vertex adds weights and bone registers.
const DWORD kDeclaration[] = {
    D3DVSD_STREAM(0),
    D3DVSD_REG(0, D3DVSDT_FLOAT3),  // position
    D3DVSD_REG(1, D3DVSDT_FLOAT3),  // normal
    D3DVSD_REG(3, D3DVSDT_FLOAT2),  // texture coordinates
    D3DVSD_REG(5, D3DVSDT_FLOAT3),  // S
    D3DVSD_REG(6, D3DVSDT_FLOAT3),  // T
    D3DVSD_REG(4, D3DVSDT_FLOAT3),  // S x T
    D3DVSD_END(),
};

// The fields before the bone data have the same byte order as in the plain vertex but go to other
// registers: the coordinates to v2 instead of v3, S to v4 instead of v5. Each vertex program
// therefore works only with its own declaration.
const DWORD kSkinDeclaration[] = {
    D3DVSD_STREAM(0),
    D3DVSD_REG(0, D3DVSDT_FLOAT3),  // position
    D3DVSD_REG(1, D3DVSDT_FLOAT3),  // normal
    D3DVSD_REG(2, D3DVSDT_FLOAT2),  // texture coordinates
    D3DVSD_REG(4, D3DVSDT_FLOAT3),  // S
    D3DVSD_REG(5, D3DVSDT_FLOAT3),  // T
    D3DVSD_REG(3, D3DVSDT_FLOAT3),  // S x T
    D3DVSD_REG(6, D3DVSDT_FLOAT4),  // bone weights
    D3DVSD_REG(7, D3DVSDT_FLOAT4),  // bone registers
    D3DVSD_END(),
};

// Byte offsets of normal, set 0, S, T and S x T in both vertices.
constexpr size_t kNormal = 12, kUV = 24, kS = 32, kT = 44, kSxT = 56;
// The plain vertex is five three-float vectors and one coordinate pair, 5 * 12 + 8 = 68 bytes.
// Bone weights and registers add 16 bytes each at offsets 68 and 84, giving 100. Both strides must
// follow any change to the declarations.
constexpr uint32_t kPlainStride = 68, kSkinnedStride = 100;

}  // namespace

Dot3BumpEffect::Dot3BumpEffect() = default;

Dot3BumpEffect::~Dot3BumpEffect() { ReleaseAll(); }

const DWORD* Dot3BumpEffect::GetDecl() { return kDeclaration; }
const DWORD* Dot3BumpEffect::GetSkinDecl() { return kSkinDeclaration; }
bool Dot3BumpEffect::UsesPS() { return true; }
bool Dot3BumpEffect::SupportsSkinning() { return true; }

bool Dot3BumpEffect::UsesComponent(int component) {
    switch (component) {
    case ComponentPosition:
    case ComponentNormal:
    case ComponentUV:
    case ComponentTangentS:
    case ComponentTangentT:
    case ComponentTangentSxT: return true;
    default: return false;
    }
}

const char* Dot3BumpEffect::Description() {
    return "Children that need to be linked to this channel:\n1) DX8 ObjectData - Object data to use\n"
           "2) DX8 Material - Material settings for surface\n3) DX8 Texture - Normal texture for object\n"
           "4) DX8 Texture - Bumpmap texture for object\n"
           "5) DX8 Texture - Lighting texture (lightmaps on CD-ROM)\n6) Shader Info - Parameters for the shader\n\n"
           "Channels that need to be linked to the Shader Info child:\n1) Value - Bump scale (>0)\n"
           "2) Value Vector - Light position (for direction)";
}

HRESULT Dot3BumpEffect::TangentBasis(IDirect3DVertexBuffer8* vertices, IDirect3DIndexBuffer8* indices) {
    // Because bone data comes last, both layouts share every offset and differ only in stride. The
    // wrong branch would step through the buffer at the wrong distance and write tangents over
    // other fields.
    return IsSkinnedObject() ? BuildTangentsSkinned(vertices, indices) : BuildTangentsPlain(vertices, indices);
}

HRESULT Dot3BumpEffect::BuildTangentsPlain(IDirect3DVertexBuffer8* vertices, IDirect3DIndexBuffer8* indices) {
    static constexpr TangentLayout kLayout = {kPlainStride, kNormal, kUV, kS, kT, kSxT};
    return BuildTangentBasis(vertices, indices, kLayout);
}

HRESULT Dot3BumpEffect::BuildTangentsSkinned(IDirect3DVertexBuffer8* vertices, IDirect3DIndexBuffer8* indices) {
    static constexpr TangentLayout kLayout = {kSkinnedStride, kNormal, kUV, kS, kT, kSxT};
    return BuildTangentBasis(vertices, indices, kLayout);
}

bool Dot3BumpEffect::Init() {
    // Without its programs the effect has nothing to draw with.
    const char* text = LoadText(IsSkinnedObject() ? "dot3_directionalSkin.vxv" : "dot3_directional.vxv");
    if (!text || !CreateVS(0, text, nullptr)) return false;
    // LoadText keeps its text in one shared string, so the vertex program is created before the
    // pixel text is loaded over it.
    text = LoadText("ps_dot3.vxp");
    if (!text || !CreatePS(0, text)) return false;
    return CreateBuffers();
}

void Dot3BumpEffect::Render() {
    IDirect3DDevice8* device = Device();
    if (!device || !deviceChannel_) return;
    const bool skinned = IsSkinnedObject();
    const D3DXMATRIX world = deviceChannel_->GetWorldMatrix();
    const D3DXMATRIX camera = deviceChannel_->GetCameraMatrix();
    const D3DXMATRIX projection = deviceChannel_->GetProjectionMatrix();

    SetVSConstant(0, 0.0f, 0.0f, 0.0f, 0.0f);
    SetVSConstant(1, 1.0f, 1.0f, 1.0f, 1.0f);
    SetVSConstant(18, 0.5f, 0.5f, 0.5f, 0.5f);
    D3DXMATRIX inverse;
    D3DXMatrixIdentity(&inverse);
    D3DXMatrixInverse(&inverse, nullptr, &camera);
    // The fourth row of the inverted camera matrix is the camera's world position.
    SetVSConstant(8, inverse._41, inverse._42, inverse._43, 0.0f);
    // Bones carry a skinned mesh into world space.
    D3DXMATRIX clip = skinned ? camera * projection : world * camera * projection;
    // D3DX matrices multiply row vectors. Transposing puts each column into one register, so the
    // program gets a clip coordinate from one dot product per register.
    D3DXMatrixTranspose(&clip, &clip);
    SetVSConstants(2, clip);
    D3DXMATRIX transposedWorld;
    D3DXMatrixTranspose(&transposedWorld, &world);
    SetVSConstants(13, transposedWorld);
    // Skinned vertices are already in world space when this applies, so including the world matrix
    // would transform them twice.
    const D3DXMATRIX worldView = skinned ? camera : world * camera;
    D3DXMatrixIdentity(&inverse);
    D3DXMatrixInverse(&inverse, nullptr, &worldView);
    // Three rows fill c10 to c12. A fourth would overwrite the first row of the world matrix,
    // which was just written to c13.
    SetVSConstants(10, inverse, 3);

    SetVSConstant(7, 0.0f, 0.0f, 0.0f, ShaderInfoFloat(0, 0.25f));

    if (Kox_DX8_Texture* colour = SurfaceTexture(0)) colour->SetTexture(0);
    if (Kox_DX8_Texture* normals = SurfaceTexture(1)) normals->SetTexture(1);
    // Stage 2 only carries the first row of the texture matrix.
    device->SetTexture(2, nullptr);
    if (Kox_DX8_Texture* lightMap = SurfaceTexture(2)) lightMap->SetTexture(3);
    device->SetPixelShader(pixelShaders_[0]);
    device->SetVertexShader(vertexShaders_[0]);

    // Addressing is device state that outlives a draw, so all four stages are set on each Render
    // instead of relying on what the previous effect left.
    for (DWORD stage = 0; stage < 4; ++stage) {
        // The colour and normal maps tile; N . L and N . H stay within the light map.
        const DWORD mode = stage < 2 ? D3DTADDRESS_WRAP : D3DTADDRESS_CLAMP;
        deviceChannel_->SetTextureStageState(stage, D3DTSS_ADDRESSU, mode);
        deviceChannel_->SetTextureStageState(stage, D3DTSS_ADDRESSV, mode);
        if (stage >= 2) deviceChannel_->SetTextureStageState(stage, D3DTSS_ADDRESSW, mode);
        // The wrap states of the coordinate sets are consecutive, so adding the stage reaches each
        // one. Zero turns off cylindrical wrapping, which is separate from the tiling mode above.
        deviceChannel_->SetRenderState(D3DRS_WRAP0 + stage, 0);
    }

    D3DXVECTOR3 light(0.0f, 0.0f, -1.0f);
    ShaderInfoVector(0, &light);
    D3DXVECTOR4 direction(light.x, light.y, light.z, 0.0f);
    // With w at 0 the four-component length equals that of the direction alone: (3, 0, -4) becomes
    // (0.6, 0, -0.8, 0).
    D3DXVec4Normalize(&direction, &direction);
    SetVSConstant(6, direction.x, direction.y, direction.z, direction.w);

    // A plain mesh skips the bone upload. A skinned one whose matrices cannot be set is not drawn
    // at all, yet the pixel shader is still unbound below.
    if (!skinned || SetSkinMatrices()) DrawGeometry();
    device->SetPixelShader(0);
}
