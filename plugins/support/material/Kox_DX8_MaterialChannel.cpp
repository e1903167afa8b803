/*
 * Holds one Direct3D material and sets it on the device whenever the channel is called. Callers
 * change it whole through SetMaterial or one number at a time through SetMaterialValue, and both
 * set the time stamp. Neither touches the device: a change reaches it at the next ApplyMaterial.
 * The material is stored as a flat row of floats, which ToFloats and FromFloats translate in
 * matching order.
 */
#include "values/Kox_DX8_MaterialChannel.h"

#include "values/ValueChunks.h"

#include <EngineInterface.h>
#include <d3d8.h>
#include <rendering/Kox_DX8_DirectGraphicsChannel.h>

namespace {

// Stored form "MTVA": diffuse, ambient, specular, emissive (r, g, b, a each), then power.
constexpr int storedFloats = 17;

// Colour i fills out[4 * i] to out[4 * i + 3], so the green of Specular (i = 2) lands in out[9].
// The array needs room for storedFloats values. The colour order must stay equal to that in
// FromFloats, or saved materials come back with their colours swapped.
void ToFloats(const D3DMATERIAL8& m, float* out) {
    const D3DCOLORVALUE* colours[4] = {&m.Diffuse, &m.Ambient, &m.Specular, &m.Emissive};
    for (int i = 0; i < 4; ++i) {
        out[4 * i] = colours[i]->r;
        out[4 * i + 1] = colours[i]->g;
        out[4 * i + 2] = colours[i]->b;
        out[4 * i + 3] = colours[i]->a;
    }
    out[16] = m.Power;
}

void FromFloats(const float* in, D3DMATERIAL8& m) {
    D3DCOLORVALUE* colours[4] = {&m.Diffuse, &m.Ambient, &m.Specular, &m.Emissive};
    for (int i = 0; i < 4; ++i) *colours[i] = D3DCOLORVALUE{in[4 * i], in[4 * i + 1], in[4 * i + 2], in[4 * i + 3]};
    m.Power = in[16];
}

}  // namespace

// Starts as white diffuse and ambient with no specular or emissive part. LoadChannel leaves these
// values in place when it finds no usable chunk.
Kox_DX8_MaterialChannel::Kox_DX8_MaterialChannel() : givenDevice(nullptr), directGraphics(nullptr) {
    material.Diffuse = D3DCOLORVALUE{1.0f, 1.0f, 1.0f, 1.0f};
    material.Ambient = D3DCOLORVALUE{1.0f, 1.0f, 1.0f, 1.0f};
    material.Specular = D3DCOLORVALUE{0.0f, 0.0f, 0.0f, 0.0f};
    material.Emissive = D3DCOLORVALUE{0.0f, 0.0f, 0.0f, 0.0f};
    material.Power = 0.0f;
    SetChannelName("DX8 Material");
    // A channel just made declares no links and holds no children: no count to set.
}

Kox_DX8_MaterialChannel::~Kox_DX8_MaterialChannel() = default;

void Kox_DX8_MaterialChannel::CallChannel() { ApplyMaterial(); }

// A given device wins over the device channel's. With neither at hand the call does nothing.
void Kox_DX8_MaterialChannel::ApplyMaterial() {
    IDirect3DDevice8* device = givenDevice;
    if (device == nullptr) {
        // Fetched at first use: throwaway instances never create the device channel.
        if (directGraphics == nullptr) directGraphics = kox::UniqueChannel<Kox_DX8_DirectGraphicsChannel>(engine);
        if (directGraphics != nullptr) device = directGraphics->GetDirect3dDevice();
    }
    if (device != nullptr) device->SetMaterial(&material);
}

D3DMATERIAL8 Kox_DX8_MaterialChannel::GetMaterial() { return material; }

void Kox_DX8_MaterialChannel::SetMaterial(D3DMATERIAL8 value) {
    material = value;
    SetTimeStamp();
}

// Maps a value number to its field for both the getter and the setter. The numbers don't follow
// the stored order: 3 is ambient red here, but diffuse alpha in the chunk. Number 10 and those
// outside 0 to 14 give null, and the alphas of ambient, specular and emissive have no number.
float* Kox_DX8_MaterialChannel::ValueAddress(int number) {
    switch (number) {
    case 0: return &material.Diffuse.r;
    case 1: return &material.Diffuse.g;
    case 2: return &material.Diffuse.b;
    case 3: return &material.Ambient.r;
    case 4: return &material.Ambient.g;
    case 5: return &material.Ambient.b;
    case 6: return &material.Specular.r;
    case 7: return &material.Specular.g;
    case 8: return &material.Specular.b;
    case 9: return &material.Power;
    case 11: return &material.Diffuse.a;
    case 12: return &material.Emissive.r;
    case 13: return &material.Emissive.g;
    case 14: return &material.Emissive.b;
    default: return nullptr;
    }
}

void Kox_DX8_MaterialChannel::SetMaterialValue(float value, int number) {
    float* address = ValueAddress(number);
    // An unknown number changes nothing, so the time stamp stays as it is too.
    if (address == nullptr) return;
    *address = value;
    SetTimeStamp();
}

float Kox_DX8_MaterialChannel::GetMaterialValue(int number) {
    float* address = ValueAddress(number);
    // An unknown number reads as 0, which a caller can't tell from a stored zero.
    return address != nullptr ? *address : 0.0f;
}

bool Kox_DX8_MaterialChannel::SaveChannel(ZorFileSaver& saver) {
    if (!Zor_Channel::SaveChannel(saver)) return false;
    float values[storedFloats];
    ToFloats(material, values);
    return kox_values::SaveFloatChunk(saver, "MTVA", values, storedFloats);
}

bool Kox_DX8_MaterialChannel::LoadChannel(ZorChunkReader& reader, Zor_ChannelGroup* group) {
    if (!Zor_Channel::LoadChannel(reader, group)) return false;
    float values[storedFloats];
    // The array is copied into the material only on ok, as it is uninitialised before the read. A
    // missing or wrongly sized chunk does not fail the load.
    switch (kox_values::LoadFloatChunk(reader, "MTVA", values, storedFloats)) {
    case kox_values::ChunkRead::ok:
        FromFloats(values, material);
        break;
    case kox_values::ChunkRead::badSize:
        ReportError("Material channel: stored material has the wrong size, kept the default");
        break;
    case kox_values::ChunkRead::absent:
        break;
    }
    return true;
}

void Kox_DX8_MaterialChannel::DoDependencyInit(Zor_List* list) {
    AddChannelGuidDepend(KOX_DIRECTGRAPHICS_CHANNEL_GUID, list);
}

KOX_PLUGIN(Kox_DX8_MaterialChannel, "DX8 Material", KOX_MATERIAL_CHANNEL_GUID, KOX_MATERIAL_CHANNEL_GUID);

