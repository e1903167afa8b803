// Base of every channel that owns Direct3D resources. It links itself under the device
// channel's "Textures" so that the device channel can tell it to release its resources before a
// reset or a full-screen switch (slot 12), and to forget the device channel when that goes
// away (slot 13). It unlinks itself when destroyed. Its library links the device channel's, so
// derived plug-ins reach the device channel's exported class through it.
#pragma once

#include <Zor_Channel.h>
#include <PluginKit.h>
#include <rendering/RenderingTypes.h>

class Kox_DX8_DirectGraphicsChannel;

class KOX_PLUGIN_API Kox_DX8_D3DDeviceUse : public Zor_Channel {
public:
    Kox_DX8_D3DDeviceUse();
    ~Kox_DX8_D3DDeviceUse() override;

    void DoDependencyInit(Zor_List* list) override;            // 11

    // Release every Direct3D resource; rebuild lazily on next use. Derived classes override it.
    virtual void InvalidateDeviceObjects();                     // 12
    // The device channel is going away: never use it again.
    virtual void InvalidateDirectGraphics();                    // 13

protected:
    Kox_DX8_DirectGraphicsChannel* directGraphics_;  // first member after the channel base

private:
    void UnlinkFromDevice();
    int32_t deviceLink_;  // list index of our entry under "Textures", checked before use
};
KOX_CHANNEL_TYPE(Kox_DX8_D3DDeviceUse, KOX_DX8_D3DDEVICEUSE_GUID);
