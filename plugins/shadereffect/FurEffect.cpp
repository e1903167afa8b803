/*
 * Draws a mesh once as an opaque base and then repeatedly as blended shells, changing only the
 * constants c15 and c16 between draws. Init picks the plain or the skinned vertex program, and
 * Render asks the same question again to decide whether bone matrices are needed. The shells share
 * one vertex program and one set of buffers, so the cost of a frame grows with the shell count.
 * Render switches lighting off while it draws and on again at both of its later exits.
 */
#include "FurEffect.h"

#include <rendering/Kox_DX8_DirectGraphicsChannel.h>

namespace {

const DWORD kDeclaration[] = {
    D3DVSD_STREAM(0),
    D3DVSD_REG(0, D3DVSDT_FLOAT3),  // position
    D3DVSD_REG(1, D3DVSDT_FLOAT3),  // normal
    D3DVSD_REG(2, D3DVSDT_FLOAT2),  // texture coordinates
    D3DVSD_END(),
};

// Entries follow the order in the buffer, not the register numbers: the texture coordinates lie
// before the weights but load into v4, as v2 and v3 take the bone data. A vertex is 12 + 12 + 8 +
// 16 + 16 = 64 bytes.
const DWORD kSkinDeclaration[] = {
    D3DVSD_STREAM(0),
    D3DVSD_REG(0, D3DVSDT_FLOAT3),  // position
    D3DVSD_REG(1, D3DVSDT_FLOAT3),  // normal
    D3DVSD_REG(4, D3DVSDT_FLOAT2),  // texture coordinates
    D3DVSD_REG(2, D3DVSDT_FLOAT4),  // bone weights
    D3DVSD_REG(3, D3DVSDT_FLOAT4),  // bone registers
    D3DVSD_END(),
};

constexpr int kMaxShells = 20;

// The shell count a stored value asks for, truncated. The label says 0..20: a larger value would
// stall the frame with a draw per shell, and one beyond the int range has no conversion.
int ShellCount(float value) {
    // Written as a negation so that NaN, which fails every comparison, also gives 0 and never
    // reaches the cast. A value of 7.9 gives 7, and 0.5 gives 0.
    if (!(value > 0.0f)) return 0;
    if (value >= (float)kMaxShells) return kMaxShells;
    return (int)value;
}

}  // namespace

FurEffect::FurEffect() = default;

FurEffect::~FurEffect() { ReleaseAll(); }

const DWORD* FurEffect::GetDecl() { return kDeclaration; }
const DWORD* FurEffect::GetSkinDecl() { return kSkinDeclaration; }
bool FurEffect::SupportsSkinning() { return true; }

bool FurEffect::UsesComponent(int component) {
    return component == ComponentPosition || component == ComponentNormal || component == ComponentUV;
}

const char* FurEffect::Description() {
    return "Children that need to be linked to this channel:\n1) DX8 ObjectData - Object data to use\n"
           "2) DX8 Texture - Used as fur needs alpha channel\n3) Shader Info - Parameters for the shader\n\n"
           "Channels that need to be linked to the Shader Info child:\n1) Value - Fur Levels (0..20)\n"
           "2) Value - Fur Length (0..1)\n3) Value - Draw original surface (1 = yes)\n"
           "4) Value Vector - Light direction\n5) Value Vector - Hair direction";
}

bool FurEffect::Init() {
    // Without its program the effect has nothing to draw with.
    const char* text = LoadText(IsSkinnedObject() ? "FUREFFECTSKIN.TXT" : "FUREFFECT.TXT");
    if (!text || !CreateVS(0, text, nullptr)) return false;
    return CreateBuffers();
}

void FurEffect::Render() {
    IDirect3DDevice8* device = Device();
    if (!device || !surface_ || !deviceChannel_) return;
    const bool skinned = IsSkinnedObject();
    D3DXVECTOR3 light(0.0f, 0.0f, -1.0f);
    ShaderInfoVector(0, &light);
    UploadStandardBlock(D3DXVECTOR4(light.x, light.y, light.z, 0.0f), skinned);
    // Zero offset and zero hair shift for the base layer; the shell loop overwrites both
    // registers.
    SetVSConstant(15, 0.0f, 0.0f, 0.0f, 0.0f);
    SetVSConstant(16, 0.0f, 0.0f, 0.0f, 0.0f);
    deviceChannel_->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    deviceChannel_->SetRenderState(D3DRS_LIGHTING, FALSE);
    // Lighting is already off here, so this exit has to turn it back on as the normal one does.
    if (skinned && !SetSkinMatrices()) {
        deviceChannel_->SetRenderState(D3DRS_LIGHTING, TRUE);
        return;
    }
    const float baseLayer = ShaderInfoFloat(2, 1.0f);
    D3DXVECTOR3 hair(0.0f, 0.0f, 0.0f);
    ShaderInfoVector(1, &hair);
    device->SetVertexShader(vertexShaders_[0]);
    if (baseLayer >= 1.0f) DrawGeometry();

    const int shells = ShellCount(ShaderInfoFloat(0, 8.0f));
    const float spacing = ShaderInfoFloat(1, 0.005f);
    deviceChannel_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    deviceChannel_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    deviceChannel_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    if (shells > 0) {
        const float step = 0.8f / (float)shells;
        for (int s = 1; s <= shells; ++s) {
            // With 8 shells and spacing 0.005, step is 0.1: c15.x runs from 0.005 to 0.04 while
            // c15.y falls from 0.9 to 0.2. The hair shift below grows from 0 at the first shell to
            // 7/8 of the hair vector at the last, so the shells lean more the further out they
            // are.
            SetVSConstant(15, (float)s * spacing, 0.9f - (float)(s - 1) * step, 0.0f, 0.0f);
            const float shift = (float)(s - 1) / (float)shells;
            SetVSConstant(16, shift * hair.x, shift * hair.y, shift * hair.z, 0.0f);
            DrawGeometry();
        }
    }
    deviceChannel_->SetRenderState(D3DRS_LIGHTING, TRUE);
}
