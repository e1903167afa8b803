// What the light manager calls on a light channel (type KOX_LIGHTINSTANCE_CHANNEL_GUID): its
// device light index and its light record. The light's own operations before slot 20 are not
// called from here and stand as placeholders; check the channel's type before casting to this.
#pragma once

#include "values/KoxValueTypes.h"

#include <Zor_Channel.h>
#include <d3d8types.h>

class Kox_LightInstanceInterface : public Zor_Channel {
public:
    virtual void LightSlot12() = 0;
    virtual void LightSlot13() = 0;
    virtual void LightSlot14() = 0;
    virtual void LightSlot15() = 0;
    virtual void LightSlot16() = 0;
    virtual void LightSlot17() = 0;
    virtual void LightSlot18() = 0;
    virtual void LightSlot19() = 0;
    virtual void SetLightID(int id) = 0;       // 20
    virtual int GetLightID() = 0;              // 21
    virtual D3DLIGHT8 GetLightInfo() = 0;      // 22
};
KOX_CHANNEL_TYPE(Kox_LightInstanceInterface, KOX_LIGHTINSTANCE_CHANNEL_GUID);
