/*
 * Draws the water mesh with a reflection bumped by a normal map that a WaterSimulation paints on
 * the graphics device. Init creates the drawing programs, then lets the simulation add its own to
 * the same effect, then builds the buffers. Each Render first ticks the simulation, which changes
 * the render target and many device states, so states, viewport, constants and textures are set
 * only after it. Surface and device channel are passed on to the simulation, which keeps its own
 * pointers to them.
 */
#include "WaterEffect.h"

#include "ReflectionCommon.h"
#include "WaterSimulation.h"

#include <shadereffect/Kox_DX8_PixelShaderSurface.h>

#include <rendering/Kox_DX8_DirectGraphicsChannel.h>
#include <rendering/Kox_DX8_Texture.h>
#include <values/Kox_DX8_MaterialChannel.h>

namespace {

constexpr int kMaterialOpacity = 11;

}  // namespace

// The effect owns the simulation for its whole life; GetSimulation lends the pointer without
// giving it up.
WaterEffect::WaterEffect() : simulation_(new WaterSimulation()), initialised_(false) {}

WaterEffect::~WaterEffect() {
    delete simulation_;
    simulation_ = nullptr;
    ReleaseAll();
}

const DWORD* WaterEffect::GetDecl() { return reflection::kBasisDeclaration; }
bool WaterEffect::UsesPS() { return true; }
bool WaterEffect::UsesComponent(int component) { return reflection::UsesBasisComponent(component); }

const char* WaterEffect::Description() {
    return "The shader channel itself needs the following channel linked:\n\n"
           "1) DX8 ObjectData - Object data to use\n2) DX8 Material - Material to use\n"
           "3) DX8 Texture - Alpha channel will set where the water will wave (black = wave)\n"
           "4) DX8 Texture - Shape that will hit the water\n5) DX8 CubeTexture - Reflection of water\n\n"
           "The Shader Info channel needs the following channels linked:\n\n"
           "1) Value - Water speed (0 - 1)\n2) Value - Wave speed (0 - 4)\n3) Value - Wave fall off (0 - 1)\n"
           "4) Value - Bounce Factor (>0)\n5) Value - Splash Factor (>0)\n"
           "6..x) DX8 ParticleObject - Particles generate waves\n\n"
           "You are able to link multiple particle object channels to shader info channel. When a "
           "particle hits the water it will generate a wave.";
}

// engine_ is read after the base call, so the simulation gets the value that holds once the
// surface is set. This has to come before Init, because the simulation's Init fails without an
// effect and needs the engine to create its clock.
void WaterEffect::SetSurface(Kox_DX8_PixelShaderSurface* surface) {
    ShaderEffect::SetSurface(surface);
    simulation_->SetEngine(engine_);
    simulation_->SetEffect(this);
    simulation_->SetSurface(surface);
}

void WaterEffect::SetDevice(Kox_DX8_DirectGraphicsChannel* device) {
    ShaderEffect::SetDevice(device);
    simulation_->SetDevice(device);
}

// The simulation's render targets and quad buffer live in the default pool, which must be emptied
// before a Direct3D 8 device can be reset. Render then does nothing until Init succeeds again.
void WaterEffect::Invalidate() {
    ShaderEffect::Invalidate();
    simulation_->ReleaseDeviceObjects();
    initialised_ = false;
}

bool WaterEffect::Init() {
    // Old programs go first. Slot 0 takes the programs that draw the water; the simulation's Init
    // below fills vertex slot 1 and pixel slots 1 to 6 of this same effect, so deleting programs
    // after it would take those away.
    DeletePrograms();
    if (const char* text = LoadText("BLINREFLECT2.TXT")) {
        if (!CreateVS(0, text, nullptr)) return false;
    }
    if (const char* text = LoadText("BUMPPIXEL.TXT")) {
        if (!CreatePS(0, text)) return false;
    }
    // Any non-zero result is a failure, which includes a first texture that is linked but not
    // built yet; a later Init can then succeed.
    if (simulation_->Init() != 0) {
        ReportError("Failed to init water class");
        return false;
    }
    if (!CreateBuffers()) return false;
    initialised_ = true;
    return true;
}

void WaterEffect::Render() {
    IDirect3DDevice8* device = Device();
    if (!initialised_ || !device || !deviceChannel_) return;
    // Setting a render target resets the viewport to the whole of that target, so the one in force
    // before the simulation's passes is kept and put back after them.
    const D3DVIEWPORT8 viewport = deviceChannel_->GetViewPort();
    simulation_->Tick();
    SetRenderStates();
    deviceChannel_->SetViewPort(viewport);

    const D3DXMATRIX world = deviceChannel_->GetWorldMatrix();
    const D3DXMATRIX camera = deviceChannel_->GetCameraMatrix();
    const D3DXMATRIX projection = deviceChannel_->GetProjectionMatrix();
    SetVSConstant(0, 0.0f, 0.0f, 0.0f, 0.0f);
    SetVSConstant(1, 1.0f, 1.0f, 1.0f, 1.0f);
    const D3DXVECTOR3 eye = reflection::ViewDirection(camera);
    SetVSConstant(6, eye.x, eye.y, eye.z, 0.0f);
    // Registers 2 to 5 take the combined matrix, transposed so that each register holds what one
    // dot product needs. The simulation uses the same registers for its quad, so they have to be
    // written after Tick.
    SetVSConstants(2, reflection::Transposed(world * camera * projection));
    const D3DXMATRIX worldT = reflection::Transposed(world);
    // Three rows are enough, as the fourth of a transposed affine world matrix is just 0, 0, 0, 1.
    SetVSConstants(32, worldT, 3);
    SetVSConstants(37, worldT, 3);

    // Tick leaves height textures bound to the stages, hence the normal map goes in here and
    // stages 1 and 2 are emptied.
    device->SetTexture(0, simulation_->GetNormalMap());
    device->SetTexture(1, nullptr);
    device->SetTexture(2, nullptr);
    if (Kox_DX8_Texture* environment = SurfaceTexture(2)) environment->SetTexture(3);

    SetVSConstant(7, 0.0f, 0.0f, 0.0f, reflection::BumpScale(ShaderInfo()));

    // Only a material has an opacity; any other channel at position 1 leaves the water opaque.
    float opacity = 1.0f;
    if (auto* material = kox::ChannelCast<Kox_DX8_MaterialChannel>(SurfaceChild(1)))
        opacity = material->GetMaterialValue(kMaterialOpacity);
    // Opacity travels in the fourth component. It shows through blending only if the surface is
    // transparent, since SetRenderStates turns blending off otherwise.
    const float pixel[4] = {0.5f, 0.5f, 0.5f, opacity};
    device->SetPixelShaderConstant(7, pixel, 1);

    device->SetPixelShader(pixelShaders_[0]);
    device->SetVertexShader(vertexShaders_[0]);
    SetVSConstant(51, 0.0f, 1.0f, 0.0f, 0.0f);
    DrawGeometry();
    // Without this, later fixed-function drawing would still run through the water's pixel
    // program.
    device->SetPixelShader(0);
}

// Undoes what the simulation's passes need but a mesh can't use: depth test and depth writes come
// back on, culling returns, and stage 1 is enabled again. Without a surface, blending is off and
// the blend factors stay as they were.
void WaterEffect::SetRenderStates() {
    Kox_DX8_DirectGraphicsChannel* dc = deviceChannel_;
    if (!dc || !Device()) return;
    for (DWORD s = 0; s < 4; ++s) {
        dc->SetTextureStageState(s, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
        dc->SetTextureStageState(s, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
        dc->SetTextureStageState(s, D3DTSS_MIPFILTER, D3DTEXF_POINT);
    }
    dc->SetRenderState(D3DRS_ZENABLE, TRUE);
    dc->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    dc->SetRenderState(D3DRS_LIGHTING, TRUE);
    dc->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    dc->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
    dc->SetRenderState(D3DRS_FOGENABLE, FALSE);
    dc->SetRenderState(D3DRS_DITHERENABLE, FALSE);
    dc->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    dc->SetRenderState(D3DRS_ALPHABLENDENABLE, surface_ && surface_->GetTransparentSurface() ? TRUE : FALSE);
    if (surface_) {
        dc->SetRenderState(D3DRS_SRCBLEND, (DWORD)surface_->GetSourceBlend());
        dc->SetRenderState(D3DRS_DESTBLEND, (DWORD)surface_->GetDestBlend());
    }
    dc->SetRenderState(D3DRS_SPECULARENABLE, FALSE);
    dc->SetRenderState(D3DRS_STENCILENABLE, FALSE);
    dc->SetRenderState(D3DRS_LIGHTING, TRUE);
    dc->SetRenderState(D3DRS_COLORVERTEX, TRUE);
    dc->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
    dc->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
}
