/*
 * Draws a surface through one exchangeable effect object that is chosen by number and owned here.
 * Choosing a number destroys the old effect, builds the new one and hands it the engine, the
 * graphics channel and this surface. A draw sets depth, blend and texture stage state from the
 * surface's own settings, applies the material child, passes the world matrix to the mesh and only
 * then lets the effect render. Device capabilities are looked up on the first draw and again after
 * the device objects have been invalidated. The effect number and the matrix switch are saved
 * after the base surface's data.
 */
#include <shadereffect/Kox_DX8_PixelShaderSurface.h>

#include <shadereffect/OceanWaveEffect.h>
#include <shadereffect/ShaderEffect.h>

#include "BumpReflectEffect.h"
#include "DisplacementMapEffect.h"
#include "Dot3BumpEffect.h"
#include "DynamicHairEffect.h"
#include "FastSkinningEffect.h"
#include "FurEffect.h"
#include "HaloEffect.h"
#include "ImageFilterEffect.h"
#include "MembraneEffect.h"
#include "RadialBlurEffect.h"
#include "ToonShadeEffect.h"
#include "WaterEffect.h"

#include <EngineInterface.h>
#include <ZorChunkReader.h>
#include <rendering/Kox_DX8_DirectGraphicsChannel.h>
#include <rendering/Kox_DX8_ObjectDataChannel.h>
#include <rendering/Kox_DX8_Texture.h>
#include <values/KoxValueTypes.h>
#include <values/Kox_DX8_MaterialChannel.h>

namespace {

// The effect classes by number, one line each; a number without a line has no effect.
ShaderEffect* CreateShaderEffect(int number) {
    // SaveChannel stores these numbers, so renumbering a case would change the effect that
    // existing files load. Cases 7 to 9 share one class and differ only in the filter passed to
    // it.
    switch (number) {
    case 0: return new BumpReflectEffect();
    case 1: return new MembraneEffect();
    case 2: return new FurEffect();
    case 3: return new HaloEffect();
    case 4: return new ToonShadeEffect();
    case 5: return new WaterEffect();
    case 6: return new Dot3BumpEffect();
    case 7: return new ImageFilterEffect(ImageFilterEffect::Blur);
    case 8: return new ImageFilterEffect(ImageFilterEffect::EdgeDetect);
    case 9: return new ImageFilterEffect(ImageFilterEffect::Sharpen);
    case 10: return new DynamicHairEffect();
    case 11: return new DisplacementMapEffect();
    case 12: return new RadialBlurEffect();
    case 13: return new OceanWaveEffect();
    case 14: return new FastSkinningEffect();
    // Null is a legal result: the methods below test the pointer before using it, so an unknown
    // number, -1 included, draws nothing.
    default: return nullptr;
    }
}

}  // namespace

Kox_DX8_PixelShaderSurface::Kox_DX8_PixelShaderSurface()
    : shaderEffect_(-1),
      vertexShaderSupport_(false),
      currentShaderClass_(nullptr),
      capsChecked_(false),
      useUpdateMatrix_(true) {
    SetChannelName("DX8 ShaderSurface");
    // DoDrawSurface reads the mesh as child 0 and the material as child 1, matching the first two
    // entries, so a new link must not go in front of them. Textures are looked up by type and
    // index instead.
    static const kox::Link links[] = {
        {"ObjectData", "Object Data Channel", KOX_DX8_OBJECTDATA_GUID},
        {"DX8 Material", "DX8 Material", KOX_DX8_MATERIAL_GUID},
        {.name = "Textures", .typeText = "Texture Channel", .type = KOX_DX8_TEXTURE_GUID, .variable = true},
        {.name = "Shader Info", .typeText = "DX8 ShaderInfo", .type = KOX_SHADERINFO_CHANNEL_GUID,
         .autoCreate = true},
    };
    kox::DeclareLinks(*this, links);
}

Kox_DX8_PixelShaderSurface::~Kox_DX8_PixelShaderSurface() { Release(); }

// ---------------------------------------------------------------- the effect

void Kox_DX8_PixelShaderSurface::Release() {
    // Deleting null is harmless, so this also works with no effect set. The number goes back to -1
    // together with the pointer; otherwise choosing the same number again would return early in
    // SetShaderEffect and build nothing.
    delete currentShaderClass_;
    currentShaderClass_ = nullptr;
    shaderEffect_ = -1;
}

void Kox_DX8_PixelShaderSurface::DoShaderEffect() {
    if (currentShaderClass_) currentShaderClass_->DoShaderEffect();
}

// Stays false until CheckCaps has run in the first DoDrawSurface, so an earlier answer says
// nothing about the device.
bool Kox_DX8_PixelShaderSurface::GetVertexShaderSupport() { return vertexShaderSupport_; }

void Kox_DX8_PixelShaderSurface::SetShaderEffect(int number) {
    // Choosing the current number again keeps the existing object and whatever state it holds.
    if (number == shaderEffect_) return;
    Release();
    // Must follow Release, which resets the number to -1. The number is kept even if no class
    // exists for it, so GetShaderEffect and SaveChannel give back what was asked for.
    shaderEffect_ = number;
    currentShaderClass_ = CreateShaderEffect(number);
    if (!currentShaderClass_) return;
    currentShaderClass_->SetEngine(engine);
    currentShaderClass_->SetDevice(directGraphics_);
    // The effect keeps no longer life than this surface, whose destructor deletes it, so the
    // pointer back cannot outlast its target.
    currentShaderClass_->SetSurface(this);
}

int Kox_DX8_PixelShaderSurface::GetShaderEffect() { return shaderEffect_; }

void Kox_DX8_PixelShaderSurface::SetDebugMode(bool debug) {
    if (currentShaderClass_) currentShaderClass_->SetDebugMode(debug);
}

bool Kox_DX8_PixelShaderSurface::GetDebugMode() {
    return currentShaderClass_ ? currentShaderClass_->GetDebugMode() : false;
}

const char* Kox_DX8_PixelShaderSurface::GetShaderErrorCode() {
    // Null means that no effect is selected, so callers must test the result before using it as
    // text.
    return currentShaderClass_ ? currentShaderClass_->GetErrorText() : nullptr;
}

const char* Kox_DX8_PixelShaderSurface::GetShaderDesctiption() {
    return currentShaderClass_ ? currentShaderClass_->Description() : nullptr;
}

// The surface keeps ownership. The pointer dangles once the effect number changes or the surface
// is destroyed, so callers must not store or delete it.
ShaderEffect* Kox_DX8_PixelShaderSurface::GetCurrentShaderClass() { return currentShaderClass_; }

void Kox_DX8_PixelShaderSurface::SetUseUpdateMatrix(bool use) { useUpdateMatrix_ = use; }

bool Kox_DX8_PixelShaderSurface::GetUseUpdateMatrix() { return useUpdateMatrix_; }

void Kox_DX8_PixelShaderSurface::InvalidateDeviceObjects() {
    if (currentShaderClass_) currentShaderClass_->Invalidate();
    // Makes the next draw ask for the capabilities again, since they may differ once the device
    // objects are rebuilt.
    capsChecked_ = false;
}

void Kox_DX8_PixelShaderSurface::InvalidateDirectGraphics() {
    Kox_DX8_SurfaceChannel::InvalidateDirectGraphics();
    // Only the device pointer is cleared; the effect object and its number survive.
    if (currentShaderClass_) currentShaderClass_->SetDevice(nullptr);
}

// ---------------------------------------------------------------- persistence

bool Kox_DX8_PixelShaderSurface::SaveChannel(ZorFileSaver& saver) {
    if (!Kox_DX8_SurfaceChannel::SaveChannel(saver)) return false;
    unsigned char effect[4];
    // The cast keeps the bit pattern: no effect (-1) is stored as 0xFFFFFFFF, which is -1 again
    // when read as a signed value.
    records::PutU32(effect, (uint32_t)shaderEffect_);
    saver.SaveTag("PISE");
    // The block size must equal the number of data bytes that follow: 4 here, 1 for the flag
    // below.
    saver.SaveBlockSize(4);
    saver.SaveDataToFile(effect, 4);
    const unsigned char useMatrix = useUpdateMatrix_ ? 1 : 0;
    saver.SaveTag("PIUM");
    saver.SaveBlockSize(1);
    saver.SaveDataToFile(&useMatrix, 1);
    return true;
}

bool Kox_DX8_PixelShaderSurface::LoadChannel(ZorChunkReader& reader, Zor_ChannelGroup* group) {
    if (!Kox_DX8_SurfaceChannel::LoadChannel(reader, group)) return false;
    int32_t effect = 0;
    // Without this record the current effect stays as it is; the zero above is not taken for an
    // effect number.
    if (reader.ReadInt32("PISE", &effect)) SetShaderEffect(effect);
    uint8_t useMatrix = 0;
    // Files written before the setting existed draw without passing the matrix on.
    useUpdateMatrix_ = reader.ReadByte("PIUM", &useMatrix) && useMatrix != 0;
    return true;
}

// ---------------------------------------------------------------- drawing

void Kox_DX8_PixelShaderSurface::CheckCaps() {
    if (!directGraphics_) {
        if (engine) engine->showErrorMessage("Kox_DX8_PixelShaderSurface : directGraphics_==NULL");
        vertexShaderSupport_ = false;
    } else {
        const D3DCAPS8 caps = directGraphics_->GetDeviceCaps();
        // The mask leaves the major version byte. Version 1.1 is reported as 0xFFFE0101, which
        // gives 0x0100 and passes; a device reporting 0 fails.
        vertexShaderSupport_ = (caps.VertexShaderVersion & 0xFF00) >= 0x0100;
        if (!vertexShaderSupport_ && engine)
            engine->showDebugMessage("This 3D device has no Pixel Shader support");
    }
    // Set on both paths, so the messages above appear once and not at every draw.
    capsChecked_ = true;
}

// Changes a stage state only if the device does not already hold the value. A failed query falls
// through to the set, so the state is requested even when the device cannot be read.
void Kox_DX8_PixelShaderSurface::BringStageState(IDirect3DDevice8* device, DWORD stage,
                                                 D3DTEXTURESTAGESTATETYPE type, DWORD value) {
    DWORD current = 0;
    if (device->GetTextureStageState(stage, type, &current) == D3D_OK && current == value) return;
    directGraphics_->SetTextureStageState(stage, type, value);
}

// Works like BringStageState, for render states.
void Kox_DX8_PixelShaderSurface::BringRenderState(IDirect3DDevice8* device, D3DRENDERSTATETYPE state,
                                                  DWORD value) {
    DWORD current = 0;
    if (device->GetRenderState(state, &current) == D3D_OK && current == value) return;
    directGraphics_->SetRenderState(state, value);
}

void Kox_DX8_PixelShaderSurface::DoDrawSurface(bool resetStages) {
    // Comes before the early returns so that a missing graphics channel is reported although
    // nothing can be drawn.
    if (!capsChecked_) CheckCaps();
    if (!currentShaderClass_ || !directGraphics_) return;
    IDirect3DDevice8* device = directGraphics_->GetDirect3dDevice();
    if (!device || !GetVisible()) return;
    Kox_DX8_DirectGraphicsChannel* dg = directGraphics_;

    dg->SetRenderState(D3DRS_ZENABLE, GetCheckDepthBuffer() ? 1 : 0);
    dg->SetRenderState(D3DRS_ZWRITEENABLE, GetWriteDepthBuffer() ? 1 : 0);
    // Blending follows the surface's own settings, as the plain surface draws; the effects
    // without a pixel program give their alpha through these.
    dg->SetRenderState(D3DRS_ALPHABLENDENABLE, GetTransparentSurface() ? TRUE : FALSE);
    // The blend factors have no effect while blending is off, so an opaque surface leaves the
    // previous ones in place.
    if (GetTransparentSurface()) {
        dg->SetRenderState(D3DRS_SRCBLEND, GetSourceBlend());
        dg->SetRenderState(D3DRS_DESTBLEND, GetDestBlend());
    }
    int textures = GetChildTypeCount(KOX_DX8_TEXTURE_GUID);
    // Texture children beyond maxTextureStages are ignored.
    if (textures > maxTextureStages) textures = maxTextureStages;
    dg->SetRenderState(D3DRS_ZBIAS, GetZBias());

    // A pixel program replaces the fixed colour and alpha operations, so those are left untouched
    // for such an effect, here and in the reset at the end. Coordinate index, wrap and addressing
    // still apply and are set either way.
    const bool pixelEffect = currentShaderClass_->UsesPS();
    for (int i = 0; i < textures; ++i) {
        const DWORD stage = (DWORD)i;
        Kox_DX8_Texture* texture = kox::Input<Kox_DX8_Texture>(*this, i);
        if (texture) {
            if (!pixelEffect) {
                BringStageState(device, stage, D3DTSS_COLOROP, GetColorOp(i));
                BringStageState(device, stage, D3DTSS_ALPHAOP, GetAplhaOp(i));
                BringStageState(device, stage, D3DTSS_COLORARG1, GetColorArg1(i));
                BringStageState(device, stage, D3DTSS_COLORARG2, GetColorArg2(i));
                BringStageState(device, stage, D3DTSS_ALPHAARG1, GetAlphaArg1(i));
                BringStageState(device, stage, D3DTSS_ALPHAARG2, GetAlphaArg2(i));
            }
            BringStageState(device, stage, D3DTSS_TEXCOORDINDEX, GetCoordIndex(i));
            // The wrap states are consecutive enum values, so stage 2 yields D3DRS_WRAP2.
            BringRenderState(device, (D3DRENDERSTATETYPE)(D3DRS_WRAP0 + stage), GetTextureWrap(i));
            BringStageState(device, stage, D3DTSS_ADDRESSU, GetTillingMode(i));
            BringStageState(device, stage, D3DTSS_ADDRESSV, GetTillingMode(i));
            texture->SetTexture(i);
        } else if (!pixelEffect) {
            // A disabled colour operation also switches off all higher stages. An empty slot 0
            // therefore hides the textures in slots 1 and up.
            BringStageState(device, stage, D3DTSS_COLOROP, D3DTOP_DISABLE);
            device->SetTexture(stage, nullptr);
        }
    }
    if (!pixelEffect) {
        if (textures > 0) {
            // Ends the cascade after the last texture: with two textures, stages 0 and 1 combine
            // and stage 2 is disabled.
            BringStageState(device, (DWORD)textures, D3DTSS_COLOROP, D3DTOP_DISABLE);
        } else {
            // With no texture child, a stage 0 that is already disabled stays so. The initial
            // value makes a failed query count as disabled too.
            DWORD op = D3DTOP_DISABLE;
            device->GetTextureStageState(0, D3DTSS_COLOROP, &op);
            if (op != D3DTOP_DISABLE) directGraphics_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
            BringStageState(device, 1, D3DTSS_COLOROP, D3DTOP_DISABLE);
        }
    }

    // A material is applied directly; a channel of another type in this slot is simply called.
    if (Zor_Channel* child = GetChild(1)) {
        if (Kox_DX8_MaterialChannel* material = kox::ChannelCast<Kox_DX8_MaterialChannel>(child))
            material->ApplyMaterial();
        else
            child->CallChannel();
    }

    // Missing vertex shader support holds back only effects with a pixel program; the others run
    // regardless.
    if (vertexShaderSupport_ || !pixelEffect) {
        Kox_DX8_ObjectDataChannel* mesh = kox::ChannelCast<Kox_DX8_ObjectDataChannel>(GetChild(0));
        // Has to happen before the effect runs. With the switch off, or no object data channel as
        // child 0, the mesh keeps the matrix it had.
        if (useUpdateMatrix_ && mesh) mesh->SetWorldMatrix(GetWorldMatrix());
        DoShaderEffect();
    }

    if (resetStages) {
        // Covers just the stages used by the loop above; depth, blend and material settings are
        // not restored.
        for (int i = 0; i < textures; ++i) {
            const DWORD stage = (DWORD)i;
            device->SetTexture(stage, nullptr);
            dg->SetRenderState(D3DRS_WRAP0 + stage, 0);
            dg->SetTextureStageState(stage, D3DTSS_TEXCOORDINDEX, 0);
            // The colour operations were not changed for a pixel effect, so they need no reset.
            if (pixelEffect) continue;
            dg->SetTextureStageState(stage, D3DTSS_TEXCOORDINDEX, 0);
            // Leaves stage 0 multiplying diffuse by texture and the later stages switched off.
            dg->SetTextureStageState(stage, D3DTSS_COLOROP, i == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE);
            dg->SetTextureStageState(stage, D3DTSS_COLORARG1, i == 0 ? D3DTA_DIFFUSE : D3DTA_CURRENT);
            dg->SetTextureStageState(stage, D3DTSS_COLORARG2, D3DTA_TEXTURE);
        }
    }
}

KOX_PLUGIN(Kox_DX8_PixelShaderSurface, "DX8 ShaderSurface", KOX_DX8_PIXELSHADERSURFACE_GUID, KOX_DX8_SURFACE_GUID);
