// Plug-in entry points of the device-use base.
#include <rendering/Kox_DX8_D3DDeviceUse.h>

#include <cstring>

extern "C" KOX_RENDERING_API ChannelType* GetType() {
    // Built on the first call only; later calls return the same record, whose type and base type
    // are equal.
    static ChannelType type = MakeChannelType("DX8 D3DDeviceUse", KOX_DX8_D3DDEVICEUSE_GUID, KOX_DX8_D3DDEVICEUSE_GUID);
    return &type;
}

extern "C" KOX_RENDERING_API Zor_Channel* InitDLL() { return new Kox_DX8_D3DDeviceUse(); }
