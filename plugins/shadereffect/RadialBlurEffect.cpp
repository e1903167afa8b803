/*
 * Blurs the surface's texture by drawing it many times into an off-screen target with additive
 * blending, each pass at another zoom about a centre and with a lower weight, then passes the
 * result to DrawObject with the surface's first child. Init loads the programs, builds the
 * object's buffers and asks CreateTargets for the target and the quad. Render captures the device
 * state, fills the target and restores the state before the last draw. The target takes the
 * source's size, so Render calls CreateTargets again when targetSource_ reports a different
 * source.
 */
#include "RadialBlurEffect.h"

#include "FilterPasses.h"

#include <shadereffect/Kox_DX8_PixelShaderSurface.h>

#include <Zor_Channel.h>
#include <rendering/Kox_DX8_DirectGraphicsChannel.h>
#include <rendering/Kox_DX8_Texture.h>
#include <values/KoxValueTypes.h>
#include <values/Kox_FloatChannel.h>

#include <cmath>

namespace fp = filter_passes;

RadialBlurEffect::RadialBlurEffect()
    : target_(nullptr), targetSurface_(nullptr), quad_(nullptr), stateBlock_(0) {}

RadialBlurEffect::~RadialBlurEffect() {
    RadialBlurEffect::Invalidate();
    ReleaseAll();
}

const DWORD* RadialBlurEffect::GetDecl() { return fp::kQuadDeclaration; }
bool RadialBlurEffect::UsesPS() { return true; }

bool RadialBlurEffect::UsesComponent(int component) { return fp::UsesQuadComponent(component); }

const char* RadialBlurEffect::Description() {
    return "A radial blur effect on the source texture.\n\nThis channel needs the following "
           "channels linked:\n\n1) DX8 ObjectData - Object data to use\n2) DX8 Material - "
           "Material settings for texture\n3) DX8 Texture - Source texture to blur\n\nThe Shader "
           "Info channel can have the following channels linked:\n\n1) Value Vector - Blur "
           "Direction\n2) Value Vector - Effect Color\n3) Value - Passes to render (>0)\n4) Value "
           "- Alpha intensity (>0)\n5) Value - Pass offset (0-1)";
}

// Render converts the result to int and makes one draw per pass, so the upper limit bounds both:
// 300 gives 256, and so does infinity.
float RadialBlurEffect::ClampPasses(float passes) {
    if (!(passes > 0.0f)) return 0.0f;  // also NaN
    return passes < maxPasses ? passes : maxPasses;
}

bool RadialBlurEffect::Init() {
    if (!CreateVS(0, LoadText("RADIALBLUR.TXT"), nullptr)) return false;
    if (!CreatePS(0, LoadText("RADIALPIXEL.TXT"))) return false;
    if (!CreateBuffers()) return false;
    // Missing targets do not fail Init: Render skips the passes without them and calls
    // CreateTargets again once the source differs.
    if (CreateTargets() != S_OK) ReportError("Error Initializing Texture Shader");
    return true;
}

void RadialBlurEffect::ReleaseTargets() {
    ReleaseInterface(quad_);
    ReleaseInterface(targetSurface_);
    ReleaseInterface(target_);
}

void RadialBlurEffect::Invalidate() {
    ShaderEffect::Invalidate();
    ReleaseTargets();
    fp::DeleteState(Device(), &stateBlock_);
    targetSource_.Forget();
}

HRESULT RadialBlurEffect::CreateTargets() {
    ReleaseTargets();
    IDirect3DDevice8* device = Device();
    const fp::Source source = fp::FindSource(surface_);
    // Noted even when the checks below fail, so that Render compares later sources with this one.
    targetSource_.Note(source);
    if (!device || !source.channel) return E_FAIL;
    if (!source.texture) {
        ReportError("Texture was not found, select texture and re-create effect");
        return E_FAIL;
    }
    const char* failure = nullptr;
    HRESULT hr = fp::CreateTarget(device, source.desc.Width, source.desc.Height, &target_,
                                  &targetSurface_, &failure);
    if (hr == S_OK) hr = fp::CreateQuad(device, &quad_, &failure);
    if (hr != S_OK) {
        ReportError(failure);
        ReleaseTargets();
    }
    return hr;
}

HRESULT RadialBlurEffect::RestoreStates() { return fp::ApplyState(Device(), stateBlock_); }

void RadialBlurEffect::Render() {
    IDirect3DDevice8* device = Device();
    if (!device || !deviceChannel_) return;

    // Value k: the k-th float child, whatever its base type.
    Zor_Channel* info = ShaderInfo();
    auto value = [info](int k, float fallback) {
        Zor_Channel* c = info ? info->GetChildFromLinkGuid(KOX_FLOAT_CHANNEL_GUID, k) : nullptr;
        return c ? static_cast<Kox_FloatChannel*>(c)->GetFloat() : fallback;
    };
    const float passes = ClampPasses(value(0, 64.0f));
    const float alpha = value(1, 0.125f);
    const float step = value(2, 0.0075f);
    D3DXVECTOR3 centre(0.5f, 0.5f, 0.0f), colour(1.0f, 1.0f, 1.0f);
    ShaderInfoVector(0, &centre);
    ShaderInfoVector(1, &colour);

    fp::CaptureState(device, &stateBlock_);
    // SetRenderTarget resets the device's viewport, so the one for the final draw is read before
    // the passes.
    const D3DVIEWPORT8 viewport = deviceChannel_->GetViewPort();

    const fp::Source source = fp::FindSource(surface_);
    IDirect3DTexture8* sourceTexture = source.texture;
    if (targetSource_.Differs(source)) CreateTargets();

    SetVSConstants(0, fp::QuadTransform());
    device->SetVertexShader(vertexShaders_[0]);
    device->SetPixelShader(pixelShaders_[0]);
    device->SetStreamSource(0, quad_, fp::kQuadStride);
    fp::SetPassStageStates(device);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    // ONE and ONE add each pass to what the target already holds, which is why it is cleared to
    // black first.
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    device->SetRenderState(D3DRS_ZENABLE, FALSE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);

    if (sourceTexture && target_ && targetSurface_ && quad_) {
        fp::SavedTargets saved;
        saved.Take(device);
        device->SetRenderTarget(targetSurface_, nullptr);
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        device->SetTexture(0, sourceTexture);
        const int count = int(passes);
        // With 64 passes the weight falls from 1 to 1/64 and the zoom factor from 1 to 1 - 63 *
        // 0.0075 = 0.5275. With 2.5 passes two are drawn, weighted 1 and 0.6. Below 1 the loop
        // does not run, so passes = 0 is not divided by and the target stays black.
        for (int i = 0; i < count; ++i) {
            // The weight uses the pass count before truncation.
            const float weight = (passes - float(i)) / passes;
            const float pixel[4] = {weight * colour.x, weight * colour.y, weight * colour.z,
                                    weight * alpha};
            device->SetPixelShaderConstant(0, pixel, 1);
            SetVSConstant(4, 1.0f - float(i) * step, centre.x, centre.y, 2.0f);
            device->DrawPrimitive(D3DPT_TRIANGLEFAN, 0, 2);
        }
        // target_ must stop being the render target before it is handed to DrawObject below.
        saved.Restore(device);
    }
    device->SetPixelShader(0);
    // The states go back first so that the object is not drawn with the additive blend and
    // disabled depth test of the passes.
    RestoreStates();

    if (fp::DrawObject(device, deviceChannel_, SurfaceChild(0), target_, viewport))
        device->SetTexture(0, nullptr);
}
