/*
 * Draws an animated water surface as four copies of one grid whose vertices are written from an
 * OceanSpectrum. Init builds the programs, the grid's dynamic buffers and, where the surface
 * supports shaders, a bump texture. Render advances the spectrum to the linked time, writes the
 * bump texels and vertices from it, then draws the grid once per tile, with SetTileConstants
 * uploading constants before each draw. SetTileConstants also picks up changed wave parameters and
 * regenerates the spectrum, which shows from the next Render on. GetHeightAt and
 * IntersectCellTriangle read the same spectrum object that Render updates.
 */
#include <shadereffect/OceanWaveEffect.h>

#include "OceanGrid.h"
#include "OceanSpectrum.h"
#include "ReleaseInterface.h"

#include <Zor_Channel.h>
#include <d3dx8.h>
#include <rendering/Kox_DX8_DirectGraphicsChannel.h>
#include <rendering/Kox_DX8_Texture.h>
#include <values/KoxValueTypes.h>
#include <values/Kox_FloatChannel.h>

#include <cstring>

namespace og = ocean_grid;

namespace {

// Each vertex takes 12 + 12 + 8 = 32 bytes in this order, and og::Vertex has to match it, because
// Render passes sizeof(og::Vertex) as the stream's stride.
const DWORD kDeclaration[] = {
    D3DVSD_STREAM(0),
    D3DVSD_REG(0, D3DVSDT_FLOAT3),  // grid position
    D3DVSD_REG(1, D3DVSDT_FLOAT3),  // normal
    D3DVSD_REG(2, D3DVSDT_FLOAT2),  // texture coordinates
    D3DVSD_END(),
};

const D3DXVECTOR3 kSurfaceColour(67.5f / 255.0f, 0.5f, 139.5f / 255.0f);
const D3DXVECTOR3 kWaterColour(36.0f / 255.0f, 0.3f, 93.0f / 255.0f);

// A parameter from a file may be NaN: compare bits, so an unchanged NaN is no change.
bool SameValue(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

// Generate runs only when a linked value differs from the one held here, so with nothing linked
// the spectrum keeps the parameters its own constructor gave it.
OceanWaveEffect::OceanWaveEffect()
    : spectrum_(new OceanSpectrum()),
      gridVertices_(nullptr),
      gridIndices_(nullptr),
      bumpTexture_(nullptr),
      windDirection_(1.5707964f),
      windSpeed_(16.0f),
      waveHeight_(256.0f),
      windInfluence_(2.0f),
      choppiness_(0.015f),
      suppression_(0.00005f) {}

OceanWaveEffect::~OceanWaveEffect() {
    // The qualified call names this class's version, which frees the grid objects that the base's
    // ReleaseAll knows nothing about.
    OceanWaveEffect::Invalidate();
    delete spectrum_;
    spectrum_ = nullptr;
    ReleaseAll();
}

const DWORD* OceanWaveEffect::GetDecl() { return kDeclaration; }

bool OceanWaveEffect::UsesComponent(int component) {
    return component == ComponentPosition || component == ComponentUV;
}

const char* OceanWaveEffect::Description() {
    return "The Ocen Waves Pixel/Vertext shader needs the\nfollowing channels (DX8 ObjectData not "
           "needed):\n\n1) DX8 Material - Material settings for texture\n2) DX8 CubeTexture - Cube "
           "texture that is added \n    and reflected to simulate specular lighting.\n\nThe Shader "
           "Info channel needs the following channels linked:\n\n1) Value - Time index for wave "
           "motion\n2) Value - Intensity of the environement map\n3) Value - Texture offset for "
           "the "
           "environment map (>0)\n4) Value - Wind Direction (0 - 2pi)\n5) Value - Wind Speed "
           "(>0)\n6) Value - Wave Height (0 - 1000+)\n7) Value - Wind influence (0 - 100+)\n8) "
           "Value - 'Choppyness' Factor (0 - 1)\n9) Value Vector - Surface color\n10) Value Vector "
           "- Water color";
}

void OceanWaveEffect::Invalidate() {
    ShaderEffect::Invalidate();
    // A buffer still set on the device would stay referenced there after Release, so it is unbound
    // first.
    UnbindBuffers(gridVertices_, gridIndices_);
    ReleaseInterface(gridVertices_);
    ReleaseInterface(gridIndices_);
    ReleaseInterface(bumpTexture_);
}

bool OceanWaveEffect::Init() {
    const bool programs = surface_ && surface_->GetVertexShaderSupport();
    if (const char* text = LoadText("Ocean.vxv")) {
        if (!CreateVS(0, text, nullptr)) return false;
    }
    // CreatePS fails without vertex shader support, so without the programs test Init could not
    // succeed on such a surface.
    if (programs && !CreatePS(0, LoadText("Ocean.vxp"))) return false;

    // Init can run again without Invalidate, when the surface's first child has a new time stamp,
    // so the old objects go first.
    ReleaseInterface(gridVertices_);
    ReleaseInterface(gridIndices_);
    ReleaseInterface(bumpTexture_);
    IDirect3DDevice8* device = Device();
    if (!device) return false;

    // Locking with D3DLOCK_DISCARD, as done here and in Render, needs D3DUSAGE_DYNAMIC.
    const DWORD usage =
        D3DUSAGE_DYNAMIC | (programs ? D3DUSAGE_WRITEONLY : D3DUSAGE_SOFTWAREPROCESSING);
    if (FAILED(device->CreateVertexBuffer(og::kVertexBytes, usage, 0, D3DPOOL_DEFAULT,
                                          &gridVertices_))) {
        gridVertices_ = nullptr;
        ReportError("Failed to create dynamic vertex buffer!");
        return false;
    }
    if (FAILED(device->CreateIndexBuffer(og::kIndexBytes, usage, D3DFMT_INDEX16, D3DPOOL_DEFAULT,
                                         &gridIndices_))) {
        gridIndices_ = nullptr;
        ReportError("Failed to create dynamic index buffer!");
        return false;
    }
    BYTE* bits = nullptr;
    if (FAILED(gridIndices_->Lock(0, og::kIndexBytes, &bits, D3DLOCK_DISCARD)) || !bits) {
        ReportError("Failed to lock dynamic index buffer!");
        return false;
    }
    // The strip's indices are written once here; Render rewrites the vertices alone.
    og::WriteStrip(reinterpret_cast<uint16_t*>(bits));
    gridIndices_->Unlock();

    if (programs && FAILED(D3DXCreateTexture(device, og::kBumpEdge, og::kBumpEdge, 1, 0,
                                             D3DFMT_Q8W8V8U8, D3DPOOL_MANAGED, &bumpTexture_))) {
        bumpTexture_ = nullptr;
        ReportError("Couldn't create bump texture!");
        return false;
    }
    // The grid stands in for the base's buffers, which this effect never builds.
    buffersValid_ = true;
    return true;
}

void OceanWaveEffect::FillBumpTexture() {
    if (!bumpTexture_) return;
    D3DLOCKED_RECT rect;
    if (FAILED(bumpTexture_->LockRect(0, &rect, nullptr, 0)) || !rect.pBits) return;
    // The locked pitch is passed on because a row in memory may be longer than its texels.
    og::WriteBumpTexels(*spectrum_, static_cast<uint8_t*>(rect.pBits), rect.Pitch);
    bumpTexture_->UnlockRect(0);
}

void OceanWaveEffect::SetTileConstants(int tileX, int tileZ) {
    if (!deviceChannel_ || !surface_) return;
    const bool programs = surface_->GetVertexShaderSupport();
    D3DXVECTOR3 surfaceColour = kSurfaceColour, waterColour = kWaterColour;
    const D3DXMATRIX camera = deviceChannel_->GetCameraMatrix();
    D3DXMATRIX inverseCamera;
    // With a camera matrix that has no inverse, the eye position sent below becomes (0, 0, 0).
    if (!D3DXMatrixInverse(&inverseCamera, nullptr, &camera)) D3DXMatrixIdentity(&inverseCamera);

    Zor_Channel* info = ShaderInfo();
    auto value = [info](int k) -> Kox_FloatChannel* {
        Zor_Channel* c = info ? info->GetChildFromLinkGuid(KOX_FLOAT_CHANNEL_GUID, k) : nullptr;
        return static_cast<Kox_FloatChannel*>(c);
    };
    Kox_FloatChannel* intensityValue = value(1);
    Kox_FloatChannel* repeatValue = value(2);
    const float intensity = intensityValue ? intensityValue->GetFloat() : 4.0f;
    const float repeat = repeatValue ? repeatValue->GetFloat() : 10.0f;
    // The order is that of the linked values: child 3 is the wind direction and child 8 the
    // suppression.
    float* const waves[6] = {&windDirection_, &windSpeed_,  &waveHeight_,
                             &windInfluence_, &choppiness_, &suppression_};
    bool changed = false;
    for (int k = 0; k < 6; ++k) {
        Kox_FloatChannel* c = value(3 + k);
        // An unlinked parameter keeps the value it has, which may be one read earlier and not the
        // constructor's default.
        if (!c) continue;
        const float v = c->GetFloat();
        // The first of a Render's four calls stores the new value, so the other three find no
        // change and Generate is not repeated for each tile.
        if (!SameValue(v, *waves[k])) {
            *waves[k] = v;
            changed = true;
        }
    }
    ShaderInfoVector(0, &surfaceColour);
    ShaderInfoVector(1, &waterColour);
    // Seen by the next Update: this draw's grid keeps the waves it was written with.
    if (changed)
        spectrum_->Generate(spectrumSeed, windDirection_, windSpeed_, waveHeight_, windInfluence_,
                            choppiness_, suppression_);

    // The last row of the inverted view matrix is the camera's position in world space.
    SetVSConstant(4, inverseCamera._41, inverseCamera._42, inverseCamera._43, 0.0f);
    D3DXMATRIX clip = surface_->GetWorldMatrix() * camera * deviceChannel_->GetProjectionMatrix();
    D3DXMatrixTranspose(&clip, &clip);
    SetVSConstants(0, clip);
    SetVSConstant(11, og::kTileSize, og::kHeightScale, og::kTileSize, 1.0f);
    // Tile -1 is moved by -kTileSize and tile 0 not at all: tile (-1, 0) gets the offset
    // (-kTileSize, 0, 0).
    SetVSConstant(12, float(tileX) * og::kTileSize, 0.0f, float(tileZ) * og::kTileSize, 0.0f);
    SetVSConstant(10, repeat, repeat, 0.0f, 0.0f);
    SetVSConstant(13, 0.00001f, 0.0f, 0.0f, 0.0f);
    SetVSConstant(14, 8.0f, 0.0f, 0.0f, 0.0f);
    SetVSConstant(15, intensity, 0.25f, 0.0f, 0.0f);
    SetVSConstant(5, 0.0f, 0.5f, 1.0f, 2.0f);
    IDirect3DDevice8* device = Device();
    if (programs && device) {
        const float surface[4] = {surfaceColour.x, surfaceColour.y, surfaceColour.z, 0.0f};
        const float water[4] = {waterColour.x, waterColour.y, waterColour.z, 0.0f};
        device->SetPixelShaderConstant(0, surface, 1);
        device->SetPixelShaderConstant(1, water, 1);
    }
}

void OceanWaveEffect::Render() {
    IDirect3DDevice8* device = Device();
    if (!device || !surface_ || !gridVertices_ || !gridIndices_) return;
    const bool programs = surface_->GetVertexShaderSupport();

    Zor_Channel* info = ShaderInfo();
    Zor_Channel* time = info ? info->GetChildFromLinkGuid(KOX_FLOAT_CHANNEL_GUID, 0) : nullptr;
    // One Update serves the bump texels, the vertices and all four tiles, so it has to come before
    // them; with no time linked the waves stand at time 0.
    spectrum_->Update(time ? static_cast<Kox_FloatChannel*>(time)->GetFloat() : 0.0f);
    if (programs) FillBumpTexture();

    BYTE* bits = nullptr;
    if (FAILED(gridVertices_->Lock(0, og::kVertexBytes, &bits, D3DLOCK_DISCARD)) || !bits)
        return;  // a discarded buffer that was not written must not be drawn
    og::WriteVertices(*spectrum_, reinterpret_cast<og::Vertex*>(bits));
    gridVertices_->Unlock();

    device->SetStreamSource(0, gridVertices_, sizeof(og::Vertex));
    device->SetIndices(gridIndices_, 0);
    device->SetVertexShader(vertexShaders_[0]);
    if (programs) {
        device->SetPixelShader(pixelShaders_[0]);
        device->SetTexture(0, bumpTexture_);
        device->SetTexture(1, nullptr);
        device->SetTexture(2, nullptr);
        Zor_Channel* cube = surface_->GetChildFromLinkGuid(KOX_TEXTURE_CHANNEL_GUID, 0);
        // The cast below is valid only for a texture channel, so a child of another base type
        // leaves stage 3 as it was.
        if (cube && cube->GetChannelType().baseType == KOX_TEXTURE_CHANNEL_GUID)
            static_cast<Kox_DX8_Texture*>(cube)->SetTexture(3);
    }
    for (int tileZ = -1; tileZ <= 0; ++tileZ) {
        for (int tileX = -1; tileX <= 0; ++tileX) {
            SetTileConstants(tileX, tileZ);
            device->DrawIndexedPrimitive(D3DPT_TRIANGLESTRIP, 0, og::kVertexCount, 0,
                                         og::kPrimitiveCount);
        }
    }
    // Stage 0 holds the bump texture and stage 3 may hold the cube texture; later draws must not
    // inherit them.
    for (DWORD s = 0; s < 4; ++s) device->SetTexture(s, nullptr);
    if (programs) device->SetPixelShader(0);
}

void OceanWaveEffect::GetHeightAt(D3DXVECTOR3 position, D3DXVECTOR3* outPosition,
                                  D3DXVECTOR3* outNormal) {
    if (!surface_ || !outPosition || !outNormal) return;
    og::HeightAt(*spectrum_, surface_->GetWorldMatrix(), position, outPosition, outNormal);
}

// The unnamed parameter between x and z is not used: x and z alone place the point on the
// triangle.
bool OceanWaveEffect::IntersectCellTriangle(int c0, int r0, int c1, int r1, int c2, int r2, float x,
                                            float, float z, D3DXVECTOR3* out) {
    return out && og::IntersectCellTriangle(*spectrum_, c0, r0, c1, r1, c2, r2, x, z, out);
}
