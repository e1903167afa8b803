// The material channel ("DX8 Material"): a Direct3D material that it applies to the device.
//
// Material values by number (GetMaterialValue, SetMaterialValue): 0-2 diffuse red, green, blue;
// 3-5 ambient; 6-8 specular; 9 specular power; 10 unused (0); 11 opacity, the diffuse alpha;
// 12-14 emissive red, green, blue.
#pragma once

#include "values/KoxValueTypes.h"

#include <Zor_Channel.h>
#include <rendering/DrawFetch.h>
#include <d3d8types.h>

class Kox_DX8_DirectGraphicsChannel;
struct IDirect3DDevice8;

class KOX_PLUGIN_API Kox_DX8_MaterialChannel : public Zor_Channel {
public:
    static constexpr int materialValueCount = 15;

    Kox_DX8_MaterialChannel();
    ~Kox_DX8_MaterialChannel() override;

    void DoDependencyInit(Zor_List* list) override;  // needs the device channel

    void CallChannel() override;  // applies the material
    bool SaveChannel(ZorFileSaver& saver) override;
    bool LoadChannel(ZorChunkReader& reader, Zor_ChannelGroup* group) override;

    // Slot 12: sets the material on the device (nothing without one).
    virtual void ApplyMaterial();
    // Slots 13-14.
    virtual D3DMATERIAL8 GetMaterial();
    virtual void SetMaterial(D3DMATERIAL8 value);
    // Slots 15-16: one value by number (table above); other numbers are ignored or read 0.
    virtual void SetMaterialValue(float value, int number);
    virtual float GetMaterialValue(int number);

    // A host or test may hand over a device to use instead of the device channel's.
    void UseDevice(IDirect3DDevice8* device) { givenDevice = device; }

    // Fetches ahead the lines of the channel at `channel` that a draw reads (nothing is read).
    static void FetchDrawLines(const void* channel);

protected:
    float* ValueAddress(int number);

    // The device to apply to first, then the values: no padding in what an apply reads.
    IDirect3DDevice8* givenDevice;
    Kox_DX8_DirectGraphicsChannel* directGraphics;
    D3DMATERIAL8 material;
};

// Its type, then the device to set the values on and the values.
inline void Kox_DX8_MaterialChannel::FetchDrawLines(const void* channel) {
    using C = Kox_DX8_MaterialChannel;
    kox::FetchSpan(channel, 0, KOX_CHANNEL_FRONT_END(C));
    kox::FetchSpan(channel, KOX_MEMBER_OFFSET(C, givenDevice), KOX_MEMBER_OFFSET(C, material) + sizeof(D3DMATERIAL8));
}
KOX_CHANNEL_TYPE(Kox_DX8_MaterialChannel, KOX_MATERIAL_CHANNEL_GUID);
