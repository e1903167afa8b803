// The light manager: a unique channel that owns the device's light indices. Lights switch
// themselves on and off through it; it calls SetLight and LightEnable on the device.
//
// It never calls a light outside the call that passes it: a light destroyed while switched on
// leaves only its pointer value behind as a key. The index of such a light is reclaimed when
// the group that held it no longer has it at its place.
#pragma once

#include "values/KoxValueTypes.h"

#include <Zor_Channel.h>

class Kox_DX8_DirectGraphicsChannel;
struct IDirect3DDevice8;

class KOX_PLUGIN_API Kox_DX8_LightManagerChannel : public Zor_Channel {
public:
    static constexpr int maxLights = 32;

    Kox_DX8_LightManagerChannel();
    ~Kox_DX8_LightManagerChannel() override;

    void DoDependencyInit(Zor_List* list) override;  // needs the device channel

    // Slots 12-13: switch a light channel on for the following drawing, and off again.
    virtual void EnableLight(Zor_Channel* light);
    virtual void DisableLight(Zor_Channel* light);
    // Slot 14: the number of device light indices in use.
    virtual int GetEnabledLightCount();
    // Slot 15: switches every index it holds off (without calling the lights).
    virtual void DisableAllLights();

    // A host or test may hand over a device to use instead of the device channel's.
    void UseDevice(IDirect3DDevice8* device) { givenDevice = device; }

protected:
    struct LightSlot {
        const void* key;  // the light's address; never dereferenced
        GUID groupGuid;   // where the light was when switched on, to tell whether it still lives
        int32_t groupIndex;
        int32_t channelIndex;
    };

    IDirect3DDevice8* Device();
    bool LightStillPlaced(const LightSlot& slot);
    void ReclaimLostLights(IDirect3DDevice8* device);
    void FreeIndex(int index, IDirect3DDevice8* device);

    Kox_DX8_DirectGraphicsChannel* directGraphics;
    IDirect3DDevice8* givenDevice;
    LightSlot slots[maxLights];
    bool reportedFull;
};
KOX_CHANNEL_TYPE(Kox_DX8_LightManagerChannel, KOX_LIGHTMANAGER_CHANNEL_GUID);
