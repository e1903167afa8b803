/*
 * Runs a water height field on the graphics device: heights, velocities and forces are textures,
 * and each pass draws a full-target quad that computes one from others. Tick waits for enough
 * elapsed time steps, sets up the shared quad state and calls DoSingleTimeStep, which runs force,
 * velocity, drops, height, smoothing, mask and normal map in that order. The index members say
 * which texture plays which role and change from step to step, because a pass can't read the
 * texture it paints. Init must succeed first, and the programs live in slots of the linked effect.
 * The back buffer is the target again when a step ends.
 */
#include "WaterSimulation.h"

#include "ReflectionCommon.h"
#include "ReleaseInterface.h"

#include <shadereffect/Kox_DX8_PixelShaderSurface.h>
#include <shadereffect/ShaderEffect.h>

#include <EngineInterface.h>
#include <Zor_Channel.h>
#include <animation/Kox_DX8_ParticleObject.h>
#include <rendering/Kox_DX8_DirectGraphicsChannel.h>
#include <rendering/Kox_DX8_ObjectDataChannel.h>
#include <rendering/Kox_DX8_Texture.h>
#include <values/KoxValueTypes.h>
#include <values/Kox_FloatChannel.h>
#include <values/Kox_TimeStepChannel.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

// The full-target quad: stream 0, position and texture coordinates.
const DWORD kQuadDeclaration[] = {
    D3DVSD_STREAM(0),
    D3DVSD_REG(0, D3DVSDT_FLOAT3),
    D3DVSD_REG(1, D3DVSDT_FLOAT2),
    D3DVSD_END(),
};

// Has to match kQuadDeclaration, three floats and then two; its size is also the stride given to
// the stream.
struct QuadVertex {
    float x, y, z, u, v;
};
static_assert(sizeof(QuadVertex) == 20);

// The corners run round the edge, as a triangle fan needs: 0, 1, 2 and 0, 2, 3 make the two
// halves. v runs against y, so the top edge, y = 1, reads the first row of a texture.
const QuadVertex kQuad[4] = {
    {-1.0f, -1.0f, 0.0f, 0.0f, 1.0f},
    {1.0f, -1.0f, 0.0f, 1.0f, 1.0f},
    {1.0f, 1.0f, 0.0f, 1.0f, 0.0f},
    {-1.0f, 1.0f, 0.0f, 0.0f, 0.0f},
};

// Pixel programs by slot; vertex program 1 is TEXCOORDOFFSET.TXT.
const char* const kPixelPrograms[] = {
    "EQUALWEIGHTCOMBINE_POSTMULT2.VXP",  // 1 smoothing
    "NEIGHBORFORCECALC2.VXP",            // 2 first partial force
    "VXFORCECALC22.VXP",                 // 3 total force
    "APPLYFORCESHADER2.VXP",             // 4 velocity
    "APPLYVELOCITYSHADER2.VXP",          // 5 height
    "NORMALMAPCREATE2_SCALE2.VXP",       // 6 normal map
};

// Slot n is filled from kPixelPrograms[n - 1], so the two lists must change together: entry 3,
// APPLYFORCESHADER2.VXP, becomes slot 4, the velocity program. Slot 0 is left to the effect's own
// drawing.
constexpr int kSmoothProgram = 1, kForceProgram = 2, kTotalForceProgram = 3, kVelocityProgram = 4,
              kHeightProgram = 5, kNormalMapProgram = 6;
constexpr int kQuadProgram = 1;
constexpr D3DCOLOR kZero = 0xFF808080;  // 0.5 in every channel: no velocity

// Offset set k of stage s lives in vertex constant 8 + 5s + k.
constexpr DWORD OffsetRegister(int stage, int set) { return DWORD(8 + 5 * stage + set); }

// Scaling x view from (0, 0, -5) towards `at` x an orthographic lens of the given extent.
D3DXMATRIX QuadTransform(float scale, const D3DXVECTOR3& at, float extent) {
    // The quad reaches from -scale to scale and the lens shows extent / 2 to each side. Scale 2
    // with extent 4 therefore fills the target exactly, as does scale 1 with extent 2. The eye
    // stands 5 units away, inside the depth range of 0.2 to 20.
    D3DXMATRIX scaling, view, projection;
    D3DXMatrixScaling(&scaling, scale, scale, 1.0f);
    const D3DXVECTOR3 eye(0.0f, 0.0f, -5.0f), up(0.0f, 1.0f, 0.0f);
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    D3DXMatrixOrthoLH(&projection, extent, extent, 0.2f, 20.0f);
    return reflection::Transposed(scaling * view * projection);
}

// A null channel is of no type, so callers can pass the result of a lookup straight in.
bool IsType(Zor_Channel* channel, const GUID& type) { return channel && channel->GetChannelType().type == type; }

D3DXVECTOR3 Cross(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
    D3DXVECTOR3 c;
    D3DXVec3Cross(&c, &a, &b);
    return c;
}

}  // namespace

// Both normalMapIndex_ and forceIndex_ start at 3: the two share a texture, as the partial force
// is used up before the normal map is painted.
WaterSimulation::WaterSimulation()
    : engine_(nullptr),
      surface_(nullptr),
      effect_(nullptr),
      deviceChannel_(nullptr),
      backBuffer_(nullptr),
      depthBuffer_(nullptr),
      textures_(),
      surfaces_(),
      quadBuffer_(nullptr),
      perTexelWidth_(0.0f),
      perTexelHeight_(0.0f),
      blurDistance_(0.5f),
      phase_(0),
      sourceTexture_(nullptr),
      heightIndex_(0),
      otherHeightIndex_(4),
      normalMapIndex_(3),
      oldVelocityIndex_(1),
      newVelocityIndex_(2),
      forceIndex_(3),
      totalForceIndex_(5),
      equilibriumFactor_(0.5f),
      normalScale_(0.8f),
      forceFactor_(0.25f),
      velocityFactor_(0.5f),
      bounceFactor_(0.99f),
      splashFactor_(1.0f),
      stepAccumulator_(0),
      timeStep_(nullptr),
      initialised_(false),
      timeStepReported_(false),
      targetsReported_(false) {
    D3DXMatrixIdentity(&quadTransform_);
}

// Only the clock channel and the device objects belong to the simulation. Surface, effect, engine
// and device channel are borrowed and not released.
WaterSimulation::~WaterSimulation() {
    WaterSimulation::ReleaseAll();
    delete timeStep_;
    timeStep_ = nullptr;
}

// ---------------------------------------------------------------- lifetime and links

void WaterSimulation::ReleaseTargets() {
    for (int i = 0; i < textureCount; ++i) {
        ReleaseInterface(surfaces_[i]);
        ReleaseInterface(textures_[i]);
    }
    // This pointer holds no reference of its own and may point into the set just released.
    sourceTexture_ = nullptr;
}

// Drops the default-pool objects and the references to the back buffer and its depth buffer, which
// would all stand in the way of a device reset. Waiting drops and the clock are kept. Tick does
// nothing until Init has run again.
void WaterSimulation::ReleaseDeviceObjects() {
    ReleaseInterface(quadBuffer_);
    ReleaseTargets();
    ReleaseInterface(backBuffer_);
    ReleaseInterface(depthBuffer_);
    initialised_ = false;
}

void WaterSimulation::ReleaseAll() {
    ReleaseDeviceObjects();
    drops_.clear();
}

void WaterSimulation::SetSurface(Kox_DX8_PixelShaderSurface* surface) { surface_ = surface; }
void WaterSimulation::SetEffect(ShaderEffect* effect) { effect_ = effect; }
void WaterSimulation::SetDevice(Kox_DX8_DirectGraphicsChannel* device) { deviceChannel_ = device; }

IDirect3DDevice8* WaterSimulation::Device() { return deviceChannel_ ? deviceChannel_->GetDirect3dDevice() : nullptr; }

Kox_DX8_Texture* WaterSimulation::FirstTexture() { return surface_ ? kox::Input<Kox_DX8_Texture>(*surface_, 0) : nullptr; }

Zor_Channel* WaterSimulation::ShaderInfo() {
    return surface_ ? surface_->GetChildFromLinkGuid(KOX_SHADERINFO_CHANNEL_GUID, 0) : nullptr;
}

bool WaterSimulation::TargetsReady() const {
    for (int i = 0; i < textureCount; ++i)
        if (!textures_[i] || !surfaces_[i]) return false;
    return true;
}

// Goes back to the target that was current when Init ran; without one, the present target stays.
void WaterSimulation::RestoreBackBuffer() {
    if (IDirect3DDevice8* device = Device()) {
        if (backBuffer_) device->SetRenderTarget(backBuffer_, depthBuffer_);
    }
}

void WaterSimulation::ReportError(const char* text) {
    if (engine_) engine_->showErrorMessage(text);
}

// ---------------------------------------------------------------- set-up

int WaterSimulation::Init() {
    // Init returns 0 for success and 1 for failure. The clock is created once and kept over later
    // calls. Failing to get one doesn't fail Init; Tick reports it and leaves the water still.
    if (!timeStep_ && engine_) {
        timeStep_ = engine_->InitChannelFromType(KOX_TIMESTEP_CHANNEL_GUID, nullptr, false);
        // Only the time-step channel answers slot 22 with a count.
        if (timeStep_ && !IsType(timeStep_, KOX_TIMESTEP_CHANNEL_GUID)) {
            // Tick casts this pointer without a check, so a channel of another type must not be
            // kept.
            delete timeStep_;
            timeStep_ = nullptr;
        }
    }
    // Phase 0 makes the next step start over from the first texture. The factors below return to
    // their defaults until a step reads the linked values again; bounceFactor_ and splashFactor_
    // are not reset here and keep their last values.
    phase_ = 0;
    velocityFactor_ = 0.5f;
    blurDistance_ = 0.5f;
    equilibriumFactor_ = 0.5f;
    normalScale_ = 0.8f;
    forceFactor_ = 0.25f;
    initialised_ = false;

    if (!effect_) return 1;
    // A missing vertex text would leave the effect assembling whatever it loaded last.
    const char* quadText = effect_->LoadText("TEXCOORDOFFSET.TXT");
    if (!quadText || !effect_->CreateVS(kQuadProgram, quadText, kQuadDeclaration)) return 1;
    for (int i = 0; i < (int)(sizeof kPixelPrograms / sizeof kPixelPrograms[0]); ++i)
        if (!effect_->CreatePS(i + 1, effect_->LoadText(kPixelPrograms[i]))) return 1;

    IDirect3DDevice8* device = Device();
    if (!device) return 1;
    // The two getters add a reference to what they return, so those from an earlier Init are given
    // back first. Whatever target is set at this moment counts as the back buffer from now on.
    ReleaseInterface(backBuffer_);
    ReleaseInterface(depthBuffer_);
    if (FAILED(device->GetRenderTarget(&backBuffer_))) backBuffer_ = nullptr;
    if (FAILED(device->GetDepthStencilSurface(&depthBuffer_))) depthBuffer_ = nullptr;

    SetVertexConstant(30, 0.0f, 0.5f, 1.0f, 2.0f);

    // Until the first texture is built its size is unknown; the next Init tries again.
    Kox_DX8_Texture* first = FirstTexture();
    if (first && !first->GetTexture()) return 1;
    // The result is not needed here: without targets Init still succeeds, the mesh can be drawn,
    // and Tick reports the lack once.
    CreateTextures();

    ReleaseInterface(quadBuffer_);
    if (FAILED(device->CreateVertexBuffer(sizeof kQuad, D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC, 0, D3DPOOL_DEFAULT,
                                          &quadBuffer_))) {
        quadBuffer_ = nullptr;
        return 1;
    }
    BYTE* bytes = nullptr;
    if (FAILED(quadBuffer_->Lock(0, sizeof kQuad, &bytes, 0)) || !bytes) {
        ReportError("Couldn't lock buffer!");
        return 1;
    }
    std::memcpy(bytes, kQuad, sizeof kQuad);
    quadBuffer_->Unlock();

    if (first) {
        D3DSURFACE_DESC d = {};
        if (SUCCEEDED(first->GetTexture()->GetLevelDesc(0, &d))) SetTexelOffsets((int)d.Width, (int)d.Height);
    }
    initialised_ = true;
    return 0;
}

// Makes the render targets in the size of the first texture, so that one texel is one point of the
// height field and a full quad maps texels one to one.
HRESULT WaterSimulation::CreateTextures() {
    Kox_DX8_Texture* first = FirstTexture();
    IDirect3DTexture8* source = first ? first->GetTexture() : nullptr;
    if (!first) {
        ReportError("no texture found");
        return E_FAIL;
    }
    D3DSURFACE_DESC d = {};
    IDirect3DDevice8* device = Device();
    if (!source || !device || FAILED(source->GetLevelDesc(0, &d))) return E_FAIL;
    // Released only after the checks above, so a source that can't be read leaves the former
    // targets in place.
    ReleaseTargets();

    // A failure leaves no half set: the targets go, and the back buffer is the target again.
    auto fail = [&](const char* message) {
        ReportError(message);
        ReleaseTargets();
        RestoreBackBuffer();
        return E_FAIL;
    };
    for (int i = 0; i < textureCount; ++i) {
        // Eight unsigned bits per channel can't hold a negative number, which is why a velocity is
        // stored around 0.5.
        if (FAILED(device->CreateTexture(d.Width, d.Height, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8,
                                         D3DPOOL_DEFAULT, &textures_[i]))) {
            textures_[i] = nullptr;
            return fail("Can't CreateTexture!\n");
        }
        if (FAILED(textures_[i]->GetSurfaceLevel(0, &surfaces_[i]))) {
            surfaces_[i] = nullptr;
            return fail("Can't Get to top-level texture!\n");
        }
        // Each surface is set as target once, so that a device that refuses it shows this now and
        // not in the middle of a step. The depth buffer is left out, as the passes don't test
        // depth.
        if (FAILED(device->SetRenderTarget(surfaces_[i], nullptr)))
            return fail("Can't SetRenderTarget to new surface!\n");
    }
    if (!backBuffer_ || FAILED(device->SetRenderTarget(backBuffer_, depthBuffer_))) {
        ReportError("Can't SetRenderTarget to original back-buffer surfaces!\n");
        return E_FAIL;
    }
    // A fresh set lets Tick report again if targets go missing later.
    targetsReported_ = false;
    return 0;
}

// Writes the texture coordinate offsets of sets 0, 1, 2 and 4, and of set 3 through
// SetBlurOffsets. For a 256 x 128 texture W is 1/256, H is 1/128, and the half texels w and h are
// 1/512 and 1/256; Direct3D 8 needs that half texel to line pixel centres up with texel centres. A
// size of zero or less would divide by zero and leaves the former offsets in force.
void WaterSimulation::SetTexelOffsets(int width, int height) {
    if (width <= 0 || height <= 0) return;
    const float W = 1.0f / (float)width, H = 1.0f / (float)height;
    perTexelWidth_ = W;
    perTexelHeight_ = H;
    const float w = W / 2.0f, h = H / 2.0f;
    // (x, y) per stage for sets 0, 1, 2 and 4.
    const float sets[4][4][2] = {
        {{w, h}, {w, h}, {w, h}, {w, h}},
        {{w, h}, {-W, -H}, {2.0f * W, -H}, {2.0f * W, W + H}},
        {{w, h}, {-W, 2.0f * H}, {w, h}, {w, h}},
        {{w - W, h}, {w + W, h}, {w, h + H}, {w, h - H}},
    };
    const int setNumber[4] = {0, 1, 2, 4};
    // Here k is the row of the table and s the column. The last row goes to set 4, not 3: it gives
    // stages 0 to 3 the left, right, lower and upper neighbour, which the normal map pass relies
    // on.
    for (int s = 0; s < 4; ++s)
        for (int k = 0; k < 4; ++k)
            SetVertexConstant(OffsetRegister(s, setNumber[k]), sets[k][s][0], sets[k][s][1], 0.0f, 0.0f);
    SetBlurOffsets();
}

// Places four samples in a tilted square round the half-texel centre. With d = 0.5 they sit at
// (0.25 W, 0), (W, 0.25 H), (0.75 W, H) and (0, 0.75 H), whose mean is (0.5 W, 0.5 H), so
// smoothing doesn't shift the image. With d = 0 all four fall on the centre and nothing is
// blurred.
void WaterSimulation::SetBlurOffsets() {
    const float W = perTexelWidth_, H = perTexelHeight_, w = W / 2.0f, h = H / 2.0f, d = blurDistance_;
    const float blur[4][2] = {
        {w - d * w, h - d * H},
        {w + d * W, h - d * h},
        {w + d * w, h + d * H},
        {w - d * W, h + d * h},
    };
    for (int s = 0; s < 4; ++s) SetVertexConstant(OffsetRegister(s, 3), blur[s][0], blur[s][1], 0.0f, 0.0f);
}

// Brings the device to a known state for painting quads, whatever was drawn before. Depth, fog,
// lighting, culling and blending are off so that a pass writes its result unaltered.
// DoSingleTimeStep replaces the addressing and the filters set here.
void WaterSimulation::SetSimulationStates() {
    Kox_DX8_DirectGraphicsChannel* dc = deviceChannel_;
    if (!dc) return;
    for (DWORD s = 0; s < 4; ++s) {
        dc->SetTextureStageState(s, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
        dc->SetTextureStageState(s, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP);
        dc->SetTextureStageState(s, D3DTSS_ADDRESSW, D3DTADDRESS_CLAMP);
        dc->SetTextureStageState(s, D3DTSS_MAGFILTER, D3DTEXF_POINT);
        dc->SetTextureStageState(s, D3DTSS_MINFILTER, D3DTEXF_POINT);
        dc->SetTextureStageState(s, D3DTSS_MIPFILTER, D3DTEXF_NONE);
        dc->SetTextureStageState(s, D3DTSS_TEXTURETRANSFORMFLAGS, 0);
        dc->SetTextureStageState(s, D3DTSS_TEXCOORDINDEX, s);
        dc->SetTextureStageState(s, D3DTSS_RESULTARG, D3DTA_CURRENT);
    }
    for (DWORD i = 0; i < 8; ++i) dc->SetRenderState(D3DRS_WRAP0 + i, 0);
    dc->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    dc->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    dc->SetRenderState(D3DRS_ZENABLE, FALSE);
    dc->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    dc->SetRenderState(D3DRS_FOGENABLE, FALSE);
    dc->SetRenderState(D3DRS_DITHERENABLE, FALSE);
    dc->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    dc->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    dc->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ZERO);
    dc->SetRenderState(D3DRS_SPECULARENABLE, FALSE);
    dc->SetRenderState(D3DRS_STENCILENABLE, FALSE);
    dc->SetRenderState(D3DRS_LIGHTING, FALSE);
    dc->SetRenderState(D3DRS_COLORVERTEX, FALSE);
    dc->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
    dc->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
}

// ---------------------------------------------------------------- one step

void WaterSimulation::Check(HRESULT hr, const char* what) {
    if (FAILED(hr)) ReportError(what);
}

// Binds no depth buffer, so depth testing has to be off. The index must name an existing surface,
// which TargetsReady establishes before a step.
void WaterSimulation::SetTarget(int index) {
    IDirect3DDevice8* device = Device();
    if (device) Check(device->SetRenderTarget(surfaces_[index], nullptr), "!SetRenderTarget");
}

void WaterSimulation::SetPixelProgram(int index) {
    IDirect3DDevice8* device = Device();
    if (device && effect_) Check(device->SetPixelShader(effect_->GetPS(index)), "!SetPixelShader");
}

void WaterSimulation::SetStage(DWORD stage, IDirect3DBaseTexture8* texture) {
    IDirect3DDevice8* device = Device();
    if (!device) return;
    const HRESULT hr = device->SetTexture(stage, texture);
    if (stage == 3) Check(hr, "!SetTexture");
}

// The number, 0 to 4, goes to the vertex program as a float. It stays in force for every later
// draw, so each pass has to choose the set its pixel program expects.
void WaterSimulation::SetOffsetSet(int set) { SetVertexConstant(50, (float)set, 0.0f, 0.0f, 0.0f); }

void WaterSimulation::SetPixelConstant(DWORD reg, float x, float y, float z, float w) {
    IDirect3DDevice8* device = Device();
    const float v[4] = {x, y, z, w};
    if (device) Check(device->SetPixelShaderConstant(reg, v, 1), "!SetPixelShaderConstant");
}

void WaterSimulation::SetVertexConstant(DWORD reg, float x, float y, float z, float w) {
    IDirect3DDevice8* device = Device();
    const float v[4] = {x, y, z, w};
    if (device) Check(device->SetVertexShaderConstant(reg, v, 1), "!SetVertexShaderConstant");
}

// Fills registers 2 to 5 with a matrix that is already transposed.
void WaterSimulation::SetTransform(const D3DXMATRIX& transposed) {
    IDirect3DDevice8* device = Device();
    if (device) Check(device->SetVertexShaderConstant(2, &transposed, 4), "!SetVertexShaderConstant");
}

// Two triangles of the fan make the quad. The vertex program, stream and transform must be set
// beforehand; Tick does this once for all passes.
HRESULT WaterSimulation::Draw() {
    IDirect3DDevice8* device = Device();
    if (!device) return E_FAIL;
    const HRESULT hr = device->DrawPrimitive(D3DPT_TRIANGLEFAN, 0, 2);
    Check(hr, "!DrawPrimitive");
    return hr;
}

// Called from the effect's Render on each frame, but runs at most one step per call.
void WaterSimulation::Tick() {
    if (!initialised_) return;
    if (!timeStep_) {
        // Without a clock the water cannot be paced; it stays as it is.
        if (!timeStepReported_) ReportError("Water simulation: no time-step channel, the water stays still");
        timeStepReported_ = true;
        return;
    }
    stepAccumulator_ += static_cast<Kox_TimeStepChannel*>(timeStep_)->GetElapsedCount();
    if (stepAccumulator_ < stepCount) return;
    // The surplus is dropped, not carried over, so a long frame doesn't cause a burst of steps to
    // catch up.
    stepAccumulator_ = 0;
    IDirect3DDevice8* device = Device();
    if (!device || !effect_) return;
    // A missing target would leave the passes painting whatever target is set, the back buffer.
    if (!TargetsReady()) {
        if (!targetsReported_) ReportError("Water simulation: render targets missing, the water stays still");
        targetsReported_ = true;
        return;
    }

    Kox_DX8_Texture* first = FirstTexture();
    D3DSURFACE_DESC d = {};
    // Offsets, literals and transform are written anew for each step, because vertex constants
    // belong to the device and drawing between two steps may overwrite them. The effect itself
    // writes over registers 2 to 5.
    if (first && first->GetTexture() && SUCCEEDED(first->GetTexture()->GetLevelDesc(0, &d)))
        SetTexelOffsets((int)d.Width, (int)d.Height);
    SetVertexConstant(30, 0.0f, 0.5f, 1.0f, 2.0f);
    SetSimulationStates();
    SetOffsetSet(0);
    deviceChannel_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    Check(device->SetVertexShader(effect_->GetVS(kQuadProgram)), "!SetVertexShader");
    Check(device->SetStreamSource(0, quadBuffer_, sizeof(QuadVertex)), "!SetStreamSource");
    quadTransform_ = QuadTransform(2.0f, D3DXVECTOR3(0.0f, 0.0f, 0.0f), 4.0f);
    SetTransform(quadTransform_);

    if (FAILED(DoSingleTimeStep())) ReportError("!DoSingleTimeStep");
    // The last pass leaves the normal map as target; without this call the mesh would be drawn
    // into it.
    RestoreBackBuffer();
    for (DWORD s = 0; s < 4; ++s) {
        deviceChannel_->SetTextureStageState(s, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
        deviceChannel_->SetTextureStageState(s, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
        deviceChannel_->SetTextureStageState(s, D3DTSS_MIPFILTER, D3DTEXF_NONE);
    }
}

// Advances the water by one step. Phase 0 reads the first texture; later steps alternate between
// phases 1 and 2 and read texture 4, where the previous step left its smoothed height. Within each
// step the raw height goes to texture 0 and the smoothed one to texture 4. The velocity is written
// to textures 2, 1, 2, 1 and so on, each time from the one written before. The result is that of
// the smoothing draw alone.
HRESULT WaterSimulation::DoSingleTimeStep() {
    IDirect3DDevice8* device = Device();
    Kox_DX8_DirectGraphicsChannel* dc = deviceChannel_;
    if (!device || !dc || !effect_ || !TargetsReady()) return E_FAIL;

    Zor_Channel* info = ShaderInfo();
    if (info) {
        // The order is that of Values 0 to 4 in the Shader Info; an unlinked one keeps its present
        // number. The blur offsets were uploaded before this point, so a new blur distance takes
        // effect in the next step.
        float* parameters[5] = {&velocityFactor_, &forceFactor_, &blurDistance_, &bounceFactor_, &splashFactor_};
        for (int i = 0; i < 5; ++i) {
            if (Kox_FloatChannel* value = kox::Input<Kox_FloatChannel>(*info, i)) *parameters[i] = value->GetFloat();
        }
    }

    if (phase_ == 0) {
        Kox_DX8_Texture* first = FirstTexture();
        if (!first || !first->GetTexture()) return E_FAIL;
        sourceTexture_ = first->GetTexture();
        heightIndex_ = 0;
        otherHeightIndex_ = 4;
        oldVelocityIndex_ = 1;
        newVelocityIndex_ = 2;
        forceIndex_ = 3;
        totalForceIndex_ = 5;
        normalMapIndex_ = 3;
        // Texture 1 is the old velocity of the first step; clearing it to the middle value lets
        // the water start at rest.
        SetTarget(1);
        Check(device->Clear(0, nullptr, D3DCLEAR_TARGET, kZero, 1.0f, 0), "!Clear");
    } else if (phase_ == 1 || phase_ == 2) {
        // The previous step ended with height 4 and other 0. The swap makes texture 4 the source
        // and texture 0 the next target.
        std::swap(heightIndex_, otherHeightIndex_);
        sourceTexture_ = textures_[otherHeightIndex_];
        // Phase 0 wrote its velocity to texture 2, so phase 1 reads 2 and writes 1, and phase 2
        // does the reverse.
        oldVelocityIndex_ = phase_ == 1 ? 2 : 1;
        newVelocityIndex_ = phase_ == 1 ? 1 : 2;
        forceIndex_ = 3;
        totalForceIndex_ = 5;
        normalMapIndex_ = 3;
    }

    SetVertexConstant(31, 0.0f, 1.0f, 0.0f, 0.0f);
    const float e = equilibriumFactor_;
    SetPixelConstant(2, e, e, e, 1.0f);
    SetPixelConstant(4, 0.5f, 0.5f, 0.5f, 1.0f);
    dc->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
    for (DWORD s = 0; s < 4; ++s) {
        // Wrapping lets a texel on the border take its neighbours from the opposite edge. Linear
        // filtering makes offsets that fall between texels, such as those of the blur, return a
        // mix of them.
        dc->SetTextureStageState(s, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP);
        dc->SetTextureStageState(s, D3DTSS_ADDRESSV, D3DTADDRESS_WRAP);
        dc->SetTextureStageState(s, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
        dc->SetTextureStageState(s, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
    }

    // Force: the pull of the neighbours and towards rest.
    SetPixelProgram(kForceProgram);
    SetPixelConstant(4, 0.5f, 0.5f, 0.5f, 1.0f);
    SetTarget(forceIndex_);
    SetPixelConstant(4, 0.5f, 0.5f, 0.5f, 1.0f);
    dc->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    // The same height is bound four times, as each stage samples it at an offset of its own.
    for (DWORD s = 0; s < 4; ++s) SetStage(s, sourceTexture_);
    SetOffsetSet(1);
    Draw();

    SetPixelProgram(kTotalForceProgram);
    SetStage(0, sourceTexture_);
    SetStage(1, sourceTexture_);
    // The partial force just painted is an input here, so the total needs a texture of its own.
    SetStage(2, textures_[forceIndex_]);
    SetTarget(totalForceIndex_);
    SetOffsetSet(2);
    Draw();

    // Velocity from the force.
    SetPixelProgram(kVelocityProgram);
    SetOffsetSet(0);
    SetStage(0, textures_[oldVelocityIndex_]);
    SetStage(1, textures_[totalForceIndex_]);
    SetTarget(newVelocityIndex_);
    dc->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    const float f = forceFactor_;
    SetPixelConstant(0, f, f, f, 1.0f);
    Draw();

    // Splashes add to the new velocity.
    if (info && IsType(info->GetChildFromLinkGuid(KOX_OBJECTDATA_CHANNEL_GUID, 0), KOX_DX8_PARTICLEOBJECT_GUID)) {
        // Particles are looked at only if the first object-data child is a particle object. Each
        // child is still checked before its cast, since others may be linked among them.
        const int count = info->GetChildTypeCount(KOX_OBJECTDATA_CHANNEL_GUID);
        for (int i = 0; i < count; ++i) {
            Zor_Channel* child = info->GetChildFromLinkGuid(KOX_OBJECTDATA_CHANNEL_GUID, i);
            if (IsType(child, KOX_DX8_PARTICLEOBJECT_GUID))
                AddParticleDrops(static_cast<Kox_DX8_ParticleObject*>(child));
        }
    }
    // Has to come between velocity and height: the drops change the new velocity, which the height
    // pass reads next.
    DrawDrops();

    // Height from the velocity.
    SetTarget(heightIndex_);
    SetPixelProgram(kHeightProgram);
    SetStage(0, sourceTexture_);
    SetStage(1, textures_[newVelocityIndex_]);
    // Stages 2 and 3 still hold inputs of the force passes.
    SetStage(2, nullptr);
    SetStage(3, nullptr);
    dc->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    const float v = velocityFactor_;
    SetPixelConstant(0, v, v, v, 1.0f);
    SetOffsetSet(0);
    Draw();

    // Smoothing into the other height texture.
    std::swap(heightIndex_, otherHeightIndex_);
    // After the swap the height just painted in texture 0 is the source and texture 4 the target.
    sourceTexture_ = textures_[otherHeightIndex_];
    for (DWORD s = 0; s < 4; ++s) SetStage(s, sourceTexture_);
    dc->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    SetTarget(heightIndex_);
    SetPixelProgram(kSmoothProgram);
    SetOffsetSet(3);
    const HRESULT hr = Draw();

    // The mask is painted over the smoothed height, which is still the target, and the normal map
    // is made from the masked result. Neither the order nor the target may change here.
    ApplyMask();
    CreateNormalMap();

    if (phase_ == 0 || phase_ == 2) phase_ = 1;
    else if (phase_ == 1) phase_ = 2;
    return hr;
}

// ---------------------------------------------------------------- drops, mask and normal map

void WaterSimulation::AddDrop(float x, float y, float size) { drops_.push_back(WaterDrop{x, y, size}); }

// Tests the path of each living particle against the triangles of the water mesh and turns a hit
// into a drop at the texture position struck, then lets the particle bounce. It works in the
// mesh's own space, using the world matrix set on the device at that time; a matrix without an
// inverse ends it. The cost is particles times triangles.
void WaterSimulation::AddParticleDrops(Kox_DX8_ParticleObject* particles) {
    IDirect3DDevice8* device = Device();
    if (!device || !particles) return;
    D3DXMATRIX world, inverse;
    if (FAILED(device->GetTransform(D3DTS_WORLD, &world))) return;
    if (!D3DXMatrixInverse(&inverse, nullptr, &world)) return;
    Zor_Channel* child = surface_ ? surface_->GetChild(0) : nullptr;
    if (!child || child->GetChannelType().baseType != KOX_OBJECTDATA_CHANNEL_GUID) return;
    auto* mesh = static_cast<Kox_DX8_ObjectDataChannel*>(child);
    const int indexCount = mesh->GetIndexCount();
    // The loop below takes every three indices as a separate triangle, so other polygon types are
    // turned away.
    if (mesh->GetPolygonType() != 4 || indexCount <= 0) return;

    const int count = particles->GetParticleCount();
    for (int i = 0; i < count; ++i) {
        const ParticlesExplodeInfo* p = particles->GetParticle(i);
        if (!p || !p->alive) continue;
        D3DXVECTOR3 from, to;
        D3DXVec3TransformCoord(&from, &p->position, &inverse);
        D3DXVec3TransformCoord(&to, &p->nextPosition, &inverse);
        const D3DXVECTOR3 step = to - from;
        for (int j = 0; 3 * j < indexCount; ++j) {
            const DWORD i0 = mesh->GetIndexes(3 * j), i1 = mesh->GetIndexes(3 * j + 1), i2 = mesh->GetIndexes(3 * j + 2);
            const D3DXVECTOR3 v0 = mesh->GetVertexPosition(i0), v1 = mesh->GetVertexPosition(i1),
                              v2 = mesh->GetVertexPosition(i2);
            const D3DXVECTOR3 e1 = v1 - v0, e2 = v2 - v0;
            const D3DXVECTOR3 n = Cross(e1, e2);
            const D3DXPLANE plane(n.x, n.y, n.z, -D3DXVec3Dot(&n, &v0));
            D3DXVECTOR3 hit;
            // This meets the plane with an endless line and fails when the two are parallel;
            // whether the triangle is struck within reach is settled by the tests that follow.
            if (!D3DXPlaneIntersectLine(&hit, &plane, &from, &to)) continue;
            const D3DXVECTOR3 a = v0 - hit, b = v1 - hit, c = v2 - hit;
            const D3DXVECTOR3 ab = Cross(a, b), bc = Cross(b, c), ca = Cross(c, a);
            // Seen along the normal, the hit lies inside when it is on the same side of all three
            // edges. A hit exactly on an edge gives 0 and counts.
            if (D3DXVec3Dot(&ab, &n) < 0 || D3DXVec3Dot(&bc, &n) < 0 || D3DXVec3Dot(&ca, &n) < 0) continue;
            const D3DXVECTOR3 toHit = from - hit;
            // Drops hits farther from the start than the particle moves, with a small tolerance on
            // the squares. For a step of length 1, a distance of 1.0004 gives 1.0008 - 0.0009 and
            // passes, while 1.001 gives about 1.0011 and fails.
            if (D3DXVec3LengthSq(&step) < D3DXVec3LengthSq(&toHit) - 0.0009f) continue;
            // Only movement against the normal counts, so a particle leaving through the front
            // makes no splash.
            if (D3DXVec3Dot(&n, &step) > 0) continue;

            // Solves for the weights of the hit: b1 belongs to v1, b2 to v2 and the rest to v0.
            // det equals minus the dot product of n and step, so the test above keeps it from
            // being negative beyond rounding. A value near zero means a path almost along the
            // surface, where the division would blow up.
            const D3DXVECTOR3 pv = Cross(step, e2);
            float det = D3DXVec3Dot(&pv, &e1);
            D3DXVECTOR3 t;
            if (det > 0) {
                t = from - v0;
            } else {
                t = v0 - from;
                det = -det;
            }
            if (det < 0.0001f) continue;
            const D3DXVECTOR3 q = Cross(t, e1);
            const float b1 = D3DXVec3Dot(&t, &pv) / det, b2 = D3DXVec3Dot(&step, &q) / det;
            const D3DXVECTOR2 uv0 = mesh->GetVertexTUV(0, i0), uv1 = mesh->GetVertexTUV(0, i1),
                              uv2 = mesh->GetVertexTUV(0, i2);
            // Blends the corner coordinates by those weights: with u of 0, 1 and 0 at the corners,
            // b1 = 0.25 and b2 = 0.5 give u = 0.25.
            const float u = uv0.x + (uv2.x - uv0.x) * b2 + (uv1.x - uv0.x) * b1;
            const float v = uv0.y + (uv2.y - uv0.y) * b2 + (uv1.y - uv0.y) * b1;
            // u is mirrored because DrawDrops turns the camera towards the drop, which moves the
            // quad the other way: u = 0.75 is passed as 0.25 and lands near 0.75 again. v needs no
            // mirroring, as it already runs against y. The size is a divisor, so a larger splash
            // factor paints a smaller drop.
            AddDrop(1.0f - u, v, splashFactor_ * 10.0f);

            D3DXVECTOR3 normal, point;
            // The collision is handed over in world space, so normal and hit go back through the
            // world matrix. The cross product has no unit length, hence the normalising.
            D3DXVec3TransformNormal(&normal, &n, &world);
            D3DXVec3Normalize(&normal, &normal);
            D3DXVec3TransformCoord(&point, &hit, &world);
            particles->CollideInNormal(i, normal, point, bounceFactor_);
            break;  // one hit per particle and step
        }
    }
}

// Adds the drop shape to the new velocity once for each waiting drop and then empties the list.
// The fixed-function stages do the pixels, so the pixel program is switched off; the passes that
// follow choose their own. The target in force on entry is put back.
void WaterSimulation::DrawDrops() {
    IDirect3DDevice8* device = Device();
    Kox_DX8_DirectGraphicsChannel* dc = deviceChannel_;
    if (!device || !dc || !effect_) return;
    IDirect3DSurface8* savedTarget = nullptr;
    IDirect3DSurface8* savedDepth = nullptr;
    if (FAILED(device->GetRenderTarget(&savedTarget))) savedTarget = nullptr;
    if (FAILED(device->GetDepthStencilSurface(&savedDepth))) savedDepth = nullptr;
    SetTarget(newVelocityIndex_);

    D3DXMATRIX projection;
    D3DXMatrixOrthoLH(&projection, 2.0f, 2.0f, 0.2f, 20.0f);
    Check(device->SetPixelShader(0), "!SetPixelShader");
    Check(device->SetVertexShader(effect_->GetVS(kQuadProgram)), "!SetVertexShader");
    if (Kox_DX8_Texture* shape = surface_ ? kox::Input<Kox_DX8_Texture>(*surface_, 1) : nullptr)
        device->SetTexture(0, shape->GetTexture());
    // Drops add to the velocity.
    dc->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    // Source and target are simply added, so overlapping drops build up until a channel reaches
    // its limit of 1.
    dc->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    dc->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    dc->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    dc->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    dc->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_TFACTOR);
    dc->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    dc->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    for (const WaterDrop& drop : drops_) {
        // A size of zero, as a splash factor of zero gives, would divide by zero in the scaling.
        if (drop.size == 0.0f) continue;
        D3DXMATRIX scaling, view;
        // The lens shows one unit to each side, so size 10 paints a quad one tenth as wide and
        // high as the target.
        D3DXMatrixScaling(&scaling, 1.0f / drop.size, 1.0f / drop.size, 1.0f);
        const D3DXVECTOR3 eye(0.0f, 0.0f, -5.0f), at((drop.x - 0.5f) * 2.0f, (drop.y - 0.5f) * 2.0f, 0.0f),
            up(0.0f, 1.0f, 0.0f);
        D3DXMatrixLookAtLH(&view, &eye, &at, &up);
        SetTransform(reflection::Transposed(scaling * view * projection));
        Draw();
    }
    drops_.clear();
    // The later passes draw with the full quad and rely on this transform being back.
    SetTransform(quadTransform_);
    if (savedTarget) Check(device->SetRenderTarget(savedTarget, savedDepth), "!SetRenderTarget");
    // The getters above added a reference to each surface; keeping it would leak one in every
    // step.
    ReleaseInterface(savedTarget);
    ReleaseInterface(savedDepth);
}

void WaterSimulation::ApplyMask() {
    IDirect3DDevice8* device = Device();
    Kox_DX8_DirectGraphicsChannel* dc = deviceChannel_;
    if (!device || !dc || !effect_) return;
    Check(device->SetVertexShader(effect_->GetVS(kQuadProgram)), "!SetVertexShader");
    Check(device->SetPixelShader(0), "!SetPixelShader");
    Kox_DX8_Texture* first = FirstTexture();
    device->SetTexture(0, first ? first->GetTexture() : nullptr);
    dc->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    dc->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    dc->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    dc->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    dc->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    dc->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_TFACTOR);
    dc->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    dc->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    dc->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    dc->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    SetTransform(QuadTransform(1.0f, D3DXVECTOR3(0.0f, 0.0f, 0.0f), 2.0f));
    Draw();
    SetTransform(quadTransform_);
}

// Binds the finished height to all four stages, which offset set 4 turns into the four neighbours
// of a texel, so slopes can be taken from their differences. Constants 5 and 6 carry the scale for
// one axis each. The result replaces the partial force in texture 3, which this step no longer
// needs.
HRESULT WaterSimulation::CreateNormalMap() {
    for (DWORD s = 0; s < 4; ++s) SetStage(s, textures_[heightIndex_]);
    SetTarget(normalMapIndex_);
    SetPixelConstant(5, normalScale_, 0.0f, 0.0f, 0.0f);
    SetPixelConstant(6, 0.0f, normalScale_, 0.0f, 0.0f);
    SetPixelProgram(kNormalMapProgram);
    SetOffsetSet(4);
    return Draw();
}
