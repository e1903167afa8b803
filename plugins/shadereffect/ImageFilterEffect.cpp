/*
 * Filters a texture by drawing a quad into three render targets of the source's size, then shows
 * the last target on the surface's mesh. The mode picks the pixel programs and how the passes are
 * fed: blur and sharpen hand each result to the next pass, while edge detection changes program
 * between passes. Init builds the programs and tries to make the targets; Render makes them again
 * when the source changes. Render brackets the passes with a captured state block and saved render
 * targets, and Invalidate drops all device resources so that they can be rebuilt.
 */
#include "ImageFilterEffect.h"

#include "FilterPasses.h"

#include <shadereffect/Kox_DX8_PixelShaderSurface.h>

#include <Zor_Channel.h>
#include <rendering/Kox_DX8_DirectGraphicsChannel.h>
#include <rendering/Kox_DX8_Texture.h>
#include <values/KoxValueTypes.h>
#include <values/Kox_FloatChannel.h>

#include <cmath>

namespace fp = filter_passes;

namespace {

const char* const kDescriptions[3] = {
    "Blur Pixel Shader\n\nThis channel is able to blur the texture that is linked:\n\nIt needs the "
    "following children:\n1) DX8 ObjectData - Object data to use\n2) DX8 Material - Material "
    "settings for texture\n3) DX8 Texture - Source texture\n4) Shader Info - Parameters for the "
    "shader\n\nThe Surface Info channel needs the following channels linked:\n\n1) Value - "
    "Blurryness (0 - 4)",
    "This shader will sharpen the source texture.\n\nThis channel needs the following channels "
    "linked:\n\n1) DX8 ObjectData - Object data to use\n2) DX8 Material - Material settings for "
    "texture\n3) DX8 Texture - Texture to sharpen\n\nThe Shader Info channel is not used",
    "This shader uses a convolution filter to achieve a edge detect effect.\n\nThis channel needs "
    "the following channels linked:\n\n1) DX8 ObjectData - Object data to use\n2) DX8 Material - "
    "Material settings for texture\n3) DX8 Texture - Source texture to blur\n\nThe Shader Info "
    "channel is not used",
};

const char* const kFirstPixelProgram[3] = {"BlurBlit.vxp", "SharpenBlit.vxp", "LuminanceBlit.vxp"};

}  // namespace

// The arrays are value-initialised to null, which ReleaseTargets and TargetsReady depend on before
// any target exists. The mode is stored as given, so code that indexes a table with it checks the
// range first.
ImageFilterEffect::ImageFilterEffect(int mode)
    : targets_(), targetSurfaces_(), quad_(nullptr), stateBlock_(0), mode_(mode) {}

ImageFilterEffect::~ImageFilterEffect() {
    // The targets, quad and state block belong to this class, so they are released here before the
    // base's resources.
    ImageFilterEffect::Invalidate();
    ReleaseAll();
}

const DWORD* ImageFilterEffect::GetDecl() { return fp::kQuadDeclaration; }
bool ImageFilterEffect::UsesPS() { return true; }

bool ImageFilterEffect::UsesComponent(int component) { return fp::UsesQuadComponent(component); }

const char* ImageFilterEffect::Description() {
    return mode_ >= 0 && mode_ < 3 ? kDescriptions[mode_] : nullptr;
}

bool ImageFilterEffect::Init() {
    if (const char* text = LoadText("FilterBlit.vxv")) {
        if (!CreateVS(0, text, nullptr)) return false;
    }
    if (mode_ >= 0 && mode_ < 3) {
        if (const char* text = LoadText(kFirstPixelProgram[mode_])) {
            if (!CreatePS(0, text)) return false;
        }
    }
    if (mode_ == EdgeDetect) {
        if (!CreatePS(1, LoadText("LuminanceDiagEdgeBlit.vxp"))) return false;
        if (!CreatePS(2, LoadText("LuminanceSensitiveDiagEdgeBlit.vxp"))) return false;
    }
    if (!CreateBuffers()) return false;

    IDirect3DDevice8* device = Device();
    if (!device) return false;
    fp::SavedTargets saved;
    saved.Take(device);
    // A failure is reported but does not fail Init: the source may have no texture yet, and Render
    // calls CreateTargets again once a different one appears.
    if (CreateTargets() != S_OK) ReportError("Error Initializing Texture Shader");
    if (FAILED(saved.Restore(device))) ReportError("SetRenderTarget failed");
    return true;
}

void ImageFilterEffect::ReleaseTargets() {
    ReleaseInterface(quad_);
    for (int i = 0; i < targetCount; ++i) {
        ReleaseInterface(targetSurfaces_[i]);
        ReleaseInterface(targets_[i]);
    }
}

bool ImageFilterEffect::TargetsReady() const {
    // All or nothing: one missing target, surface or quad keeps Render from running any pass.
    for (int i = 0; i < targetCount; ++i)
        if (!targets_[i] || !targetSurfaces_[i]) return false;
    return quad_ != nullptr;
}

void ImageFilterEffect::Invalidate() {
    ShaderEffect::Invalidate();
    ReleaseTargets();
    fp::DeleteState(Device(), &stateBlock_);
    // Forgetting the source makes the next Render see it as changed, so the targets released above
    // are made again even for the same texture.
    targetSource_.Forget();
}

HRESULT ImageFilterEffect::CreateTargets() {
    ReleaseTargets();
    IDirect3DDevice8* device = Device();
    if (!device) return E_FAIL;
    const fp::Source source = fp::FindSource(surface_);
    const D3DSURFACE_DESC& desc = source.desc;
    // Noted before anything is created, so that a failure below is remembered as well.
    targetSource_.Note(source);
    const char* failure = "Error creating render target";  // also for a missing source
    for (int i = 0; i < targetCount; ++i) {
        // A missing source has size 0 by 0 and stops here, before the device is asked for an empty
        // texture. If a later target fails, ReleaseTargets also drops those already made.
        if (desc.Width == 0 || desc.Height == 0 ||
            fp::CreateTarget(device, desc.Width, desc.Height, &targets_[i], &targetSurfaces_[i],
                             &failure) != S_OK) {
            ReportError(failure);
            ReleaseTargets();
            return E_FAIL;
        }
    }
    const HRESULT hr = fp::CreateQuad(device, &quad_, &failure);
    if (hr != S_OK) {
        ReportError(failure);
        ReleaseTargets();
    }
    return hr;
}

// Offsets are in texture coordinates, so they depend on the source size: at 256 by 128, du is
// 0.0039 and dv 0.0078, and set 1 moves stage 0 by (-0.00195, -0.0039). Set 0 moves nothing, sets
// 1 and 4 are squares of half and two thirds of a texel, and set 3 keeps stage 0 centred with the
// others a texel away at 0, 120 and 240 degrees. A size of zero or less uploads nothing.
void ImageFilterEffect::SetTexelOffsets(int width, int height) {
    if (width <= 0 || height <= 0) return;
    const float du = 1.0f / float(width), dv = 1.0f / float(height);
    const float twoThirds = 0.6666667f;
    const double a1 = 2.094395160675049, a2 = 4.188790321350098;
    // sets[k][s]: the offset texture stage s adds in set k.
    const float sets[5][4][2] = {
        {{0, 0}, {0, 0}, {0, 0}, {0, 0}},
        {{-du / 2, -dv / 2}, {-du / 2, dv / 2}, {du / 2, dv / 2}, {du / 2, -dv / 2}},
        {{0.001f - du / 2, 0.001f - dv / 2},
         {0.001f - du / 2, 1.5f * dv - 0.001f},
         {1.5f * du - 0.001f, 1.5f * dv - 0.001f},
         {1.5f * du - 0.001f, 0.001f - dv / 2}},
        {{0, 0},
         {float(du * std::sin(0.0)), float(-dv * std::cos(0.0))},
         {float(du * std::sin(a1)), float(-dv * std::cos(a1))},
         {float(du * std::sin(a2)), float(-dv * std::cos(a2))}},
        {{-twoThirds * du, -twoThirds * dv},
         {-twoThirds * du, twoThirds * dv},
         {twoThirds * du, twoThirds * dv},
         {twoThirds * du, -twoThirds * dv}},
    };
    float registers[20][4] = {};
    // The table is turned round so that a stage's five sets lie together: stage 2, set 3 becomes
    // entry 13, which is register c21.
    for (int s = 0; s < 4; ++s) {
        for (int k = 0; k < 5; ++k) {
            registers[5 * s + k][0] = sets[k][s][0];
            registers[5 * s + k][1] = sets[k][s][1];
        }
    }
    if (IDirect3DDevice8* device = Device()) device->SetVertexShaderConstant(8, registers, 20);
}

HRESULT ImageFilterEffect::RestoreStates() { return fp::ApplyState(Device(), stateBlock_); }

void ImageFilterEffect::Render() {
    IDirect3DDevice8* device = Device();
    if (!device || !deviceChannel_) return;
    // Comes before any state change, since RestoreStates can only bring back what was captured
    // here. The viewport is copied now because switching targets resets it.
    fp::CaptureState(device, &stateBlock_);
    const D3DVIEWPORT8 viewport = deviceChannel_->GetViewPort();

    const fp::Source source = fp::FindSource(surface_);
    IDirect3DTexture8* sourceTexture = source.texture;
    // Targets follow the source: made again when it appears or changes size.
    if (targetSource_.Differs(source)) CreateTargets();

    SetVSConstants(0, fp::QuadTransform());
    if (sourceTexture) {
        SetTexelOffsets(int(source.desc.Width), int(source.desc.Height));
        source.channel->SetTexture(0);
    }
    fp::SetPassStageStates(device);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    device->SetRenderState(D3DRS_ZENABLE, FALSE);

    float offsetSet = 1.0f;
    // Only blur reads its set from Shader Info, and a missing child or one of another type leaves
    // 4. The other modes stay at set 1, the half-texel square.
    if (mode_ == Blur) {
        offsetSet = 4.0f;
        Zor_Channel* info = ShaderInfo();
        Zor_Channel* value = info ? info->GetChild(0) : nullptr;
        if (value && value->GetChannelType().baseType == KOX_FLOAT_CHANNEL_GUID)
            offsetSet = static_cast<Kox_FloatChannel*>(value)->GetFloat();
    }
    SetVSConstant(4, offsetSet, 0.0f, 0.0f, 0.0f);
    // The quad is wound counter-clockwise, which Direct3D's default culling would discard.
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetPixelShader(pixelShaders_[0]);
    device->SetVertexShader(vertexShaders_[0]);
    device->SetStreamSource(0, quad_, fp::kQuadStride);

    // Without targets SetRenderTarget would keep the current one and the passes would paint
    // over the scene.
    if (sourceTexture && TargetsReady()) {
        // State blocks do not cover render targets, so these are saved and restored separately.
        fp::SavedTargets saved;
        saved.Take(device);
        for (int p = 0; p < targetCount; ++p) {
            device->SetRenderTarget(targetSurfaces_[p], nullptr);
            // Only colour is cleared because no depth surface is attached during the passes.
            device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFF0000, 1.0f, 0);
            if (mode_ == EdgeDetect) {
                if (p == 0) {
                    for (DWORD s = 0; s < 4; ++s) device->SetTexture(s, sourceTexture);
                } else {
                    device->SetPixelShader(pixelShaders_[p == 1 ? 2 : 1]);
                }
            } else {
                // Pass 0 reads the source, pass 1 target 0 and pass 2 target 1, so a pass never
                // samples the texture it draws into and the result ends in target 2.
                IDirect3DTexture8* input = p == 0 ? sourceTexture : targets_[p - 1];
                for (DWORD s = 0; s < 4; ++s) device->SetTexture(s, input);
            }
            device->DrawPrimitive(D3DPT_TRIANGLEFAN, 0, 2);
        }
        saved.Restore(device);
    }
    RestoreStates();
    // The mesh is drawn through the fixed-function stages, which a bound pixel program would
    // replace.
    device->SetPixelShader(0);

    fp::DrawObject(device, deviceChannel_, SurfaceChild(0), targets_[2], viewport);
}
